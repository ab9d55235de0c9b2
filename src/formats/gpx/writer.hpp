// The store as one GPX 1.1 file with Garmin's extensions: waypoints, then
// routes, then tracks, always WGS 84 latitude/longitude.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/messages.hpp"
#include "core/output_file.hpp"
#include "core/store.hpp"

namespace formats::gpx {

struct WriteRequest {
    std::optional<std::string> file;  // none: standard output
    // Positive: write that kind; negative: write it when the store has
    // some; 0: do not.
    int waypoints = -1;
    int routes = -1;
    int tracks = -1;
    int route_number = -1;                     // -1: all routes
    std::optional<std::string> waypoint_name;  // only the first of that name
    std::optional<std::string> track_name;     // only the first of that name
    std::int64_t time = 0;                     // metadata time; 0: none
    // The overwrite question; the terminal's Y/N prompt unless a test
    // answers it.
    core::AskFn ask;
};

// Writes the selected kinds. Returns 0.
int write_gpx(core::Reporter& rep, const core::Store& store, const WriteRequest& request);

// The file name for -f: ".gpx" added when the last path component has no
// extension.
std::string output_name(const std::string& base);

// A coordinate as written: 9 decimals, the last one moved by one where
// plain rounding would name a different receiver semicircle than `deg`
// does, so that a downloaded position is uploaded unchanged. `limit` is 90
// for latitudes, 180 for longitudes.
void put_coordinate(std::string& out, double deg, double limit);

}  // namespace formats::gpx
