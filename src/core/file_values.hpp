// SPDX-License-Identifier: MIT
// Times and coordinates as the XML and JSON file formats write them:
// xsd:dateTime / ISO 8601 text and seconds since 1970-01-01 UTC, computed
// on the civil calendar so that neither the host's time zone nor its C
// library's range limits play a part; degrees in plain decimals that keep
// the receiver's semicircle.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace core {

// The times "YYYY-MM-DDThh:mm:ssZ" can hold: 0001-01-01T00:00:00Z to
// 9999-12-31T23:59:59Z.
inline bool iso_time_writable(std::int64_t seconds) { return seconds >= -62135596800 && seconds <= 253402300799; }

// "YYYY-MM-DDThh:mm:ssZ"; false, with nothing appended, for a time that
// is not `iso_time_writable`.
bool put_iso_time(std::string& out, std::int64_t seconds);

// "YYYY-MM-DDThh:mm:ss", optionally with a fraction (rounded to the
// second the store keeps), then "Z", an offset "+hh:mm" / "-hh:mm", or
// nothing (taken as UTC). Surrounding white space is allowed. Read as
// well, with `lenient` set: a space or "t" for the "T", "z" for the "Z",
// a time without seconds, a date alone (its midnight, UTC). False for
// anything else, including impossible dates and times.
bool parse_iso_time(std::string_view text, std::int64_t& seconds, bool& lenient);
// The same, with the milliseconds of the fraction as an offset from the
// rounded second: from -500 to 500.
bool parse_iso_time(std::string_view text, std::int64_t& seconds, bool& lenient, int& millis);
// put_iso_time of `seconds` plus `millis` milliseconds, with ".mmm" where
// they make a fraction.
bool put_iso_time(std::string& out, std::int64_t seconds, int millis);
// The same, the lenient forms refused.
inline bool parse_iso_time(std::string_view text, std::int64_t& seconds) {
    bool lenient = false;
    return parse_iso_time(text, seconds, lenient) && !lenient;
}

// A coordinate as written: 9 decimals, the last one moved by one where
// plain rounding would name a different receiver semicircle than `deg`
// does, so that a downloaded position is uploaded unchanged. `limit` is 90
// for latitudes, 180 for longitudes.
void put_coordinate(std::string& out, double deg, double limit);

}  // namespace core
