// SPDX-License-Identifier: MIT
// The GeoJSON names of the store's fields, shared by the reader and the
// writer, and JSON text for the writer.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "formats/common.hpp"

namespace formats::geojson {

// The "kind" property that tells routes from tracks (both are lines) and
// keeps a line of waypoints a route.
inline constexpr std::string_view kind_waypoint = "waypoint";
inline constexpr std::string_view kind_route = "route";
inline constexpr std::string_view kind_track = "track";

// Per-point times of a line, under the name web map tools use for them.
inline constexpr std::string_view times_key = "times";

// Colour index as its name ("DarkRed"), empty for 0; back, -1 unknown.
std::string_view color_text(int index);
int color_from_text(std::string_view text);

// `utf8` as a JSON string with its quotes. Bytes that are no UTF-8 become
// U+FFFD; returns how many did.
std::size_t put_json_string(std::string& out, std::string_view utf8);

// The shortest text that reads back as the same double; JSON allows the
// exponent form.
void put_json_number(std::string& out, double v);

}  // namespace formats::geojson
