// SPDX-License-Identifier: MIT
// Pieces the three database scanners share: the NUMBER pattern, character
// classes, names, keyword tables and case-insensitive keyword matches.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "numtext/read.hpp"
#include "terrakit/context.hpp"

namespace terrakit::scan {

inline bool is_letter(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
inline bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }
// A text's character as the byte the tests above take.
inline unsigned char byte(char c) { return static_cast<unsigned char>(c); }

// Length of the NUMBER at `p`, 0 when there is none: an optional sign and
// digits, or sign, digits "." digits and an optional exponent ("e"/"E",
// optional "-", digits). No "+" in the exponent, no bare point.
inline std::size_t number_length(std::string_view s, std::size_t p) {
    std::size_t i = p;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    std::size_t d = i;
    while (i < s.size() && is_digit(byte(s[i]))) ++i;
    if (i == d) return 0;
    if (i + 1 < s.size() && s[i] == '.' && is_digit(byte(s[i + 1]))) {
        i += 2;
        while (i < s.size() && is_digit(byte(s[i]))) ++i;
        if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
            std::size_t j = i + 1;
            if (j < s.size() && s[j] == '-') ++j;
            std::size_t ed = j;
            while (j < s.size() && is_digit(byte(s[j]))) ++j;
            if (j > ed) i = j;
        }
    }
    return i - p;
}

// The value of a NUMBER. One that a double cannot hold is reported with
// its line and ends the run: a substitute would define a different figure
// or datum without a word.
inline double number_value(Context& ctx, std::string_view s, std::size_t p, std::size_t n, int line,
                           std::string_view path) {
    double v = 0;
    if (numtext::read_decimal(s.substr(p, n), v) != numtext::Status::ok) {
        std::string msg = "number out of range <" + std::string(s.substr(p, n)) + ">";
        tk_parse_message(ctx, msg, line, path);
        tk_end(ctx);
    }
    return v;
}

inline bool starts_with(std::string_view s, std::size_t p, std::string_view word) {
    return s.substr(p, word.size()) == word;
}

inline bool starts_with_nocase(std::string_view s, std::size_t p, std::string_view word) {
    if (s.size() - p < word.size()) return false;
    for (std::size_t i = 0; i < word.size(); ++i) {
        unsigned char c = byte(s[p + i]);
        if (c >= 'A' && c <= 'Z') c = static_cast<unsigned char>(c - 'A' + 'a');
        if (c != static_cast<unsigned char>(word[i])) return false;
    }
    return true;
}

// Skips blanks, line ends (counted in `line`) and ";" comments up to the
// next token; false at the end of the input.
inline bool skip_space(std::string_view s, std::size_t& p, int& line) {
    for (;;) {
        if (p >= s.size()) return false;
        char c = s[p];
        if (c == ' ' || c == '\t' || c == '\r') {
            ++p;
        } else if (c == '\n') {
            ++line;
            ++p;
        } else if (c == ';') {
            while (p < s.size() && s[p] != '\n') ++p;
        } else {
            return true;
        }
    }
}

// Length of the name at `p`: a letter, then characters `name_char`
// accepts; 0 when no letter stands there.
template <typename NameChar>
std::size_t name_length(std::string_view s, std::size_t p, NameChar name_char) {
    if (p >= s.size() || !is_letter(byte(s[p]))) return 0;
    std::size_t n = 1;
    while (p + n < s.size() && name_char(byte(s[p + n]))) ++n;
    return n;
}

// The longest entry of `table` (each with a `text`) that stands at `p`,
// the first of equally long ones; none: nullptr.
template <typename Fixed, std::size_t N>
const Fixed* longest_keyword(std::string_view s, std::size_t p, const Fixed (&table)[N]) {
    const Fixed* best = nullptr;
    std::size_t len = 0;
    for (const Fixed& k : table) {
        std::string_view w(k.text);
        if (w.size() > len && starts_with(s, p, w)) {
            len = w.size();
            best = &k;
        }
    }
    return best;
}

}  // namespace terrakit::scan
