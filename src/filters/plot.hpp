// SPDX-License-Identifier: MIT
// A picture of the store as a self-contained SVG file: a map of tracks,
// routes and waypoints in a local equirectangular projection with a scale
// bar, and an elevation profile against distance for each track that has
// elevations.
#pragma once

#include <string>

#include "core/messages.hpp"
#include "core/store.hpp"

namespace filters {

// The SVG text.
std::string plot_svg(const core::Store& store);

// Writes plot_svg to `path` (a temporary file renamed when complete).
void write_plot(core::Reporter& rep, const core::Store& store, const std::string& path);

}  // namespace filters
