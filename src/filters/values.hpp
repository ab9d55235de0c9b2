// SPDX-License-Identifier: MIT
// The values the track tools take on the command line: distances,
// durations, gaps and times. Each returns nothing for a text that is not
// one, so that the caller can name the option in its usage error.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace core {
class LocalClock;
}

namespace filters {

// "5m", "2.5km", "300ft", "1mi", "1nm"; a bare number is metres. Not
// negative, finite.
std::optional<double> parse_distance(std::string_view text);

// A whole number of seconds from terms such as "+1h30min", "-30s",
// "+1024w", "90" (seconds); units s, min, h, d, w. `sign` allows a leading
// + or -.
std::optional<std::int64_t> parse_duration(std::string_view text, bool sign);

// Where a track is cut or a merged track gets a new segment.
struct Gap {
    enum Kind { time, distance, day } kind = time;
    std::int64_t seconds = 0;
    double metres = 0;
};
std::optional<Gap> parse_gap(std::string_view text);

// An ISO 8601 date ("2024-05-01") or date and time ("2024-05-01T10:00",
// seconds optional, fractions dropped, then "Z", "+02:00", "-0500" or
// nothing for local time). `end` makes a date mean the last second of the
// day, so that a range of dates includes its last day.
std::optional<std::int64_t> parse_time(std::string_view text, bool end, core::LocalClock& clock);

}  // namespace filters
