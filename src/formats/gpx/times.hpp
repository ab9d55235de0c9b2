// GPX times: xsd:dateTime text and seconds since 1970-01-01 UTC, computed
// on the civil calendar so that neither the host's time zone nor its C
// library's range limits play a part.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace formats::gpx {

// The times "YYYY-MM-DDThh:mm:ssZ" can hold: 0001-01-01T00:00:00Z to
// 9999-12-31T23:59:59Z.
inline bool time_writable(std::int64_t seconds) { return seconds >= -62135596800 && seconds <= 253402300799; }

// "YYYY-MM-DDThh:mm:ssZ"; false, with nothing appended, for a time that
// is not `time_writable`.
bool put_time(std::string& out, std::int64_t seconds);

// "YYYY-MM-DDThh:mm:ss", optionally with a fraction (rounded to the
// second the store keeps), then "Z", an offset "+hh:mm" / "-hh:mm", or
// nothing (taken as UTC). Surrounding white space is allowed. Read as
// well, with `lenient` set: a space or "t" for the "T", "z" for the "Z",
// a time without seconds, a date alone (its midnight, UTC). False for
// anything else, including impossible dates and times.
bool parse_time(std::string_view text, std::int64_t& seconds, bool& lenient);
inline bool parse_time(std::string_view text, std::int64_t& seconds) {
    bool lenient = false;
    return parse_time(text, seconds, lenient) && !lenient;
}

}  // namespace formats::gpx
