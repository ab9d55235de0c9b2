// printf's integer and fixed-point conversions as the writers use them,
// appended to a line or written into one: integer arithmetic and to_chars
// give the same digits without parsing a format for every field of a
// million points.
#pragma once

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

namespace core {

// printf's "%<width>d"; with `space` its space flag, "% <width>d".
inline void put_int(std::string& out, long long v, int width = 0, bool space = false) {
    char buf[32];
    char* p = buf;
    if (v >= 0 && space) *p++ = ' ';
    p = std::to_chars(p, buf + sizeof buf, v).ptr;
    if (p - buf < width) out.append(static_cast<std::size_t>(width - (p - buf)), ' ');
    out.append(buf, p);
}

namespace detail {

// `v` times 10^prec rounded to an integer as printf rounds the exact binary
// value (half to even), for 0 <= prec <= 9 and results below 2^63: the
// significand times the power of ten is exact in 128 bits, so one shift
// and one comparison with the half decide. False where that does not hold
// (infinities, NaN, |v| of 2^52 and more, results too large).
inline bool scaled_integer(double v, int prec, std::uint64_t& q) {
    static constexpr std::uint64_t pow10[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000, 1000000000};
    if (prec < 0 || prec > 9) return false;
    const std::uint64_t bits = std::bit_cast<std::uint64_t>(v);
    const int biased = static_cast<int>(bits >> 52 & 0x7ff);
    if (biased == 0x7ff) return false;
    const int shift = 1075 - biased;  // v = significand / 2^shift
    if (shift <= 0) return false;
    if (shift >= 100) {  // below 2^-46 (subnormals too): under half a unit even of 1e-9
        q = 0;
        return true;
    }
    const std::uint64_t significand = (bits & ((std::uint64_t{1} << 52) - 1)) | std::uint64_t{1} << 52;
    const unsigned __int128 p = static_cast<unsigned __int128>(significand) * pow10[prec];
    const unsigned __int128 whole = p >> shift;
    const unsigned __int128 rest = p - (whole << shift);
    const unsigned __int128 half = static_cast<unsigned __int128>(1) << (shift - 1);
    const unsigned __int128 rounded = whole + (rest > half || (rest == half && (whole & 1)));
    if (rounded >> 63) return false;
    q = static_cast<std::uint64_t>(rounded);
    return true;
}

}  // namespace detail

inline constexpr int max_fixed = 400;  // the longest double in fixed notation fits

namespace detail {

// The text of scaled_integer's `q` ending at `end`, the point after `prec`
// digits, the sign (or a space) first; returns its start, at most 22
// characters before `end`. A negative value keeps its sign when it rounds
// to zero, as in printf.
inline char* scaled_text(char* end, std::uint64_t q, int prec, bool negative) {
    char* start = end;
    for (int i = 0; i < prec; ++i) {
        *--start = static_cast<char>('0' + q % 10);
        q /= 10;
    }
    if (prec > 0) *--start = '.';
    do {
        *--start = static_cast<char>('0' + q % 10);
        q /= 10;
    } while (q != 0);
    *--start = negative ? '-' : ' ';
    return start;
}

// printf's "% .<prec>f" at the end of `buf`; returns its start.
inline char* fixed_text(char (&buf)[max_fixed], double v, int prec) {
    char* start = buf + max_fixed;
    std::uint64_t q = 0;
    if (scaled_integer(v, prec, q)) return scaled_text(start, q, prec, std::signbit(v));
    char tmp[max_fixed];
    char* end = std::to_chars(tmp + 1, tmp + sizeof tmp, v, std::chars_format::fixed, prec).ptr;
    const auto n = end - (tmp + 1);
    start -= n;
    std::memcpy(start, tmp + 1, static_cast<std::size_t>(n));
    if (*start != '-') *--start = ' ';
    return start;
}

}  // namespace detail

// printf's "% <width>.<prec>f": a space in place of the sign of a value that
// is not negative, right-aligned in `width`.
inline void put_fixed(std::string& out, double v, int width, int prec) {
    char buf[max_fixed];
    const char* start = detail::fixed_text(buf, v, prec);
    const auto n = buf + max_fixed - start;
    if (n < width) out.append(static_cast<std::size_t>(width - n), ' ');
    out.append(start, static_cast<std::size_t>(n));
}

// put_fixed into `p`, which has room for max_fixed characters or `width`,
// whichever is more; returns the end. Without `space`, printf's
// "%<width>.<prec>f".
inline char* write_fixed(char* p, double v, int width, int prec, bool space = true) {
    std::uint64_t q = 0;
    if (detail::scaled_integer(v, prec, q)) {  // the usual case, in a small buffer
        char small[32];
        char* end = small + sizeof small;
        const char* start = detail::scaled_text(end, q, prec, std::signbit(v));
        if (!space && *start == ' ') ++start;
        for (auto k = end - start; k < width; ++k) *p++ = ' ';
        while (start != end) *p++ = *start++;
        return p;
    }
    char buf[max_fixed];
    const char* start = detail::fixed_text(buf, v, prec);
    if (!space && *start == ' ') ++start;
    const auto n = buf + max_fixed - start;
    for (auto k = n; k < width; ++k) *p++ = ' ';
    std::memcpy(p, start, static_cast<std::size_t>(n));
    return p + n;
}

}  // namespace core
