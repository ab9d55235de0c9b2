// SPDX-License-Identifier: MIT
#include "formats/gpx/fields.hpp"

#include "core/charset.hpp"

#include <limits>
#include <unordered_map>

#include "core/text.hpp"
#include "symbols/garmin_symbols.hpp"
#include "symbols/symbols.hpp"

namespace formats::gpx {

namespace {

// Indexes 1..16 and 17 (transparent) have a DisplayColor value.
constexpr int last_display_color = 17;

// Drops each underscore and keeps the rest with its case: "a_b" becomes "ab".
std::string without_underscores(std::string_view s) {
    std::string out;
    for (char c : s)
        if (c != '_') out += c;
    return out;
}

}  // namespace

// Any value outside 1 to 3 gives an empty name.
std::string_view display_mode_name(int display) {
    switch (display) {
    case 1: return "SymbolOnly";
    case 2: return "SymbolAndName";
    case 3: return "SymbolAndDescription";
    default: return {};
    }
}

// Searches the names above, so both directions stay in step. The match is exact, and -1 means an
// unknown mode.
int display_from_mode(std::string_view mode) {
    for (int d = 1; d <= 3; ++d)
        if (mode == display_mode_name(d)) return d;
    return -1;
}

std::string display_color_name(int index) {
    if (index < 1 || index > last_display_color) return {};
    return without_underscores(symbols::color_name(index));
}

// Compares with the names as they are written, without underscores; 0 means that no color matched.
int color_from_display_name(std::string_view name) {
    for (int i = 1; i <= last_display_color; ++i)
        if (name == display_color_name(i)) return i;
    return 0;
}

std::string_view sym_text(int number) {
    std::string_view garmin = symbols::garmin_symbol_name(number);
    return garmin.empty() ? symbols::symbol_name(number) : garmin;
}

int symbol_from_sym(std::string_view text) {
    // velmor's names in their own spelling first: "marina" is velmor's
    // symbol 191, which Garmin has no name for, while Garmin's "Marina" is
    // the anchor. An index, built once: every waypoint has a symbol.
    static const std::unordered_map<std::string_view, int> own = [] {
        // The keys are views into the names of symbol_table, which must stay in place as long as
        // the map. If a name occurs twice, emplace keeps the first number.
        std::unordered_map<std::string_view, int> m;
        for (const symbols::SymbolEntry* e = symbols::symbol_table; e->number != -1; ++e) m.emplace(e->name, e->number);
        return m;
    }();
    if (auto it = own.find(text); it != own.end()) return it->second;
    // A negative result means that Garmin has no such name; symbol_number() then has the last
    // word.
    int n = symbols::symbol_from_garmin_name(text);
    return n >= 0 ? n : symbols::symbol_number(text);
}

std::string category_name(int bit) { return "Category " + std::to_string(bit + 1); }

// Takes back only what category_name() writes for bits 0 to 15: "Category 16" gives 15, while
// "Category 17" and "Category 01" give -1.
int category_bit(std::string_view name) {
    constexpr std::string_view prefix = "Category ";
    if (name.substr(0, prefix.size()) != prefix) return -1;
    std::string_view n = name.substr(prefix.size());
    // At most two digits, so v can't overflow.
    if (n.empty() || n.size() > 2 || n[0] == '0') return -1;
    int v = 0;
    for (char c : n) {
        if (c < '0' || c > '9') return -1;
        v = v * 10 + (c - '0');
    }
    return v >= 1 && v <= 16 ? v - 1 : -1;
}

// A given number is kept if still free, otherwise the next above the highest is taken: 5, 5, none,
// 3 become 5, 6, 7, 3.
int Numbering::assign(std::optional<int> given) {
    int n;
    if (given && !used_.count(*given)) {
        n = *given;
    } else if (highest_ < std::numeric_limits<int>::max()) {
        // Free without a search, since no used number is above highest_. At the largest int the
        // sum would overflow, so the gaps are filled from below instead.
        n = highest_ + 1;
    } else {
        while (used_.count(lowest_free_)) ++lowest_free_;
        n = lowest_free_;
    }
    used_.insert(n);
    if (n > highest_) highest_ = n;
    return n;
}

// Returns the number of bytes replaced by '?'. Double quotes are escaped too, so the text also
// fits an attribute in double quotes.
std::size_t put_xml_text(std::string& out, std::string_view utf8) {
    std::size_t replaced = 0;
    for (std::size_t i = 0; i < utf8.size();) {
        const char ch = utf8[i];
        const auto c = static_cast<unsigned char>(ch);
        if (c >= 0x80) {
            std::size_t n = core::utf8_sequence(utf8.substr(i));
            // U+FFFE and U+FFFF are no XML characters either.
            if (n == 3 && c == 0xEF && utf8[i + 1] == '\xBF' && (utf8[i + 2] == '\xBE' || utf8[i + 2] == '\xBF')) n = 0;
            if (n == 0) {
                out += '?';
                ++replaced;
                // Moves on by one byte only, so a valid character right after a broken one is
                // kept.
                ++i;
            } else {
                out.append(utf8.substr(i, n));
                i += n;
            }
            continue;
        }
        ++i;
        switch (c) {
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '&': out += "&amp;"; break;
        case '"': out += "&quot;"; break;
        case '\r': out += "&#13;"; break;  // a bare CR would read back as a line feed
        default:
            // Tab, line feed and carriage return are the only characters below 0x20 that XML 1.0
            // allows.
            if (c < 0x20 && c != '\t' && c != '\n') {
                out += '?';
                ++replaced;
            } else {
                out += ch;
            }
        }
    }
    return replaced;
}

}  // namespace formats::gpx
