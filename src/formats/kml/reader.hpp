// SPDX-License-Identifier: MIT
// KML 2.2 files into the store: Placemarks with Points (waypoints),
// LineStrings (tracks, or routes that velmor wrote as such) and gx:Tracks,
// from Documents and Folders at any depth. A streaming reader over expat;
// external entities are never loaded and entity expansion is bounded.
#pragma once

#include <cstdio>

#include "formats/reader.hpp"

namespace formats::kml {

// True when the start of the stream is XML with a <kml root element among
// its first bytes. Reads from the current position.
bool looks_like_kml(std::FILE* in);

ReadResult read_kml(const ReadInput& in);

}  // namespace formats::kml
