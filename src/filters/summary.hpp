// SPDX-License-Identifier: MIT
// What a store holds, in figures: per track and route its points,
// segments, length, times, climb and speed; per waypoint set the count and
// the bounding box.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/store.hpp"

namespace filters {

// Elevation changes smaller than this, from the last elevation counted,
// are noise: they count only once the change has grown past it.
inline constexpr double climb_hysteresis = 3.0;  // metres
// Slower than this between two points is standing still.
inline constexpr double moving_speed = 0.5;  // metres per second

struct ListFigures {
    std::size_t points = 0;
    std::size_t segments = 0;
    double length = 0;  // metres, within segments
    std::optional<std::int64_t> duration;  // first to last timed point
    std::int64_t moving = 0;               // seconds
    bool has_elevation = false;
    double ascent = 0, descent = 0, highest = 0, lowest = 0;
    std::optional<double> max_speed;  // metres per second, between points at least 1 s apart
};
// `segments`: tracks have them, routes are one line.
ListFigures list_figures(const core::PointList& points, bool segments);

// The smallest box holding the points; `west` above `east` when it
// crosses the date line.
struct Box {
    double south = 0, north = 0, west = 0, east = 0;
};
std::optional<Box> bounding_box(const core::PointList& points);

// The report, one block per track and route, then the waypoints.
std::string summary_text(const core::Store& store);

}  // namespace filters
