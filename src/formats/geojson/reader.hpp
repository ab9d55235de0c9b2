// SPDX-License-Identifier: MIT
// GeoJSON (RFC 7946) into the store: FeatureCollections, Features and bare
// geometries. Points and MultiPoints are waypoints, LineStrings and
// MultiLineStrings tracks, or routes when their "kind" says so; the fields
// velmor writes come back from the properties and coordinateProperties.
#pragma once

#include <cstdio>

#include "formats/reader.hpp"

namespace formats::geojson {

// True when the first byte that is no white space (after a byte order
// mark) opens a JSON object. Reads from the current position.
bool looks_like_geojson(std::FILE* in);

ReadResult read_geojson(const ReadInput& in);

}  // namespace formats::geojson
