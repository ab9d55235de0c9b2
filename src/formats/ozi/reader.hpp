// OziExplorer waypoint (.wpt), route (.rte) and track point (.plt) files
// into the store.
#pragma once

#include "formats/reader.hpp"

namespace formats::ozi {

// 0 when a whole OziExplorer file was read. -1 without a message when the
// first line is not an OziExplorer header; -1 after the error line
// (format_seen is then Format::ozi) when a recognised file is malformed.
// The datum line is resolved through in.geodesy's datum database (kept
// as read without one).
int read_ozi(const ReadInput& in);

}  // namespace formats::ozi
