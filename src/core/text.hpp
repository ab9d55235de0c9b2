// SPDX-License-Identifier: MIT
// Compact text types for store records.
//
// A million track points must fit in 120 MB, so the record cannot carry a
// std::string (32 bytes) for every text field. `Text` is one pointer wide,
// allocates nothing while empty and takes the store's arena where a reader
// has the store at hand; `Name` is one pointer into the store's pool of
// interned names for the datum, grid and zone texts that repeat on every
// point.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace core {

// Longest text a store field keeps; longer input is cut by the producers.
inline constexpr std::size_t max_text = 255;

class TextArena;

// A text field. It owns its bytes (one allocation, none while empty), or,
// made by a TextArena, refers to bytes that the arena owns; a copy always
// owns its bytes, so only a move keeps a reference into an arena.
class Text {
public:
    Text() = default;
    Text(std::string_view s) { assign(s); }
    Text(const char* s) { assign(s ? std::string_view(s) : std::string_view()); }
    Text(const std::string& s) { assign(s); }
    Text(const Text& o) { assign(o.view()); }
    Text(Text&& o) noexcept : p_(o.p_) { o.p_ = 0; }
    ~Text() { release(); }
    Text& operator=(const Text& o) {
        if (this != &o) assign(o.view());
        return *this;
    }
    Text& operator=(Text&& o) noexcept {
        if (this != &o) {
            release();
            p_ = o.p_;
            o.p_ = 0;
        }
        return *this;
    }
    Text& operator=(std::string_view s) {
        assign(s);
        return *this;
    }
    Text& operator=(const char* s) { return *this = std::string_view(s ? s : ""); }
    Text& operator=(const std::string& s) { return *this = std::string_view(s); }

    void assign(std::string_view s) {
        char* n = nullptr;
        if (!s.empty()) {
            n = new char[s.size() + 1];
            std::memcpy(n, s.data(), s.size());
            n[s.size()] = '\0';
        }
        release();
        p_ = reinterpret_cast<std::uintptr_t>(n);
    }
    void clear() {
        release();
        p_ = 0;
    }

    bool empty() const { return p_ == 0; }
    std::size_t size() const { return p_ ? std::strlen(bytes()) : 0; }
    const char* c_str() const { return p_ ? bytes() : ""; }
    std::string_view view() const { return p_ ? std::string_view(bytes()) : std::string_view(); }
    std::string str() const { return std::string(view()); }
    operator std::string_view() const { return view(); }
    bool in_arena() const { return (p_ & borrowed) != 0; }

    friend bool operator==(const Text& a, const Text& b) { return a.view() == b.view(); }
    friend bool operator==(const Text& a, std::string_view b) { return a.view() == b; }
    friend bool operator==(const Text& a, const char* b) { return a.view() == std::string_view(b); }
    friend bool operator==(const Text& a, const std::string& b) { return a.view() == std::string_view(b); }

private:
    friend class TextArena;
    // Arena texts start on even addresses, so the low bit tells them apart
    // from owned ones.
    static constexpr std::uintptr_t borrowed = 1;
    const char* bytes() const { return reinterpret_cast<const char*>(p_ & ~borrowed); }
    void release() noexcept {
        if (p_ && !(p_ & borrowed)) delete[] reinterpret_cast<char*>(p_);
    }
    std::uintptr_t p_ = 0;  // NUL-terminated bytes, or 0 for the empty text
};

// Bytes for the texts of many records, taken from large blocks: a short
// name costs its length plus one or two bytes instead of a heap
// allocation. Nothing is freed before the arena; a Store owns one for its
// records' texts.
class TextArena {
public:
    Text make(std::string_view s);
    void clear() {
        blocks_.clear();
        next_ = nullptr;
        left_ = 0;
    }

private:
    static constexpr std::size_t block_size = 64 * 1024;
    std::vector<std::unique_ptr<char[]>> blocks_;
    char* next_ = nullptr;
    std::size_t left_ = 0;
};

class NamePool;

// An interned, immutable name, made by a NamePool; the default is the empty
// name. Copying costs a pointer; equal texts of one pool share one entry.
class Name {
public:
    Name();

    const std::string& str() const { return *p_; }
    const char* c_str() const { return p_->c_str(); }
    std::string_view view() const { return *p_; }
    bool empty() const { return p_->empty(); }
    std::size_t size() const { return p_->size(); }
    operator std::string_view() const { return *p_; }

    // One pool's names compare by pointer; the text decides across pools.
    friend bool operator==(const Name& a, const Name& b) { return a.p_ == b.p_ || *a.p_ == *b.p_; }
    friend bool operator==(const Name& a, std::string_view b) { return a.view() == b; }
    friend bool operator==(const Name& a, const char* b) { return a.view() == std::string_view(b); }

private:
    friend class NamePool;
    explicit Name(const std::string* p) : p_(p) {}
    const std::string* p_;
};

// The datum, grid and zone of grid coordinates with their quoting, which
// whole tracks share: a NamePool keeps one of each, so that a point refers
// to it with one pointer.
struct GridFrame {
    Name datum;  // datum of the grid coordinates
    Name grid;   // grid database name
    Name zone;   // zone text; empty when the grid has no zone
    bool datum_quoted = false;
    bool grid_quoted = false;
    bool zone_quoted = false;
};

// The frame of a record without grid coordinates: every name empty.
const GridFrame& no_grid_frame();

// The names a store's records refer to. It only ever holds the few distinct
// datum, grid and zone names and grid frames a run meets, so entries are
// never removed; a Name or frame stays valid as long as its pool (moving the
// pool keeps them).
class NamePool {
public:
    NamePool() = default;
    NamePool(const NamePool&) = delete;
    NamePool& operator=(const NamePool&) = delete;
    // The moved-from pool forgets its last frame, which now belongs to the
    // other pool.
    NamePool(NamePool&& o) noexcept
        : names_(std::move(o.names_)),
          frames_(std::move(o.frames_)),
          last_frame_(std::exchange(o.last_frame_, nullptr)) {}
    NamePool& operator=(NamePool&& o) noexcept {
        names_ = std::move(o.names_);
        frames_ = std::move(o.frames_);
        last_frame_ = std::exchange(o.last_frame_, nullptr);
        return *this;
    }

    Name intern(std::string_view s);
    // The pool's frame with the same names (by identity) and quoting.
    const GridFrame* frame(const GridFrame& f);

private:
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>()(s); }
    };
    // Node-based, so pointers to entries stay valid while it grows. Looked
    // up by string_view: a reader interning the datum of every point
    // allocates nothing.
    std::unordered_set<std::string, Hash, std::equal_to<>> names_;

    struct FrameKey {
        const std::string* datum;
        const std::string* grid;
        const std::string* zone;
        unsigned quoted;
        bool operator==(const FrameKey&) const = default;
    };
    struct FrameHash {
        std::size_t operator()(const FrameKey& k) const noexcept;
    };
    static FrameKey key_of(const GridFrame& f);
    // Node-based as well: records point at the frames.
    std::unordered_map<FrameKey, GridFrame, FrameHash> frames_;
    // Readers and conversions meet runs of points in one frame.
    const GridFrame* last_frame_ = nullptr;
};

// Case-insensitive equality of ASCII texts (the store's name lookups).
bool equal_nocase(std::string_view a, std::string_view b);

}  // namespace core
