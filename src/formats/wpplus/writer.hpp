// SPDX-License-Identifier: MIT
// The WP+ writer: one comma-separated line per record, always WGS 84, as
// decimal latitude/longitude or as UTM grid coordinates.
#pragma once

#include "formats/writer.hpp"

namespace formats::wpplus {

// Writes the datum header, then the selected routes, waypoints and tracks;
// grid coordinates are UTM. A file that cannot be created, or an existing
// file the user does not want overwritten, sends the output to standard
// output.
WriteStatus write_wpplus(core::Reporter& rep, const core::Store& store, const Selection& sel,
                         const WriteOptions& options);

}  // namespace formats::wpplus
