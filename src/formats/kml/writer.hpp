// SPDX-License-Identifier: MIT
// The store as one KML 2.2 document with Google's gx extension: a Folder
// each of waypoints (Placemarks with a Point), routes (LineString) and
// tracks (gx:Track when the points have times, LineString otherwise).
#pragma once

#include <string>

#include "formats/writer.hpp"

namespace formats::kml {

WriteStatus write_kml(core::Reporter& rep, const core::Store& store, const Selection& sel, const WriteOptions& options);

// The file name for -f: ".kml" added when the last path component has no
// extension.
std::string output_name(const std::string& base);

}  // namespace formats::kml
