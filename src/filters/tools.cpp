// SPDX-License-Identifier: MIT
#include "filters/tools.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>
#include <unordered_set>

#include "filters/geodesy.hpp"
#include "filters/records.hpp"

namespace filters {

using core::Store;
using core::Track;
using core::Waypoint;

namespace {

// Every record of the store once: a route point may be a waypoint of the
// waypoint list as well.
std::vector<Waypoint*> every_record(Store& store) {
    std::vector<Waypoint*> all(store.waypoint_list.begin(), store.waypoint_list.end());
    for (const core::Route* r : store.route_list) all.insert(all.end(), r->points.begin(), r->points.end());
    for (const Track* t : store.track_list) all.insert(all.end(), t->points.begin(), t->points.end());
    // Sorting by address serves only to bring repeats together for unique; the result is not in
    // store order.
    std::sort(all.begin(), all.end());
    all.erase(std::unique(all.begin(), all.end()), all.end());
    return all;
}

// Keeps the points whose `keep` holds; a kept point whose segment start
// went begins a segment itself, so that segments are never joined.
template <class Keep>
std::size_t keep_points(core::PointList& points, Keep keep) {
    if (points.empty()) return 0;
    // Read before the loop, which may overwrite flags and move another point to the front.
    const bool first_flag = points.front()->new_segment;
    std::size_t out = 0;
    // With segments A B and C D, dropping A and C marks D as a start, while B, now first of all,
    // takes over the flag A had.
    bool lost = false;  // the current segment's start went, and none of it is kept yet
    for (std::size_t i = 0; i < points.size(); ++i) {
        Waypoint* p = points[i];
        bool starts = i == 0 || p->new_segment;
        // A segment dropped entirely leaves nothing to mark, so its loss does not carry over to
        // the next one.
        if (starts) lost = false;
        if (!keep(*p)) {
            if (starts) lost = true;
            continue;
        }
        // The first point of a track keeps the reader's way of marking it.
        if (lost) p->new_segment = out == 0 ? first_flag : true;
        lost = false;
        // Points are packed in place; out is never ahead of i, so no pointer is overwritten before
        // it is read.
        points[out++] = p;
    }
    std::size_t dropped = points.size() - out;
    points.resize(out);
    return dropped;
}

// A field left out of this list does not count as a difference, so drop_duplicate_waypoints would
// drop records that differ only there. New fields belong here; the same goes for the two functions
// below.
bool same_extra(const core::WaypointExtra& a, const core::WaypointExtra& b) {
    return a.proximity == b.proximity && a.depth == b.depth && a.temperature == b.temperature &&
           a.distance == b.distance && a.ete == b.ete && a.category == b.category && a.subclass == b.subclass &&
           a.link_ident == b.link_ident && a.country == b.country && a.city == b.city && a.address == b.address &&
           a.cross_road == b.cross_road && a.state == b.state && a.facility == b.facility;
}

bool same_grid(const core::GridPosition& a, const core::GridPosition& b) {
    return a.easting == b.easting && a.northing == b.northing && a.alt == b.alt && a.frame == b.frame;
}

bool same_waypoint(const Waypoint& a, const Waypoint& b) {
    // Values with a flag are compared only when the flag is set, so what is left in an unset field
    // does not make two records differ.
    return a.name == b.name && a.comment == b.comment && a.lat == b.lat && a.lon == b.lon &&
           a.has_alt == b.has_alt && (!a.has_alt || a.alt == b.alt) && a.has_time == b.has_time &&
           (!a.has_time || a.time == b.time) && a.has_heart_rate == b.has_heart_rate &&
           (!a.has_heart_rate || a.heart_rate == b.heart_rate) && a.has_cadence == b.has_cadence &&
           (!a.has_cadence || a.cadence == b.cadence) && a.sensor == b.sensor &&
           a.datum == b.datum && a.symbol == b.symbol && a.display == b.display &&
           a.color == b.color && a.wpt_class == b.wpt_class && a.coord_kind == b.coord_kind &&
           a.has_grid_position() == b.has_grid_position() && same_grid(a.grid_position(), b.grid_position()) &&
           a.has_extra() == b.has_extra() && same_extra(a.details(), b.details());
}

std::int64_t local_day(std::int64_t t, core::LocalClock& clock) {
    std::int64_t local = clock.to_local(t);
    // Division rounds towards zero, so negative times need the shift to round down: -1 gives day
    // -1, and so does -86400. Plain division would put the last second before the epoch into day
    // 0.
    return local >= 0 ? local / 86400 : (local - 86399) / 86400;
}

}  // namespace

ShiftResult shift_times(Store& store, std::int64_t seconds) {
    ShiftResult r;
    // Each record must come once, or one shared by a route and the waypoint list would be shifted
    // twice.
    std::vector<Waypoint*> all = every_record(store);
    for (const Waypoint* w : all) {
        if (!has_time(*w)) continue;
        // Times beyond 2^62 cannot come from a file; refusing them keeps
        // the sum from overflowing.
        // A time read from a file may be anywhere in the integer's range:
        // one that far out is not added to, so the sum cannot overflow.
        if (std::llabs(w->time) > (std::int64_t{1} << 62) || !time_representable(w->time + seconds))
            ++r.out_of_range;
    }
    // The first pass only counts, so one time out of range leaves the whole store as it was.
    if (r.out_of_range > 0) return r;
    for (Waypoint* w : all)
        if (has_time(*w)) {
            w->set_time(w->time + seconds);
            ++r.shifted;
        }
    return r;
}

BetweenResult keep_between(Store& store, std::optional<std::int64_t> start, std::optional<std::int64_t> end) {
    BetweenResult r;
    auto in_range = [&](const Waypoint& w) {
        // Both ends are inclusive, and a missing one leaves that side open.
        return (!start || w.time >= *start) && (!end || w.time <= *end);
    };
    for (Track* t : store.track_list) {
        // Counted before keep_points removes them; these points are included in points_dropped
        // too.
        for (const Waypoint* p : t->points)
            if (!has_time(*p)) ++r.untimed_dropped;
        r.points_dropped += keep_points(t->points, [&](const Waypoint& w) { return has_time(w) && in_range(w); });
    }
    // Tracks that had no points to begin with also go, and are counted.
    auto empty = [](const Track* t) { return t->points.empty(); };
    r.tracks_dropped = static_cast<std::size_t>(std::count_if(store.track_list.begin(), store.track_list.end(), empty));
    std::erase_if(store.track_list, empty);
    r.waypoints_dropped =
        std::erase_if(store.waypoint_list, [&](const Waypoint* w) { return has_time(*w) && !in_range(*w); });
    return r;
}

std::size_t drop_duplicate_waypoints(Store& store) {
    // Candidates by name and position; equal records share both.
    struct Key {
        std::string_view name;
        double lat, lon;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        std::size_t operator()(const Key& k) const {
            std::size_t h = std::hash<std::string_view>()(k.name);
            // Mixing in the hash so far makes the order of the fields matter, so latitude and
            // longitude swapped give different sums.
            h ^= std::hash<double>()(k.lat) + 0x9e3779b97f4a7c15 + (h << 6) + (h >> 2);
            h ^= std::hash<double>()(k.lon) + 0x9e3779b97f4a7c15 + (h << 6) + (h >> 2);
            return h;
        }
    };
    std::unordered_map<Key, std::vector<const Waypoint*>, KeyHash> seen;
    seen.reserve(store.waypoint_list.size());
    return std::erase_if(store.waypoint_list, [&](const Waypoint* w) {
        // The key only borrows the name, so the record's text must outlive the map. Removing a
        // waypoint here takes a pointer out of the list and leaves the record itself alone.
        auto& kept = seen[Key{w->name.view(), w->lat, w->lon}];
        for (const Waypoint* k : kept)
            if (same_waypoint(*k, *w)) return true;
        // Records may share name and position yet differ elsewhere, in the comment for instance,
        // so each key holds all distinct ones. The first of equal records is the one that stays.
        kept.push_back(w);
        return false;
    });
}

std::vector<NearDrop> drop_near_waypoints(Store& store, double metres) {
    std::vector<NearDrop> dropped;
    // Kept waypoints in cubes of the search distance over the points'
    // normals scaled by the smallest radius of curvature, so that two points
    // within the distance on the ellipsoid are at most one cube apart.
    constexpr double smallest_radius = wgs84_a * (1 - wgs84_e2);
    // The floor of a millimetre avoids a division by zero when the distance is 0, where only
    // points at distance zero are dropped.
    const double cell = std::max(metres, 1e-3);
    struct Cell {
        std::int64_t x, y, z;
        bool operator==(const Cell&) const = default;
    };
    struct CellHash {
        std::size_t operator()(const Cell& c) const {
            return static_cast<std::size_t>(c.x * 73856093) ^ static_cast<std::size_t>(c.y * 19349663) ^
                   static_cast<std::size_t>(c.z * 83492791);
        }
    };
    std::unordered_map<Cell, std::vector<const Waypoint*>, CellHash> cells;
    auto cell_of = [&](const Waypoint& w) {
        Normal n = normal_of(w.lat, w.lon);
        // Floor rather than a plain cast, which would round towards zero and make the cubes around
        // the origin twice as wide.
        return Cell{static_cast<std::int64_t>(std::floor(n.x * smallest_radius / cell)),
                    static_cast<std::int64_t>(std::floor(n.y * smallest_radius / cell)),
                    static_cast<std::int64_t>(std::floor(n.z * smallest_radius / cell))};
    };
    std::erase_if(store.waypoint_list, [&](const Waypoint* w) {
        Cell c = cell_of(*w);
        const Waypoint* nearest = nullptr;
        double best = 0;
        // The 27 cubes around the point hold any kept waypoint that can be within reach; the true
        // distance then decides, as cubes also hold points farther off.
        for (std::int64_t dx = -1; dx <= 1; ++dx)
            for (std::int64_t dy = -1; dy <= 1; ++dy)
                for (std::int64_t dz = -1; dz <= 1; ++dz) {
                    auto it = cells.find(Cell{c.x + dx, c.y + dy, c.z + dz});
                    if (it == cells.end()) continue;
                    for (const Waypoint* k : it->second) {
                        double d = distance(k->lat, k->lon, w->lat, w->lon);
                        // A distance equal to the limit still counts as near. Among equally near
                        // waypoints the first one met is reported.
                        if (d <= metres && (!nearest || d < best)) {
                            nearest = k;
                            best = d;
                        }
                    }
                }
        if (nearest) {
            dropped.push_back({w->name.str(), nearest->name.str(), best});
            return true;
        }
        // Only kept waypoints are entered, so a dropped one does not drop others. With a limit of
        // 100 m and points at 0, 60 and 120 m in a row, the second goes and the third stays.
        cells[c].push_back(w);
        return false;
    });
    return dropped;
}

bool exceeds_gap(const Waypoint& a, const Waypoint* timed, const Waypoint& b, const Gap& gap,
                 core::LocalClock& clock) {
    // `a` is the point just before `b`, while `timed` is the last point with a time up to there,
    // or null. Time and day gaps are thus measured across points without a time, and a missing
    // time means no gap.
    switch (gap.kind) {
    case Gap::time:
        // The gap must be exceeded: with a limit of 300 seconds, a step of exactly 300 does not
        // count.
        return timed && has_time(b) && b.time - timed->time > gap.seconds;
    case Gap::distance:
        return distance(a.lat, a.lon, b.lat, b.lon) > gap.metres;
    case Gap::day:
        // Compares calendar days, not 24 hours: 23:59 and 00:01 local time are on different days.
        return timed && has_time(b) && local_day(timed->time, clock) != local_day(b.time, clock);
    }
    return false;
}

MergeResult merge_tracks(Store& store, const std::optional<Gap>& gap, core::LocalClock& clock) {
    MergeResult r;
    if (store.track_list.empty()) return r;
    r.tracks_merged = store.track_list.size();
    struct Entry {
        std::int64_t key;
        Waypoint* p;
    };
    std::vector<Entry> all;
    std::size_t total = 0;
    for (const Track* t : store.track_list) total += t->points.size();
    all.reserve(total);
    for (const Track* t : store.track_list) {
        // A point without time sorts as the timed point before it, and
        // stays after it (the sort is stable).
        std::int64_t key = std::numeric_limits<std::int64_t>::min();
        // Points before a track's first time keep the lowest key, so they go to the very front of
        // the merged track.
        for (Waypoint* p : t->points) {
            if (has_time(*p)) key = p->time;
            all.push_back({key, p});
        }
    }
    std::stable_sort(all.begin(), all.end(), [](const Entry& a, const Entry& b) { return a.key < b.key; });
    Track* merged = store.track_list.front();
    // The first track is reused for the result; its points may be cleared only now that `all`
    // holds pointers to them.
    merged->points.clear();
    merged->points.reserve(all.size());
    // Repeats of one point have one time, so they are neighbours now (a
    // point without time between them sorts with them).
    struct Position {
        double lat, lon;
        bool operator==(const Position&) const = default;
    };
    struct PositionHash {
        std::size_t operator()(const Position& q) const {
            return std::hash<double>()(q.lat) * 31 + std::hash<double>()(q.lon);
        }
    };
    std::unordered_set<Position, PositionHash> at_time;
    std::int64_t group_time = 0;
    core::PointList& out = merged->points;
    const Waypoint* last_timed = nullptr;
    for (const Entry& e : all) {
        Waypoint* p = e.p;
        if (has_time(*p)) {
            // The set holds the positions seen at group_time. The test for an empty set covers the
            // first timed point, as 0 may be a real time. Points without a time skip all this and
            // are not dropped as repeats.
            if (at_time.empty() || p->time != group_time) {
                at_time.clear();
                group_time = p->time;
            }
            // The insertion fails when the position is already there: two tracks that share a
            // point at second 100 keep the first one only.
            if (!at_time.insert(Position{p->lat, p->lon}).second) {
                ++r.duplicates_dropped;
                continue;
            }
        }
        // Old segment marks are overwritten. Without a gap the result is a single segment that
        // begins at the first point.
        p->new_segment = out.empty() || (gap && exceeds_gap(*out.back(), last_timed, *p, *gap, clock));
        out.push_back(p);
        // Updated after the gap test, which needs the time before this point.
        if (has_time(*p)) last_timed = p;
    }
    store.track_list.resize(1);
    return r;
}

SplitResult split_tracks(Store& store, const Gap& gap, core::LocalClock& clock) {
    SplitResult r;
    std::vector<Track*> result;
    result.reserve(store.track_list.size());
    for (Track* t : store.track_list) {
        std::vector<std::size_t> cuts;
        const Waypoint* last_timed = nullptr;
        for (std::size_t i = 0; i < t->points.size(); ++i) {
            const Waypoint& p = *t->points[i];
            // A cut is the index of the first point of the next part. Index 0 is excluded, so no
            // part is empty and front() below is valid.
            if (i > 0 && exceeds_gap(*t->points[i - 1], last_timed, p, gap, clock)) cuts.push_back(i);
            if (has_time(p)) last_timed = &p;
        }
        if (cuts.empty()) {
            result.push_back(t);
            continue;
        }
        ++r.tracks_cut;
        // The end closes the last part: cuts at 4 and 7 in ten points give 0 to 3, 4 to 6 and 7 to
        // 9.
        cuts.push_back(t->points.size());
        // Copied first, because the first part is the track itself and is renamed: otherwise the
        // second part would be called "x-1-2" and not "x-2".
        const std::string base = t->name.str();
        // Moved out for the same reason, as the first part's assign replaces the track's own
        // points.
        core::PointList all = std::move(t->points);
        std::size_t from = 0;
        for (std::size_t k = 0; k < cuts.size(); ++k) {
            Track* part = k == 0 ? t : store.new_track();
            if (k > 0) {
                part->color = t->color;
                part->display = t->display;
                part->name_quoted = t->name_quoted;
            }
            // A track without a name has parts called just "1", "2" and so on.
            part->name = store.text(base.empty() ? std::to_string(k + 1) : base + "-" + std::to_string(k + 1));
            part->points.assign(all.begin() + static_cast<std::ptrdiff_t>(from),
                                all.begin() + static_cast<std::ptrdiff_t>(cuts[k]));
            part->points.front()->new_segment = true;
            from = cuts[k];
            result.push_back(part);
            ++r.tracks_made;
        }
    }
    // Parts took the place of their track in the new list, so the order of tracks is kept.
    store.track_list = std::move(result);
    // Track numbers are sequence numbers; new tracks need their own.
    if (r.tracks_cut > 0)
        for (std::size_t i = 0; i < store.track_list.size(); ++i)
            store.track_list[i]->number = static_cast<int>(i + 1);
    return r;
}

}  // namespace filters
