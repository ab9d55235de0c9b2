// SPDX-License-Identifier: MIT
#include "formats/kml/fields.hpp"

#include <cstdio>

#include "core/charset.hpp"
#include "core/text.hpp"
#include "symbols/symbols.hpp"

namespace formats::kml {

namespace {

struct Icon {
    std::string_view symbol;  // velmor's name
    std::string_view href;
};

// Google Earth's own icons for the symbols that have a like one.
constexpr Icon icons[] = {
    {"anchor", "http://maps.google.com/mapfiles/kml/shapes/marina.png"},
    {"fuel", "http://maps.google.com/mapfiles/kml/shapes/gas_stations.png"},
    {"house", "http://maps.google.com/mapfiles/kml/shapes/homegardenbusiness.png"},
    {"camp", "http://maps.google.com/mapfiles/kml/shapes/campground.png"},
    {"info", "http://maps.google.com/mapfiles/kml/shapes/info.png"},
    {"parking", "http://maps.google.com/mapfiles/kml/shapes/parking_lot.png"},
    {"lodging", "http://maps.google.com/mapfiles/kml/shapes/lodging.png"},
    {"flag", "http://maps.google.com/mapfiles/kml/shapes/flag.png"},
    {"summit", "http://maps.google.com/mapfiles/kml/shapes/mountains.png"},
    {"airport", "http://maps.google.com/mapfiles/kml/shapes/airports.png"},
    {"flag_blue", "http://maps.google.com/mapfiles/kml/paddle/blu-blank.png"},
    {"flag_green", "http://maps.google.com/mapfiles/kml/paddle/grn-blank.png"},
    {"flag_red", "http://maps.google.com/mapfiles/kml/paddle/red-blank.png"},
    {"circle_red", "http://maps.google.com/mapfiles/kml/paddle/red-circle.png"},
    {"circle_green", "http://maps.google.com/mapfiles/kml/paddle/grn-circle.png"},
    {"circle_blue", "http://maps.google.com/mapfiles/kml/paddle/blu-circle.png"},
};

}  // namespace

// Compares the symbol's name with each table row and gives an empty view when none is equal; the
// writer takes empty as a sign to write no icon style. The view points at a string literal, so it
// stays valid after the call.
std::string_view icon_of(int symbol) {
    std::string_view name = symbols::symbol_name(symbol);
    for (const Icon& i : icons)
        if (i.symbol == name) return i.href;
    return {};
}

std::string kml_color(int index) {
    // Index 0 and an index outside the table both give the empty string, and the writer tests for
    // empty before it writes or refers to a line style.
    if (index <= 0 || index >= symbols::color_count) return {};
    std::uint32_t v = symbols::color_value(index);
    std::uint32_t rgb = v & 0xFFFFFF;
    // A colour with a top byte is the receiver's transparent one.
    char buf[9];
    // The table holds red, green, blue from the top byte down and KML wants them the other way
    // round after the alpha: 0x112233 becomes "ff332211". Eight digits and the closing zero fill
    // buf exactly.
    std::snprintf(buf, sizeof buf, "%02x%02x%02x%02x", (v >> 24) ? 0u : 0xFFu, rgb & 0xFF, (rgb >> 8) & 0xFF,
                  (rgb >> 16) & 0xFF);
    return buf;
}

// Finds the index by running kml_color() over the whole table. Only an exact match counts, so a
// slightly different shade gives 0, and of two indexes with the same colour the lower one wins.
int color_from_kml(std::string_view text) {
    if (text.size() != 8) return 0;
    std::string lower(text);
    for (char& c : lower)
        if (c >= 'A' && c <= 'F') c = static_cast<char>(c - 'A' + 'a');
    for (int i = 1; i < symbols::color_count; ++i)
        if (kml_color(i) == lower) return i;
    return 0;
}

std::size_t put_xml_text(std::string& out, std::string_view s) {
    std::size_t replaced = 0;
    for (std::size_t i = 0; i < s.size();) {
        char c = s[i];
        auto u = static_cast<unsigned char>(c);
        switch (c) {
        case '&': out += "&amp;"; ++i; continue;
        case '<': out += "&lt;"; ++i; continue;
        case '>': out += "&gt;"; ++i; continue;
        case '"': out += "&quot;"; ++i; continue;
        // A reader takes a raw CR for a line end.
        case '\r': out += "&#13;"; ++i; continue;
        default: break;
        }
        // Tab and line feed are allowed in XML and fall through to the copy below.
        if (u < 0x20 && c != '\t' && c != '\n' && c != '\r') {
            out += '?';
            ++replaced;
            ++i;
        } else if (std::size_t n = core::utf8_sequence(s.substr(i))) {
            out.append(s.data() + i, n);
            i += n;
        } else {
            // Only one byte is skipped, so a good character right after a broken one is kept, and
            // two stray bytes count as two replacements.
            out += '?';
            ++replaced;
            ++i;
        }
    }
    return replaced;
}

}  // namespace formats::kml
