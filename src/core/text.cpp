#include "core/text.hpp"

namespace core {

// Every new record starts with four empty names: no lookup for those.
Name::Name() {
    static const std::string empty;
    p_ = &empty;
}

Name NamePool::intern(std::string_view s) {
    if (s.empty()) return Name();
    auto it = names_.find(s);
    if (it == names_.end()) it = names_.emplace(s).first;
    return Name(&*it);
}

bool equal_nocase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]);
        unsigned char y = static_cast<unsigned char>(b[i]);
        if (x >= 'a' && x <= 'z') x = static_cast<unsigned char>(x - 32);
        if (y >= 'a' && y <= 'z') y = static_cast<unsigned char>(y - 32);
        if (x != y) return false;
    }
    return true;
}

}  // namespace core
