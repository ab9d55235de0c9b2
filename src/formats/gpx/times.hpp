// SPDX-License-Identifier: MIT
// GPX times: xsd:dateTime text, as every XML and JSON format of velmor
// writes it.
#pragma once

#include "core/file_values.hpp"

namespace formats::gpx {

inline bool time_writable(std::int64_t seconds) { return core::iso_time_writable(seconds); }
inline bool put_time(std::string& out, std::int64_t seconds) { return core::put_iso_time(out, seconds); }
inline bool parse_time(std::string_view text, std::int64_t& seconds) { return core::parse_iso_time(text, seconds); }
inline bool put_time(std::string& out, std::int64_t seconds, int millis) {
    return core::put_iso_time(out, seconds, millis);
}
inline bool parse_time(std::string_view text, std::int64_t& seconds, bool& lenient, int& millis) {
    return core::parse_iso_time(text, seconds, lenient, millis);
}
inline bool parse_time(std::string_view text, std::int64_t& seconds, bool& lenient) {
    return core::parse_iso_time(text, seconds, lenient);
}

}  // namespace formats::gpx
