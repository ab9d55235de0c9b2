// SPDX-License-Identifier: MIT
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

inline constexpr char digit_pairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

inline constexpr std::uint64_t pow10_u64[] = {1u,
                                              10u,
                                              100u,
                                              1000u,
                                              10000u,
                                              100000u,
                                              1000000u,
                                              10000000u,
                                              100000000u,
                                              1000000000u,
                                              10000000000u,
                                              100000000000u,
                                              1000000000000u,
                                              10000000000000u,
                                              100000000000000u,
                                              1000000000000000u,
                                              10000000000000000u,
                                              100000000000000000u,
                                              1000000000000000000u,
                                              10000000000000000000u};

// Digits of q from its bit length: log10(2) is about 1233/4096.
inline int decimal_length(std::uint64_t q) {
    q |= 1;  // the same number of digits, and 0 has one
    const int guess = (64 - std::countl_zero(q)) * 1233 >> 12;
    return guess + (q >= pow10_u64[guess]);
}

}  // namespace detail

// printf's "% <width>.<prec>f" of the value q / 10^prec (negative when
// `negative`), at `p`; returns the end. Two digits at a time, from the
// right. Without `space`, printf's "%<width>.<prec>f".
inline char* write_scaled(char* p, bool negative, std::uint64_t q, int width, int prec, bool space = true) {
    const int length = detail::decimal_length(q);
    const int whole = length > prec ? length - prec : 1;
    const int sign = negative || space ? 1 : 0;
    const int n = sign + whole + (prec > 0 ? prec + 1 : 0);
    for (int k = n; k < width; ++k) *p++ = ' ';
    char* const end = p + n;
    char* d = end;
    int i = 0;
    for (; i + 2 <= prec; i += 2, q /= 100) std::memcpy(d -= 2, detail::digit_pairs + 2 * (q % 100), 2);
    if (i < prec) {
        *--d = static_cast<char>('0' + q % 10);
        q /= 10;
    }
    if (prec > 0) *--d = '.';
    for (; q >= 100; q /= 100) std::memcpy(d -= 2, detail::digit_pairs + 2 * (q % 100), 2);
    if (q >= 10)
        std::memcpy(d -= 2, detail::digit_pairs + 2 * q, 2);
    else
        *--d = static_cast<char>('0' + q);
    if (sign) *p = negative ? '-' : ' ';
    return end;
}

// printf's "% <width>.<prec>f": a space in place of the sign of a value that
// is not negative, right-aligned in `width`; without `space`, printf's
// "%<width>.<prec>f". Written at `p`, which has room for max_fixed
// characters or `width`, whichever is more; returns the end.
inline char* write_fixed(char* p, double v, int width, int prec, bool space = true) {
    std::uint64_t q = 0;
    // A negative value keeps its sign when it rounds to zero, as in printf.
    if (detail::scaled_integer(v, prec, q)) return write_scaled(p, std::signbit(v), q, width, prec, space);
    char buf[max_fixed];
    char* const end = std::to_chars(buf + 1, buf + sizeof buf, v, std::chars_format::fixed, prec).ptr;
    char* start = buf + 1;
    if (*start != '-' && space) *--start = ' ';
    const auto n = end - start;
    for (auto k = n; k < width; ++k) *p++ = ' ';
    std::memcpy(p, start, static_cast<std::size_t>(n));
    return p + n;
}

// write_fixed, appended to `out`.
inline void put_fixed(std::string& out, double v, int width, int prec) {
    char buf[max_fixed];
    const auto n = write_fixed(buf, v, 0, prec) - buf;
    if (n < width) out.append(static_cast<std::size_t>(width - n), ' ');
    out.append(buf, static_cast<std::size_t>(n));
}

}  // namespace core
