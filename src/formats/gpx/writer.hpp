// SPDX-License-Identifier: MIT
// The store as one GPX 1.1 file with Garmin's extensions: waypoints, then
// routes, then tracks, always WGS 84 latitude/longitude.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "formats/writer.hpp"

namespace formats::gpx {

// Writes the selected records; the metadata time is the receiver's clock
// for a download, else the time of the run (0: none).
WriteStatus write_gpx(core::Reporter& rep, const core::Store& store, const Selection& sel, const WriteOptions& options);

// The file name for -f: ".gpx" added when the last path component has no
// extension.
std::string output_name(const std::string& base);

// A coordinate as written: 9 decimals, the last one moved by one where
// plain rounding would name a different receiver semicircle than `deg`
// does, so that a downloaded position is uploaded unchanged. `limit` is 90
// for latitudes, 180 for longitudes.
void put_coordinate(std::string& out, double deg, double limit);

}  // namespace formats::gpx
