// SPDX-License-Identifier: MIT
// The in-memory store: waypoints, routes and tracks of one run.
//
// Every record is owned by the store's pools (the definition lists); the
// three store lists and the point lists of routes and tracks only refer to
// them, so a route point may be the very waypoint of the waypoint list and
// every record is released exactly once, by `clear`.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/text.hpp"

namespace core {

inline constexpr int COORD_LATLON = 1;
inline constexpr int COORD_PROJ = 2;

// A side record that is deep-copied with its record, so copying a waypoint
// needs no hand-written list of its fields.
template <class T>
class SideRecord {
public:
    SideRecord() = default;
    SideRecord(const SideRecord& o) : p_(o.p_ ? std::make_unique<T>(*o.p_) : nullptr) {}
    SideRecord& operator=(const SideRecord& o) {
        if (this != &o) p_ = o.p_ ? std::make_unique<T>(*o.p_) : nullptr;
        return *this;
    }
    SideRecord(SideRecord&&) noexcept = default;
    SideRecord& operator=(SideRecord&&) noexcept = default;

    // Read access never allocates: a record without one reads the defaults.
    const T& get() const {
        static const T none;
        return p_ ? *p_ : none;
    }
    T& make() {
        if (!p_) p_ = std::make_unique<T>();
        return *p_;
    }
    bool present() const { return p_ != nullptr; }

private:
    std::unique_ptr<T> p_;
};

// A GPX link: where it points, its text and its MIME type.
struct Link {
    Text href;
    Text text;
    Text type;
};

// What GPX says of a point beyond the fields the receivers know. Rare, so
// behind a pointer of the point's extra record.
struct GpxPointFields {
    std::optional<double> magvar;       // degrees
    std::optional<double> geoidheight;  // metres
    std::optional<double> hdop, vdop, pdop;
    std::optional<double> ageofdgpsdata;  // seconds
    std::optional<double> speed;          // metres per second
    std::optional<double> course;         // degrees, true
    std::optional<std::uint32_t> sat;
    std::optional<std::uint16_t> dgpsid;
    Text src;
    Text type;
    Text fix;  // none, 2d, 3d, dgps or pps
    std::vector<Link> links;
};

// The same for a route or track header.
struct GpxHeaderFields {
    Text comment;
    Text description;
    Text src;
    Text type;
    std::vector<Link> links;
};

// What a GPX file says of itself, kept so that GPX -> GPX writes it back.
// The texts are the record's own: they outlive the store's text arena.
struct GpxMetadata {
    Text name;
    Text description;
    Text author_name;
    Text author_email_id, author_email_domain;
    bool has_author_email = false;
    std::vector<Link> author_links;
    bool has_author = false;
    Text copyright_author;
    Text copyright_year;
    Text copyright_license;
    bool has_copyright = false;
    std::vector<Link> links;
    std::optional<std::int64_t> time;  // seconds since 1970-01-01 UTC
    Text keywords;
};

// Texts and values that few records carry (receiver details of waypoints
// and track points). Kept beside the record so that others do not pay for
// them. A value that was not given is absent; zero is a value.
struct WaypointExtra {
    std::optional<double> proximity;    // metres
    std::optional<double> depth;        // metres
    std::optional<double> temperature;  // degrees Celsius
    std::optional<double> distance;     // track points: metres along the track
    std::optional<std::uint32_t> ete;   // seconds
    // OziExplorer's layout of a waypoint, where a file gave other values
    // than the writer's defaults: colours (BGR), map display format, font
    // and symbol size.
    std::optional<std::int32_t> ozi_foreground, ozi_background, ozi_map_display, ozi_font_size, ozi_symbol_size;
    int category = 0;
    int subclass = 0;
    Text link_ident;
    Text description;  // a GPX desc, beside the comment (cmt)
    Text country;  // two letters
    Text city;
    Text address;
    Text cross_road;
    Text state;  // two letters
    Text facility;
    SideRecord<GpxPointFields> gpx;
};

// Grid coordinates, as read from a file or made by a conversion; beside the
// record, so that points with latitude/longitude only do not pay for them.
struct GridPosition {
    double easting = 0;
    double northing = 0;
    double alt = 0;  // as the record's: present when its has_alt is set
    const GridFrame* frame = &no_grid_frame();  // made by the store's NamePool
};

// Records in blocks that never move, so that pointers to them stay valid
// while the pool grows. A deque's 512-byte blocks would hold six records and
// lose a tenth of the memory to the rest of the block and its heap header.
template <class T>
class BlockPool {
public:
    T& add() {
        if (used_ == block_records) {
            blocks_.push_back(std::make_unique<T[]>(block_records));
            used_ = 0;
        }
        return blocks_.back()[used_++];
    }
    std::size_t size() const { return blocks_.empty() ? 0 : (blocks_.size() - 1) * block_records + used_; }
    void clear() {
        blocks_.clear();
        used_ = block_records;
    }

private:
    static constexpr std::size_t block_records = 1024;
    std::vector<std::unique_ptr<T[]>> blocks_;
    std::size_t used_ = block_records;  // records taken from the last block
};

// Both side records of a waypoint behind one pointer: gridded points pay
// for 40 bytes, every other record for nothing but the pointer. A record
// without the grid reads the default position.
struct WaypointSides {
    GridPosition grid;
    SideRecord<WaypointExtra> extra;
};
using SidePool = BlockPool<WaypointSides>;

// The pointer to a waypoint's side records. They are either the record's
// own heap block or lent from a store's SidePool, so that a million
// projected points cost no million heap blocks; the pool frees them with
// the store's records. The low bit tells the two apart, as with Text. A copy
// always owns its side records (copying into a store record that has lent
// ones reuses them); a move carries the pointer as it is, so a moved store
// record still lives only as long as its store.
class SidesRef {
public:
    SidesRef() = default;
    SidesRef(const SidesRef& o) : p_(o.p_ ? owned(new WaypointSides(*o.ptr())) : 0) {}
    SidesRef& operator=(const SidesRef& o) {
        if (this == &o) return *this;
        if (!o.p_)
            reset();
        else if (p_)
            *ptr() = *o.ptr();
        else
            p_ = owned(new WaypointSides(*o.ptr()));
        return *this;
    }
    SidesRef(SidesRef&& o) noexcept : p_(o.p_) { o.p_ = 0; }
    SidesRef& operator=(SidesRef&& o) noexcept {
        if (this != &o) {
            reset();
            p_ = o.p_;
            o.p_ = 0;
        }
        return *this;
    }
    ~SidesRef() { reset(); }

    // Read access never allocates: a record without side records reads the
    // defaults.
    const WaypointSides& get() const {
        static const WaypointSides none;
        return p_ ? *ptr() : none;
    }
    WaypointSides& make() {
        if (!p_) p_ = owned(new WaypointSides());
        return *ptr();
    }
    WaypointSides& make(SidePool& pool) {
        if (!p_) p_ = reinterpret_cast<std::uintptr_t>(&pool.add()) | lent;
        return *ptr();
    }
    bool present() const { return p_ != 0; }

private:
    static constexpr std::uintptr_t lent = 1;
    static std::uintptr_t owned(WaypointSides* s) { return reinterpret_cast<std::uintptr_t>(s); }
    WaypointSides* ptr() const { return reinterpret_cast<WaypointSides*>(p_ & ~lent); }
    void reset() {
        if (p_ && !(p_ & lent)) delete ptr();
        p_ = 0;
    }
    std::uintptr_t p_ = 0;
};

// One record for waypoints, route points and track points. A million track
// points are common, so the record holds only what most records use; the
// grid coordinates and the receiver details are side records.
//
// Altitude, time, heart rate and cadence are values only while their
// presence bit is set: a point at 0 m or at 1970-01-01 00:00:00 is not a
// point without altitude or time. The setters set both.
struct Waypoint {
    double lat = 0;  // degrees, north positive, in `datum`
    double lon = 0;  // degrees, east positive, in `datum`
    double alt = 0;  // metres, with lat/lon and with the grid position
    std::int64_t time = 0;  // seconds since 1970-01-01 UTC
    Text name;
    Text comment;
    Name datum;  // datum of lat/lon
    std::int32_t symbol = 18;
    std::int32_t ozi_number = -1;  // number in an OziExplorer waypoint file
    std::int16_t color = 0;        // colour index
    std::uint8_t display = 2;      // 0 X, 1 S, 2 N, 3 C
    std::uint8_t coord_kind = 0;   // COORD_LATLON | COORD_PROJ
    std::uint8_t wpt_class = 0;
    std::uint16_t heart_rate = 0;  // track points: beats per minute
    std::uint16_t cadence = 0;     // track points: revolutions per minute
    bool has_alt : 1 = false;
    bool has_time : 1 = false;
    bool has_heart_rate : 1 = false;
    bool has_cadence : 1 = false;
    bool sensor : 1 = false;       // track points
    bool new_segment : 1 = false;  // track points: begins a segment
    bool name_quoted : 1 = false;
    bool comment_quoted : 1 = false;
    bool datum_quoted : 1 = false;
    // Milliseconds from `time`, the nearest second, to the time a file
    // gave (-500 to 500); in what was the record's padding.
    std::int16_t time_millis = 0;

    void set_alt(double metres) {
        alt = metres;
        has_alt = true;
    }
    void set_time(std::int64_t seconds, int millis = 0) {
        time = seconds;
        time_millis = static_cast<std::int16_t>(millis);
        has_time = true;
    }
    void set_heart_rate(std::uint16_t bpm) {
        heart_rate = bpm;
        has_heart_rate = true;
    }
    void set_cadence(std::uint16_t rpm) {
        cadence = rpm;
        has_cadence = true;
    }
    void clear_alt() {
        alt = 0;
        has_alt = false;
    }
    void clear_time() {
        time = 0;
        time_millis = 0;
        has_time = false;
    }

    // Read access never allocates; `make_grid_position()` and `extra()`
    // create the side records on the heap, `make_grid_position(pool)` (the
    // store's, for its own records) in the pool. A record has a grid
    // position once its frame is set.
    const GridPosition& grid_position() const { return side_.get().grid; }
    GridPosition& make_grid_position() { return side_.make().grid; }
    GridPosition& make_grid_position(SidePool& pool) { return side_.make(pool).grid; }
    bool has_grid_position() const { return grid_position().frame != &no_grid_frame(); }
    const WaypointExtra& details() const { return side_.get().extra.get(); }
    WaypointExtra& extra() { return side_.make().extra.make(); }
    bool has_extra() const { return side_.get().extra.present(); }

    SidesRef side_;
};

// A million track points are common: the record must not grow by accident.
static_assert(sizeof(void*) != 8 || sizeof(Waypoint) <= 88);

using PointList = std::vector<Waypoint*>;

// The text a format with one comment field writes: the comment, else the
// description.
inline std::string_view shown_comment(const Waypoint& w) {
    return w.comment.empty() && w.has_extra() ? w.details().description.view() : w.comment.view();
}

// One header layout for routes and tracks.
struct Route {
    int number = 0;  // route number; for a track its sequence number
    Text name;
    bool name_quoted = false;
    int color = 0;
    int display = 1;
    PointList points;
    SideRecord<GpxHeaderFields> gpx;
};
using Track = Route;

using WaypointPool = BlockPool<Waypoint>;

// Run-wide flags that travel with the store.
enum class Format { none = -1, native = 0, ozi = 1, wpplus = 2, gpx = 3, geojson = 4, kml = 5 };

struct StoreFlags {
    bool write_symbols = false;
    bool write_display = false;
    bool symbols_seen = false;
    bool display_seen = false;
};

struct KeptRecords;

class Store {
public:
    std::vector<Route*> route_list;
    std::vector<Waypoint*> waypoint_list;
    std::vector<Track*> track_list;
    StoreFlags flags;
    NamePool names;  // the datum, grid and zone names of the records
    TextArena texts;  // the names and comments of the records
    // The metadata of the first GPX file read that had any.
    std::optional<GpxMetadata> gpx_metadata;

    // A text whose bytes the store keeps until `clear`, for the records'
    // names and comments: readers fill millions of them.
    Text text(std::string_view s) { return texts.make(s); }

    // Record creation: the store owns the result (definition lists).
    Waypoint* new_waypoint();
    // The copy's name and comment are the store's texts.
    Waypoint* new_waypoint(const Waypoint& copy_of);
    Route* new_route();
    Track* new_track() { return new_route(); }

    // The grid position of one of the store's records, in the store's
    // side-record blocks.
    GridPosition& make_grid_position(Waypoint& w) { return w.make_grid_position(sides_); }

    // Frees every record and empties all lists (free reader lists).
    void clear();

    // At the end of a run: hands every record to `keeper`, so that they
    // stay allocated until the process ends, which takes their memory back
    // at once, instead of being freed one by one; the store is empty
    // afterwards.
    void keep_until_exit(KeptRecords& keeper);

    std::size_t waypoint_records() const { return waypoints_.size(); }

private:
    WaypointPool waypoints_;
    SidePool sides_;
    std::deque<Route> headers_;
};

// The records of ended runs. main owns it and ends the process with
// std::exit, which destroys no object of main's, so the records are never
// freed one by one; they stay reachable from main's frame, so a leak
// checker sees them as kept, not lost.
struct KeptRecords {
    struct Run {
        WaypointPool waypoints;
        SidePool sides;
        std::deque<Route> headers;
        TextArena texts;
    };
    std::deque<Run> runs;
};

class Reporter;

// Lookups; names compare ignoring case unless said otherwise.
// find_waypoint reports fatal MSG_NO_WAYPOINT when nothing matches.
Waypoint* find_waypoint(Reporter& rep, const std::vector<Waypoint*>& list, std::string_view name);
bool waypoint_name_exists(const std::vector<Waypoint*>& list, std::string_view name);
Route* find_route(const std::vector<Route*>& list, int number);
bool route_name_exists(const std::vector<Route*>& list, std::string_view name);
bool track_name_exists(const std::vector<Track*>& list, std::string_view name);  // exact

// True when every number of every record in the store is finite: what the
// writers may be given. The readers and the download make a NaN or an
// infinity absent; this checks, in debug builds, that none slipped through.
bool all_finite(const Store& store);

// Quoting rule for text from the receiver: empty, a first character that is
// not a letter, or a space anywhere.
bool needs_quoting(std::string_view text);

// Replaces every character that is not a letter, digit or '-' among the
// first 255 by '-', with one warning (MSG_WARNING) per replacement.
std::string clean_name(Reporter& rep, std::string_view name);

std::string upper_case(std::string_view text);

// Case-insensitive index of waypoint names for the readers' duplicate and
// reference checks, so that loading stays linear in the number of records.
// The first record entered under a name is the one found. W is Waypoint for
// readers, const Waypoint for writers that only look.
template <class W>
class BasicWaypointIndex {
public:
    // The record's name is the key: it must not change while indexed.
    // Keeps an existing entry of the same name; true when `wp` was added.
    bool add(W* wp);
    W* find(std::string_view name) const;
    // The record entered under `name`; when there is none, the record that
    // `make()` returns, entered under its name, which must be `name` up to
    // case; `added` tells which. One lookup for readers that keep the first
    // of several records of a name.
    template <class Make>
    W* find_or_add(std::string_view name, Make&& make, bool& added) {
        if ((entries_.size() + 1) * 4 > slots_.size() * 3) grow();
        const std::uint32_t tag = tag_of(name);
        const std::size_t i = slot_of(name, tag);
        added = slots_[i].entry == 0;
        if (!added) return entries_[slots_[i].entry - 1];
        W* wp = make();
        entries_.push_back(wp);
        slots_[i] = Slot{tag, static_cast<std::uint32_t>(entries_.size())};
        return wp;
    }
    bool contains(std::string_view name) const { return find(name) != nullptr; }
    void clear() {
        slots_.clear();
        entries_.clear();
    }
    // Room for `n` names without growing on the way.
    void reserve(std::size_t n);

private:
    // Open addressing over compact slots: 32 bits of the name's hash, which
    // also place the slot, and the number of the entry (0: empty; 32 bits
    // count more records than memory holds), at most three quarters full;
    // a lookup reads the record's name only on a tag match, and nothing is
    // copied or allocated per entry beyond its pointer.
    struct Slot {
        std::uint32_t tag = 0;
        std::uint32_t entry = 0;  // index into entries_ plus one
    };
    static std::uint32_t tag_of(std::string_view s) noexcept;  // 32 bits of a hash of the upper-case name
    std::size_t home(std::uint32_t tag) const;
    std::size_t slot_of(std::string_view name, std::uint32_t tag) const;  // match or empty
    void grow();
    std::vector<Slot> slots_;  // size a power of two
    std::vector<W*> entries_;
};

using WaypointIndex = BasicWaypointIndex<Waypoint>;
using ConstWaypointIndex = BasicWaypointIndex<const Waypoint>;

}  // namespace core
