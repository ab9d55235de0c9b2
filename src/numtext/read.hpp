// SPDX-License-Identifier: MIT
// Numbers from text, the same in every locale. Every reader of velmor and
// terrakit converts through here, so that "1.5" never depends on the host's
// LC_NUMERIC and a value that cannot be represented is refused instead of
// being replaced by some other value.
#pragma once

#include <charconv>
#include <cmath>
#include <cstddef>
#include <string_view>
#include <system_error>

namespace numtext {

enum class Status {
    ok,
    malformed,   // not a number, or text left over after it
    overflow,    // beyond the type's range
    not_finite,  // "inf", "nan" and the like
};

// The value of a decimal text of at most 15 digits, given as the digits
// read as one integer and the number of them after the point (0 to 15):
// that integer (below 2^53) and the power of ten are exact doubles, so
// their quotient is the correctly rounded value, the one from_chars gives.
// For scanners that collect the digits as they find the number's end.
inline double short_decimal_value(unsigned long long digits, int fraction_digits) {
    static constexpr double pow10[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    return static_cast<double>(digits) / pow10[fraction_digits];
}

namespace detail {

// Decimal exponent of the leading digit of a decimal text ("123.4" 2,
// "0.05" -2, "1e7" 7), clamped far beyond any double, for telling an
// overflow from an underflow.
inline long magnitude(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size() && s[i] == '0') ++i;
    long whole = 0;  // digits before the point after the leading zeros
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) ++whole;
    long lead = whole - 1;
    if (whole == 0 && i < s.size() && s[i] == '.') {
        std::size_t j = i + 1;
        while (j < s.size() && s[j] == '0') ++j;
        lead = -static_cast<long>(j - i);  // "0.05": -2
    }
    while (i < s.size() && ((s[i] >= '0' && s[i] <= '9') || s[i] == '.')) ++i;
    long e = 0;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        bool neg = i < s.size() && s[i] == '-';
        if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
        for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i)
            if (e < 100000) e = e * 10 + (s[i] - '0');
        if (neg) e = -e;
    }
    return lead + e;
}

// "ddd" or "ddd.ddd" with at most 15 digits in all, as files mostly hold
// coordinates (short_decimal_value). False for any other text.
inline bool short_decimal(std::string_view s, double& out) {
    if (s.empty() || s.size() > 16) return false;
    long long m = 0;
    int digits = 0, fraction = -1;  // fraction digits, -1 before the point
    for (char c : s) {
        if (c >= '0' && c <= '9') {
            m = m * 10 + (c - '0');
            ++digits;
            if (fraction >= 0) ++fraction;
        } else if (c == '.' && fraction < 0 && digits > 0) {
            fraction = 0;
        } else {
            return false;
        }
    }
    if (digits > 15 || fraction == 0) return false;
    out = short_decimal_value(static_cast<unsigned long long>(m), fraction < 0 ? 0 : fraction);
    return true;
}

}  // namespace detail

// A decimal number filling the whole of `s`: optional sign, digits with an
// optional fraction and exponent. A value too small for a double reads as
// zero (with its sign); one too large is an overflow; inf and nan are
// refused. `out` is only set on success.
inline Status read_decimal(std::string_view s, double& out) {
    bool negative = !s.empty() && s[0] == '-';
    if (!s.empty() && (s[0] == '+' || s[0] == '-')) s.remove_prefix(1);
    if (s.empty() || s[0] == '+' || s[0] == '-') return Status::malformed;
    double v = 0;
    if (detail::short_decimal(s, v)) {
        out = negative ? -v : v;
        return Status::ok;
    }
    auto r = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::general);
    if (r.ptr != s.data() + s.size() && r.ec != std::errc::result_out_of_range) return Status::malformed;
    if (r.ec == std::errc::invalid_argument) return Status::malformed;
    if (r.ec == std::errc::result_out_of_range) {
        // The text is a complete number; from_chars stops at its end even
        // when the value does not fit.
        if (r.ptr != s.data() + s.size()) return Status::malformed;
        if (detail::magnitude(s) >= 0) return Status::overflow;
        v = 0;
    } else if (!std::isfinite(v)) {
        return Status::not_finite;
    }
    out = negative ? -v : v;
    return Status::ok;
}

// A decimal integer filling the whole of `s`, with an optional sign.
template <typename Int>
Status read_integer(std::string_view s, Int& out) {
    bool plus = !s.empty() && s[0] == '+';
    if (plus) s.remove_prefix(1);
    if (s.empty() || (plus && s[0] == '-')) return Status::malformed;
    Int v{};
    auto r = std::from_chars(s.data(), s.data() + s.size(), v, 10);
    if (r.ec == std::errc::result_out_of_range) return Status::overflow;
    if (r.ec != std::errc() || r.ptr != s.data() + s.size()) return Status::malformed;
    out = v;
    return Status::ok;
}

}  // namespace numtext
