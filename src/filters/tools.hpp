// SPDX-License-Identifier: MIT
// The track and route tools: free functions over the store, each returning
// what it changed so that the caller can say so in one line.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "core/local_time.hpp"
#include "core/store.hpp"
#include "filters/values.hpp"

namespace filters {

// Adds `seconds` to every time of every record (waypoints, route and track
// points; a record in several lists once). Records without time keep none.
// Nothing changes when a time would leave the range a time can hold; then
// `out_of_range` counts those times.
struct ShiftResult {
    std::size_t shifted = 0;
    std::size_t out_of_range = 0;
};
ShiftResult shift_times(core::Store& store, std::int64_t seconds);

// Keeps the track points with a time in [start, end] (either end open when
// absent) and drops the others, points without time too; waypoints with a
// time outside the range are dropped, waypoints without time kept. Routes
// are left alone. Tracks left empty are dropped. A kept point that follows
// a dropped segment start begins a segment.
struct BetweenResult {
    std::size_t points_dropped = 0;
    std::size_t untimed_dropped = 0;  // of them, points without time
    std::size_t tracks_dropped = 0;
    std::size_t waypoints_dropped = 0;
};
BetweenResult keep_between(core::Store& store, std::optional<std::int64_t> start, std::optional<std::int64_t> end);

// Drops the waypoints that repeat an earlier one exactly: same name,
// comment, position, elevation, time, datum, symbol, display, colour,
// class, grid position and receiver details. Routes keep their points.
std::size_t drop_duplicate_waypoints(core::Store& store);

// Drops every waypoint that lies within `metres` of a waypoint kept before
// it, in list order. `dropped` names each with the kept one and the
// distance.
struct NearDrop {
    std::string name;
    std::string kept;
    double metres = 0;
};
std::vector<NearDrop> drop_near_waypoints(core::Store& store, double metres);

// All tracks into the first one, points in time order (a point without time
// stays behind the timed point before it in its track), repeated points
// (same time and position) dropped. With a gap, a point begins a segment
// where the gap before it exceeds it (as --split measures); without, the
// first point alone does.
struct MergeResult {
    std::size_t tracks_merged = 0;
    std::size_t duplicates_dropped = 0;
};
MergeResult merge_tracks(core::Store& store, const std::optional<Gap>& gap, core::LocalClock& clock);

// Cuts every track where the gap between two points exceeds `gap` (time or
// distance) or, for `day`, where the local date changes. The parts are
// named after the track with "-1", "-2", ... Time and day gaps are taken
// from the last point with a time, so a point without time neither makes
// nor hides a cut.
struct SplitResult {
    std::size_t tracks_cut = 0;
    std::size_t tracks_made = 0;
};
SplitResult split_tracks(core::Store& store, const Gap& gap, core::LocalClock& clock);

// Whether the gap before point `b` exceeds `gap`: the distance from the
// point before it, `a`, or the time since the last point with a time,
// `timed` (may be null).
bool exceeds_gap(const core::Waypoint& a, const core::Waypoint* timed, const core::Waypoint& b, const Gap& gap,
                 core::LocalClock& clock);

}  // namespace filters
