// SPDX-License-Identifier: MIT
// The KML vocabulary shared by the reader and the writer: namespaces, the
// names of velmor's ExtendedData fields, symbols, colours and icons.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "formats/common.hpp"

namespace formats::kml {

inline constexpr std::string_view ns_kml22 = "http://www.opengis.net/kml/2.2";
inline constexpr std::string_view ns_gx = "http://www.google.com/kml/ext/2.2";

// The folders of each kind, by name, so that a file reads back with its
// lines where they were.
inline constexpr std::string_view folder_waypoints = "Waypoints";
inline constexpr std::string_view folder_routes = "Routes";
inline constexpr std::string_view folder_tracks = "Tracks";

// The id of the Schema of track point values.
inline constexpr std::string_view track_schema = "velmor_trackpoint";

// Google Earth's icon for a symbol, empty when it has none of its own.
std::string_view icon_of(int symbol);

// Colour index as KML's aabbggrr, opaque; empty for the default colour 0.
std::string kml_color(int index);
// The index of an aabbggrr text, 0 when none matches or it is no colour.
int color_from_kml(std::string_view text);

// Texts as XML character data, escaped; what XML cannot carry (control
// characters, bytes that are no UTF-8) becomes '?'. Returns how many did.
std::size_t put_xml_text(std::string& out, std::string_view utf8);

}  // namespace formats::kml
