#include "core/text.hpp"

#include <unordered_set>

namespace core {

namespace {

struct PoolHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>()(s); }
};

// Node-based, so pointers to entries stay valid while it grows. Looked up
// by string_view: a reader interning the datum of every point allocates
// nothing.
using NamePool = std::unordered_set<std::string, PoolHash, std::equal_to<>>;

NamePool& name_pool() {
    static NamePool pool{std::string()};
    return pool;
}

}  // namespace

// Every new record starts with four empty names: no lookup for those.
Name::Name() {
    static const std::string* const empty = &*name_pool().find(std::string_view());
    p_ = empty;
}

Name::Name(std::string_view s) {
    auto& pool = name_pool();
    auto it = pool.find(s);
    if (it == pool.end()) it = pool.emplace(s).first;
    p_ = &*it;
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
