// OziExplorer waypoint (.wpt), route (.rte) and track point (.plt) files
// into the store.
#pragma once

#include <functional>
#include <string>

#include "formats/reader.hpp"

namespace formats::ozi {

// Resolves the datum line of a file through the datum database and gives
// the database's own name for it ("WGS 84" -> "WGS84"); a name the
// database lacks ends the run there.
using DatumLookup = std::function<std::string(const std::string& name)>;

// 0 when a whole OziExplorer file was read. -1 without a message when the
// first line is not an OziExplorer header; -1 after the error line
// (format_seen is then Format::ozi) when a recognised file is malformed.
int read_ozi(const ReadInput& in, const DatumLookup& lookup_datum);

}  // namespace formats::ozi
