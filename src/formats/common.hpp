// SPDX-License-Identifier: MIT
// Pieces the file formats share: symbol names as files write them, the -f
// name with a format's extension, the check of every point before a byte
// is written, and the numbering of routes and tracks.
#pragma once

#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>

#include "formats/writer.hpp"

namespace formats {

// A symbol as named in a file: Garmin's name, else velmor's; and back:
// velmor's own spelling first ("marina" is a symbol of its own, Garmin's
// "Marina" the anchor), then Garmin's names ignoring case; -1 when unknown.
std::string_view symbol_text(int number);
int symbol_from_text(std::string_view text);

// Waypoint::display as "none" / "symbol" / "name" / "comment"; back,
// ignoring case, -1 for any other text.
std::string_view display_text(int display);
int display_from_text(std::string_view text);

// `base` with `extension` added when its last path component has none.
std::string with_extension(const std::string& base, std::string_view extension);

// Longitudes into [-180, 180): 180 is the same meridian as -180.
double plain_longitude(double lon);

// Every selected point checked before a byte is written: a latitude beyond
// the poles, a longitude that is no number, a time no ISO 8601 text holds
// end the run instead of a point silently changed.
void check_positions_and_times(core::Reporter& rep, const Selection& sel);

// Route numbers and track numbers, each unique in a file: a number given
// that is free is kept, any other (or none) gets the next after the highest
// so far. A writer numbers by the same rule as its reader, so that a file
// reads back with the very numbers it shows.
class Numbers {
public:
    explicit Numbers(int first) : next_(first) {}
    int assign(std::optional<int> given) {
        int n = given && *given >= 0 && !used_.count(*given) ? *given : next_;
        while (used_.count(n)) ++n;
        used_.insert(n);
        if (n >= next_ && n < std::numeric_limits<int>::max()) next_ = n + 1;
        return n;
    }

private:
    std::unordered_set<int> used_;
    int next_;
};

}  // namespace formats
