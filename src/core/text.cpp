// SPDX-License-Identifier: MIT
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

Text TextArena::make(std::string_view s) {
    Text t;
    if (s.empty()) return t;
    // Even sizes keep every text on an even address (the tag of Text).
    std::size_t need = (s.size() + 2) & ~std::size_t{1};
    char* at;
    if (need > block_size / 4) {
        // A long text gets a block of its own, so that the current block's
        // rest is not wasted.
        blocks_.emplace_back(new char[need]);
        at = blocks_.back().get();
    } else {
        if (need > left_) {
            blocks_.emplace_back(new char[block_size]);
            next_ = blocks_.back().get();
            left_ = block_size;
        }
        at = next_;
        next_ += need;
        left_ -= need;
    }
    std::memcpy(at, s.data(), s.size());
    at[s.size()] = '\0';
    t.p_ = reinterpret_cast<std::uintptr_t>(at) | Text::borrowed;
    return t;
}

const GridFrame& no_grid_frame() {
    static const GridFrame none;
    return none;
}

NamePool::FrameKey NamePool::key_of(const GridFrame& f) {
    return {f.datum.p_, f.grid.p_, f.zone.p_,
            (f.datum_quoted ? 1u : 0u) | (f.grid_quoted ? 2u : 0u) | (f.zone_quoted ? 4u : 0u)};
}

std::size_t NamePool::FrameHash::operator()(const FrameKey& k) const noexcept {
    std::hash<const void*> h;
    std::size_t v = h(k.datum);
    v = v * 31 + h(k.grid);
    v = v * 31 + h(k.zone);
    return v * 31 + k.quoted;
}

const GridFrame* NamePool::frame(const GridFrame& f) {
    FrameKey k = key_of(f);
    if (last_frame_ && key_of(*last_frame_) == k) return last_frame_;
    auto it = frames_.find(k);
    if (it == frames_.end()) it = frames_.emplace(k, f).first;
    last_frame_ = &it->second;
    return last_frame_;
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
