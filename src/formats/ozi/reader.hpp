// SPDX-License-Identifier: MIT
// OziExplorer waypoint (.wpt), route (.rte) and track point (.plt) files
// into the store.
#pragma once

#include "formats/reader.hpp"

namespace formats::ozi {

// Gives up quietly when the first line is not an OziExplorer header. The
// datum line is resolved through in.geodesy's datum database (kept as read
// without one).
ReadResult read_ozi(const ReadInput& in);

}  // namespace formats::ozi
