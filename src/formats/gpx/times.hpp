// GPX times: xsd:dateTime text and seconds since 1970-01-01 UTC, computed
// on the civil calendar so that neither the host's time zone nor its C
// library's range limits play a part.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace formats::gpx {

// "YYYY-MM-DDThh:mm:ssZ". Years outside 0001..9999 cannot be written in
// that form; false then, and nothing is appended.
bool put_time(std::string& out, std::int64_t seconds);

// "YYYY-MM-DDThh:mm:ss", optionally with a fraction (dropped: the store
// keeps whole seconds), then "Z", an offset "+hh:mm" / "-hh:mm", or
// nothing (taken as UTC). Surrounding white space is allowed. False for
// anything else, including impossible dates and times.
bool parse_time(std::string_view text, std::int64_t& seconds);

}  // namespace formats::gpx
