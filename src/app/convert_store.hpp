// SPDX-License-Identifier: MIT
// The store conversion of a run: the selected kinds into a datum and grid.
#pragma once

#include <optional>
#include <string>

#include "app/run.hpp"

namespace app {

// Converts, in place, the waypoint list, the points of every route and the
// points of every track, as selected, into `datum` and (with a grid) grid
// coordinates in `zone` or the zone of each point's longitude.
void convert_store(Run& r, bool waypoints, bool routes, bool tracks, const std::string& datum,
                   const std::optional<std::string>& grid, const std::optional<std::string>& zone);

// The same into the output datum ("WGS84" when none), grid and zone of the
// options. A download skips this when there is no grid and the datum is
// exactly "WGS84"; an upload converts to "WGS84" without grid instead.
void convert_store(Run& r, bool waypoints, bool routes, bool tracks);

// The receiver's position (WGS 84 degrees) in the datum and grid of the
// options, for a datum other than WGS84 or a grid.
int show_converted_position(Run& r, double lat, double lon);

}  // namespace app
