// SPDX-License-Identifier: MIT
#include "formats/geojson/fields.hpp"

#include <charconv>

#include "core/charset.hpp"
#include "core/text.hpp"
#include "symbols/symbols.hpp"

namespace formats::geojson {

std::string_view color_text(int index) {
    // An index outside the table gives the same empty text as 0, so color_name() is asked only for
    // 1 to color_count - 1.
    if (index <= 0 || index >= symbols::color_count) return {};
    return symbols::color_name(index);
}

int color_from_text(std::string_view text) {
    // Starts at 1, so the name of index 0 counts as unknown and 0 is never returned.
    for (int i = 1; i < symbols::color_count; ++i)
        if (core::equal_nocase(text, symbols::color_name(i))) return i;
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
        } else if (std::size_t n = core::utf8_sequence(s.substr(i))) {
            out.append(s.data() + i, n);
            i += n;
        } else {
            // One byte is replaced and the scan resumes at the next, so a valid sequence right
            // after a broken one survives.
            out += "\xEF\xBF\xBD";
            ++replaced;
            ++i;
        }
    }
    out += '"';
    return replaced;
}

void put_json_number(std::string& out, double v) {
    // `v` must be finite: to_chars would write "inf" or "nan", which JSON does not have.
    char buf[32];
    out.append(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
}

}  // namespace formats::geojson
