// Pieces the three database scanners share: the NUMBER pattern, character
// classes and case-insensitive keyword matches.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <string>
#include <string_view>

namespace terrakit::scan {

inline bool is_letter(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
inline bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }

// Length of the NUMBER at `p`, 0 when there is none: an optional sign and
// digits, or sign, digits "." digits and an optional exponent ("e"/"E",
// optional "-", digits). No "+" in the exponent, no bare point.
inline std::size_t number_length(std::string_view s, std::size_t p) {
    std::size_t i = p;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    std::size_t d = i;
    while (i < s.size() && is_digit(s[i])) ++i;
    if (i == d) return 0;
    if (i + 1 < s.size() && s[i] == '.' && is_digit(s[i + 1])) {
        i += 2;
        while (i < s.size() && is_digit(s[i])) ++i;
        if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
            std::size_t j = i + 1;
            if (j < s.size() && s[j] == '-') ++j;
            std::size_t ed = j;
            while (j < s.size() && is_digit(s[j])) ++j;
            if (j > ed) i = j;
        }
    }
    return i - p;
}

// The C library's text-to-double conversion of a NUMBER.
inline double number_value(std::string_view s, std::size_t p, std::size_t n) {
    std::string t(s.substr(p, n));
    return std::strtod(t.c_str(), nullptr);
}

inline bool starts_with(std::string_view s, std::size_t p, std::string_view word) {
    return s.substr(p, word.size()) == word;
}

inline bool starts_with_nocase(std::string_view s, std::size_t p, std::string_view word) {
    if (s.size() - p < word.size()) return false;
    for (std::size_t i = 0; i < word.size(); ++i) {
        unsigned char c = s[p + i];
        if (c >= 'A' && c <= 'Z') c = static_cast<unsigned char>(c - 'A' + 'a');
        if (c != static_cast<unsigned char>(word[i])) return false;
    }
    return true;
}

}  // namespace terrakit::scan
