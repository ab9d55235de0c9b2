// SPDX-License-Identifier: MIT
// The GPX vocabulary shared by the reader and the writer: namespaces, the
// Garmin extension values and how the store's fields map onto them.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>

namespace formats::gpx {

inline constexpr std::string_view ns_gpx10 = "http://www.topografix.com/GPX/1/0";
inline constexpr std::string_view ns_gpx11 = "http://www.topografix.com/GPX/1/1";
inline constexpr std::string_view ns_gpxx = "http://www.garmin.com/xmlschemas/GpxExtensions/v3";
inline constexpr std::string_view ns_tpx1 = "http://www.garmin.com/xmlschemas/TrackPointExtension/v1";
inline constexpr std::string_view ns_tpx2 = "http://www.garmin.com/xmlschemas/TrackPointExtension/v2";

// Waypoint::display 1, 2, 3 as the DisplayMode values; empty for others.
std::string_view display_mode_name(int display);
int display_from_mode(std::string_view mode);  // -1 when unknown

// Colour index 1..17 as its DisplayColor value ("DarkRed"); empty for the
// default colours, which GPX leaves unsaid.
std::string display_color_name(int index);
int color_from_display_name(std::string_view name);  // 0 when unknown

// The <sym> text of a symbol number: Garmin's primary name, else velmor's.
std::string_view sym_text(int number);
// A velmor name as written, else a Garmin name or alias ignoring case, else
// a velmor name ignoring case; -1 otherwise.
int symbol_from_sym(std::string_view text);

// Waypoint categories: bit i of the receiver's category mask is written as
// the category "Category <i+1>".
std::string category_name(int bit);
int category_bit(std::string_view name);  // -1 for any other name

// Route numbers and track numbers, each unique in a file. A header keeps
// the number it gives when no earlier header of its kind has it; one
// without a number, or with a number taken, gets the next after the highest
// so far (from `first` on), or the lowest free one once the highest is the
// largest int. The writer numbers what it writes by the same rule, so that
// a file reads back with the very numbers it shows.
class Numbering {
public:
    explicit Numbering(int first) : highest_(first - 1), lowest_free_(first) {}
    int assign(std::optional<int> given);

private:
    std::unordered_set<int> used_;
    int highest_;
    int lowest_free_;  // no number below it is free
};

// Texts: the store's UTF-8 as escaped XML character data. What XML cannot
// carry (control characters, malformed bytes) becomes '?'; returns how
// many did.
std::size_t put_xml_text(std::string& out, std::string_view utf8);

}  // namespace formats::gpx
