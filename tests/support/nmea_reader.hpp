// SPDX-License-Identifier: MIT
// A reader of NMEA 0183 sentences for the tests, written from the sentence
// layouts and apart from velmor's writer, so that the two check each other.
#pragma once

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace testsupport {

struct Sentence {
    std::string type;                 // "GPRMC"
    std::vector<std::string> fields;  // after the address field
};

// One sentence "$...*HH" (without its line end); nothing when the layout
// or the checksum is wrong.
inline std::optional<Sentence> read_sentence(std::string_view line) {
    if (line.size() < 7 || line[0] != '$' || line[line.size() - 3] != '*') return std::nullopt;
    std::string_view body = line.substr(1, line.size() - 4);
    unsigned sum = 0;
    for (char c : body) {
        if (c == '$' || c == '*' || static_cast<unsigned char>(c) < 0x20) return std::nullopt;
        sum ^= static_cast<unsigned char>(c);
    }
    char* end = nullptr;
    std::string hex(line.substr(line.size() - 2));
    unsigned long given = std::strtoul(hex.c_str(), &end, 16);
    if (*end != '\0' || given != sum) return std::nullopt;
    // Checksums are written with capital hex digits.
    for (char c : hex)
        if (c >= 'a' && c <= 'f') return std::nullopt;
    Sentence s;
    std::size_t at = 0;
    std::string text(body);
    for (;;) {
        std::size_t comma = text.find(',', at);
        std::string f = text.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
        if (s.type.empty() && at == 0) s.type = f;
        else s.fields.push_back(f);
        if (comma == std::string::npos) break;
        at = comma + 1;
    }
    return s;
}

// The lines of a stream that ends every line with CR LF; a bare LF (or a
// last line without its end) gives nothing.
inline std::optional<std::vector<std::string>> crlf_lines(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t lf = text.find('\n', at);
        if (lf == std::string_view::npos || lf == at || text[lf - 1] != '\r') return std::nullopt;
        lines.emplace_back(text.substr(at, lf - 1 - at));
        at = lf + 1;
    }
    return lines;
}

// Degrees of a "ddmm.mmmm"/"dddmm.mmmm" field and its hemisphere letter.
inline std::optional<double> nmea_degrees(const std::string& value, const std::string& hemisphere, int degree_digits) {
    if (value.size() < static_cast<std::size_t>(degree_digits) + 3 || value[static_cast<std::size_t>(degree_digits) + 2] != '.')
        return std::nullopt;
    double deg = std::atof(value.substr(0, static_cast<std::size_t>(degree_digits)).c_str());
    double min = std::atof(value.substr(static_cast<std::size_t>(degree_digits)).c_str());
    if (min >= 60) return std::nullopt;
    double v = deg + min / 60;
    if (hemisphere == "S" || hemisphere == "W") return -v;
    if (hemisphere == "N" || hemisphere == "E") return v;
    return std::nullopt;
}

// The number of fields after the address each sentence has (GSV: for one
// to four satellites, 3 + 4 per satellite).
inline bool nmea_field_count_ok(const Sentence& s) {
    std::size_t n = s.fields.size();
    if (s.type == "GPRMC") return n == 12;
    if (s.type == "GPGGA") return n == 14;
    if (s.type == "GPGSA") return n == 17;
    if (s.type == "GPVTG") return n == 9;
    if (s.type == "GPGSV") return n == 3 || (n > 3 && n <= 19 && (n - 3) % 4 == 0);
    return false;
}

}  // namespace testsupport
