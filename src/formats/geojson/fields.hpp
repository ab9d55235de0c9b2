// The GeoJSON names of the store's fields, shared by the reader and the
// writer, and JSON text for the writer.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <limits>
#include <optional>
#include <unordered_set>

namespace formats::geojson {

// The "kind" property that tells routes from tracks (both are lines) and
// keeps a line of waypoints a route.
inline constexpr std::string_view kind_waypoint = "waypoint";
inline constexpr std::string_view kind_route = "route";
inline constexpr std::string_view kind_track = "track";

// Per-point times of a line, under the name web map tools use for them.
inline constexpr std::string_view times_key = "times";

// A symbol as named in the file: Garmin's name, else velmor's; and back,
// -1 when the name is unknown.
std::string_view symbol_text(int number);
int symbol_from_text(std::string_view text);

// Colour index as its name ("DarkRed"), empty for 0; back, -1 unknown.
std::string_view color_text(int index);
int color_from_text(std::string_view text);

// Waypoint::display as "symbol" / "name" / "comment" / "none"; back, -1.
std::string_view display_text(int display);
int display_from_text(std::string_view text);

// `utf8` as a JSON string with its quotes. Bytes that are no UTF-8 become
// U+FFFD; returns how many did.
std::size_t put_json_string(std::string& out, std::string_view utf8);

// The shortest text that reads back as the same double; JSON allows the
// exponent form.
void put_json_number(std::string& out, double v);

// Route numbers and track numbers, each unique in a file: a number given
// that is free is kept, any other (or none) gets the next after the highest
// so far. The writer numbers by the same rule, so that a file reads back
// with the very numbers it shows.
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

}  // namespace formats::geojson
