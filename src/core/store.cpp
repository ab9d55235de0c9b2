// SPDX-License-Identifier: MIT
#include "core/store.hpp"

#include <cctype>
#include <cmath>

#include "core/messages.hpp"

namespace core {

// Creates the store's records in pools whose addresses stay fixed, so the three lists and the
// point lists can hold plain pointers to them. A new record is in no list until the caller puts it
// there. The lookups scan those lists from the front, while the name index hashes each name to a
// slot that leads to the record. The index only points at records and reads their names again on a
// lookup, so it must be cleared or dropped before the store is.
Waypoint* Store::new_waypoint() { return &waypoints_.add(); }

Waypoint* Store::new_waypoint(const Waypoint& copy_of) {
    Waypoint& w = waypoints_.add();
    // Side records taken first are filled in place by the copy.
    if (copy_of.side_.present()) w.side_.make(sides_);
    w = copy_of;
    // The name and comment are made again in this store's arena, so their bytes last until clear
    // whatever the source record does.
    w.name = texts.make(w.name.view());
    w.comment = texts.make(w.comment.view());
    return &w;
}

Route* Store::new_route() { return &headers_.emplace_back(); }

// The interned names and the flags are kept. The lists are shrunk as well because clearing a
// vector leaves its capacity allocated.
void Store::clear() {
    route_list.clear();
    waypoint_list.clear();
    track_list.clear();
    headers_.clear();
    waypoints_.clear();
    sides_.clear();
    texts.clear();
    gpx_metadata.reset();
    route_list.shrink_to_fit();
    waypoint_list.shrink_to_fit();
    track_list.shrink_to_fit();
}

void Store::keep_until_exit(KeptRecords& keeper) {
    keeper.runs.push_back({std::move(waypoints_), std::move(sides_), std::move(headers_), std::move(texts)});
    // A moved-from pool has lost its blocks but still has its count of used records. Clearing
    // resets that count, so the next add allocates a block instead of reaching for a last one that
    // is gone.
    waypoints_.clear();
    sides_.clear();
    headers_.clear();
    texts = TextArena();
    clear();
}

Waypoint* find_waypoint(Reporter& rep, const std::vector<Waypoint*>& list, std::string_view name) {
    for (Waypoint* w : list)
        if (equal_nocase(w->name.view(), name)) return w;
    rep.fatal(MSG_NO_WAYPOINT, name);
}

bool waypoint_name_exists(const std::vector<Waypoint*>& list, std::string_view name) {
    for (const Waypoint* w : list)
        if (equal_nocase(w->name.view(), name)) return true;
    return false;
}

Route* find_route(const std::vector<Route*>& list, int number) {
    for (Route* r : list)
        if (r->number == number) return r;
    return nullptr;
}

bool route_name_exists(const std::vector<Route*>& list, std::string_view name) {
    for (const Route* r : list)
        if (equal_nocase(r->name.view(), name)) return true;
    return false;
}

namespace {

bool finite_point(const Waypoint& w) {
    auto ok = [](double v) { return std::isfinite(v); };
    auto ok_opt = [](const std::optional<double>& v) { return !v || std::isfinite(*v); };
    if (!ok(w.lat) || !ok(w.lon) || (w.has_alt && !ok(w.alt))) return false;
    if (w.has_grid_position()) {
        const GridPosition& g = w.grid_position();
        if (!ok(g.easting) || !ok(g.northing) || (w.has_alt && !ok(g.alt))) return false;
    }
    // A record without extras reads the defaults here, whose absent values pass.
    const WaypointExtra& x = w.details();
    return ok_opt(x.proximity) && ok_opt(x.depth) && ok_opt(x.temperature) && ok_opt(x.distance);
}

}  // namespace

bool all_finite(const Store& store) {
    for (const Waypoint* w : store.waypoint_list)
        if (!finite_point(*w)) return false;
    for (const Route* r : store.route_list)
        for (const Waypoint* w : r->points)
            if (!finite_point(*w)) return false;
    for (const Track* t : store.track_list)
        for (const Waypoint* w : t->points)
            if (!finite_point(*w)) return false;
    return true;
}

bool track_name_exists(const std::vector<Track*>& list, std::string_view name) {
    for (const Track* t : list)
        if (t->name.view() == name) return true;
    return false;
}

namespace {
bool is_letter(char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
}  // namespace

bool needs_quoting(std::string_view text) {
    if (text.empty() || !is_letter(text[0])) return true;
    return text.find(' ') != std::string_view::npos;
}

std::string clean_name(Reporter& rep, std::string_view name) {
    // The name ends at a NUL, as the fixed text fields of the format did.
    std::string out(name.substr(0, name.find('\0')));
    // Only the first max_text characters are checked; a longer name keeps its full length. "A B_1"
    // becomes "A-B-1" with two warnings.
    std::size_t n = out.size() < max_text ? out.size() : max_text;
    for (std::size_t i = 0; i < n; ++i) {
        char c = out[i];
        if (is_letter(c) || is_digit(c) || c == '-') continue;
        out[i] = '-';
        rep.warning("illegal character in name -> replaced by '-'");
    }
    return out;
}

std::string upper_case(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

template <class W>
std::uint32_t BasicWaypointIndex<W>::tag_of(std::string_view s) noexcept {
    // FNV-1a over the upper-case bytes.
    std::uint64_t h = 14695981039346656037ull;
    for (char c : s) {
        unsigned char u = static_cast<unsigned char>(c);
        // The folding must match equal_nocase, or names that compare equal would get different
        // tags and be entered twice.
        if (u >= 'a' && u <= 'z') u = static_cast<unsigned char>(u - 32);
        h = (h ^ u) * 1099511628211ull;
    }
    return static_cast<std::uint32_t>(h >> 32);
}

// From the tag alone, so that growing needs neither the names nor the hashes.
template <class W>
std::size_t BasicWaypointIndex<W>::home(std::uint32_t tag) const {
    // The mask works only because the number of slots is a power of two.
    return static_cast<std::size_t>((tag * 0x9E3779B97F4A7C15ull) >> 17) & (slots_.size() - 1);
}

template <class W>
std::size_t BasicWaypointIndex<W>::slot_of(std::string_view name, std::uint32_t tag) const {
    const std::size_t mask = slots_.size() - 1;
    // Probing wraps round and ends because the table always keeps a free slot; it must not be
    // called while there are no slots.
    for (std::size_t i = home(tag);; i = (i + 1) & mask) {
        const Slot& s = slots_[i];
        if (s.entry == 0 || (s.tag == tag && equal_nocase(entries_[s.entry - 1]->name.view(), name))) return i;
    }
}

template <class W>
void BasicWaypointIndex<W>::grow() {
    std::vector<Slot> old = std::move(slots_);
    // Entry 49 in 64 slots triggers this, as 49 * 4 exceeds 64 * 3, and gives 128. Entry numbers
    // stay valid since entries_ is untouched.
    slots_.assign(old.empty() ? 64 : old.size() * 2, Slot{});
    const std::size_t mask = slots_.size() - 1;
    // The names are distinct already: only a free slot is wanted.
    for (const Slot& s : old) {
        if (s.entry == 0) continue;
        std::size_t i = home(s.tag);
        while (slots_[i].entry) i = (i + 1) & mask;
        slots_[i] = s;
    }
}

template <class W>
void BasicWaypointIndex<W>::reserve(std::size_t n) {
    // Assigning the slots wipes them, so this acts only on an empty index. For 100 names the size
    // goes 64, 128, 256, as 128 * 3 is still below 400.
    if (!entries_.empty() || n * 4 <= slots_.size() * 3) return;
    std::size_t size = 64;
    while (size * 3 < n * 4) size *= 2;
    slots_.assign(size, Slot{});
    entries_.reserve(n);
}

template <class W>
bool BasicWaypointIndex<W>::add(W* wp) {
    bool added = false;
    find_or_add(wp->name.view(), [wp] { return wp; }, added);
    return added;
}

template <class W>
W* BasicWaypointIndex<W>::find(std::string_view name) const {
    // Without slots the mask in slot_of would wrap round, so an empty index answers here.
    if (slots_.empty()) return nullptr;
    const Slot& s = slots_[slot_of(name, tag_of(name))];
    return s.entry ? entries_[s.entry - 1] : nullptr;
}

// The member bodies above are visible only in this source file, so other record types would fail
// to link.
template class BasicWaypointIndex<Waypoint>;
template class BasicWaypointIndex<const Waypoint>;

}  // namespace core
