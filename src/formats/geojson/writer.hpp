// SPDX-License-Identifier: MIT
// The store as one GeoJSON FeatureCollection (RFC 7946): waypoints as
// Points, routes and tracks as LineStrings (MultiLineStrings for tracks of
// several segments), WGS 84 longitude, latitude and elevation.
#pragma once

#include <string>

#include "formats/writer.hpp"

namespace formats::geojson {

WriteStatus write_geojson(core::Reporter& rep, const core::Store& store, const Selection& sel,
                          const WriteOptions& options);

// The file name for -f: ".geojson" added when the last path component has
// no extension.
std::string output_name(const std::string& base);

}  // namespace formats::geojson
