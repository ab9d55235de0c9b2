#include "formats/geojson/fields.hpp"

#include <charconv>

#include "symbols/garmin_symbols.hpp"
#include "symbols/symbols.hpp"

namespace formats::geojson {

namespace {

bool same_nocase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

constexpr std::string_view display_names[] = {"none", "symbol", "name", "comment"};

// Length of the UTF-8 sequence at s[i], 0 when it is malformed (overlong
// forms, surrogates and values beyond U+10FFFF included).
std::size_t utf8_length(std::string_view s, std::size_t i) {
    auto c = static_cast<unsigned char>(s[i]);
    auto cont = [&](std::size_t k) {
        return i + k < s.size() && (static_cast<unsigned char>(s[i + k]) & 0xC0) == 0x80;
    };
    if (c < 0x80) return 1;
    if (c >= 0xC2 && c <= 0xDF) return cont(1) ? 2 : 0;
    if (c >= 0xE0 && c <= 0xEF) {
        if (!cont(1) || !cont(2)) return 0;
        auto c1 = static_cast<unsigned char>(s[i + 1]);
        if (c == 0xE0 && c1 < 0xA0) return 0;
        if (c == 0xED && c1 >= 0xA0) return 0;
        return 3;
    }
    if (c >= 0xF0 && c <= 0xF4) {
        if (!cont(1) || !cont(2) || !cont(3)) return 0;
        auto c1 = static_cast<unsigned char>(s[i + 1]);
        if (c == 0xF0 && c1 < 0x90) return 0;
        if (c == 0xF4 && c1 >= 0x90) return 0;
        return 4;
    }
    return 0;
}

}  // namespace

std::string_view symbol_text(int number) {
    std::string_view garmin = symbols::garmin_symbol_name(number);
    return garmin.empty() ? symbols::symbol_name(number) : garmin;
}

int symbol_from_text(std::string_view text) {
    // velmor's names in their own spelling first: "marina" is a symbol of
    // its own, Garmin's "Marina" the anchor.
    for (const symbols::SymbolEntry* e = symbols::symbol_table; e->number != -1; ++e)
        if (text == e->name) return e->number;
    int n = symbols::symbol_from_garmin_name(text);
    return n >= 0 ? n : symbols::symbol_number(text);
}

std::string_view color_text(int index) {
    if (index <= 0 || index >= symbols::color_count) return {};
    return symbols::color_name(index);
}

int color_from_text(std::string_view text) {
    for (int i = 1; i < symbols::color_count; ++i)
        if (same_nocase(text, symbols::color_name(i))) return i;
    return -1;
}

std::string_view display_text(int display) {
    return display >= 0 && display < 4 ? display_names[display] : std::string_view();
}

int display_from_text(std::string_view text) {
    for (int i = 0; i < 4; ++i)
        if (same_nocase(text, display_names[i])) return i;
    return -1;
}

std::size_t put_json_string(std::string& out, std::string_view s) {
    static constexpr char hex[] = "0123456789abcdef";
    std::size_t replaced = 0;
    out += '"';
    for (std::size_t i = 0; i < s.size();) {
        auto c = static_cast<unsigned char>(s[i]);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
            ++i;
        } else if (c < 0x20) {
            out += "\\u00";
            out += hex[c >> 4];
            out += hex[c & 15];
            ++i;
        } else if (std::size_t n = utf8_length(s, i)) {
            out.append(s.data() + i, n);
            i += n;
        } else {
            out += "\xEF\xBF\xBD";
            ++replaced;
            ++i;
        }
    }
    out += '"';
    return replaced;
}

void put_json_number(std::string& out, double v) {
    char buf[32];
    out.append(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
}

}  // namespace formats::geojson
