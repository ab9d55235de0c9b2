// SPDX-License-Identifier: MIT
#include "present/coord_text.hpp"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <type_traits>

#include "core/number_text.hpp"

namespace present {

namespace {

// A binary floating-point value as m / 2^shift (m the significand).
struct LongDoubleBits {
    std::uint64_t m;
    int shift;
    bool negative;
    bool finite;
};

LongDoubleBits bits_of(double v) {
    const std::uint64_t b = std::bit_cast<std::uint64_t>(v);
    const int biased = static_cast<int>(b >> 52 & 0x7ff);
    const std::uint64_t fraction = b & ((std::uint64_t{1} << 52) - 1);
    return {biased == 0 ? fraction : fraction | std::uint64_t{1} << 52, 1075 - (biased == 0 ? 1 : biased), (b >> 63) != 0,
            biased != 0x7ff};
}

LongDoubleBits bits_of(long double v) {
    unsigned char bytes[sizeof(long double)];
    std::memcpy(bytes, &v, sizeof v);
    std::uint64_t m;
    std::uint16_t se;
    std::memcpy(&m, bytes, 8);
    std::memcpy(&se, bytes + 8, 2);
    int biased = se & 0x7fff;
    return {m, 16383 + 63 - (biased == 0 ? 1 : biased), (se & 0x8000) != 0, biased != 0x7fff};
}

// printf's "%.*Lf" digits of an 80-bit long double below 2^63, exactly:
// the 64-bit significand times 10^precision in 128-bit integers, rounded
// half to even as glibc rounds. Returns the length, 0 for values it does
// not handle (the library's to_chars for long double goes through printf,
// which is the slow path this avoids).
int fixed_digits(char* buf, long double v, int precision) {
    if constexpr (std::numeric_limits<long double>::digits != 64) return 0;
    static constexpr std::uint64_t pow10[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};
    if (precision < 0 || precision > 8) return 0;
    const LongDoubleBits b = bits_of(v);
    const int shift = b.shift;
    if (!b.finite || shift < 0) return 0;
    unsigned __int128 n = static_cast<unsigned __int128>(b.m) * pow10[precision];
    unsigned __int128 q = 0;
    if (shift == 0) {
        q = n;
    } else if (shift < 128) {
        q = n >> shift;
        unsigned __int128 rem = n - (q << shift);
        unsigned __int128 half = static_cast<unsigned __int128>(1) << (shift - 1);
        if (rem > half || (rem == half && (q & 1))) ++q;
    }  // else v < 2^-64: rounds to zero
    char digits[48];
    int nd = 0;
    while (q > UINT64_MAX) {  // 128-bit division is slow; coordinates never need it
        digits[nd++] = static_cast<char>('0' + static_cast<int>(q % 10));
        q /= 10;
    }
    std::uint64_t q64 = static_cast<std::uint64_t>(q);
    do {
        digits[nd++] = static_cast<char>('0' + static_cast<int>(q64 % 10));
        q64 /= 10;
    } while (q64 != 0);
    while (nd < precision + 1) digits[nd++] = '0';
    int len = 0;
    if (b.negative) buf[len++] = '-';
    for (int i = nd - 1; i >= precision; --i) buf[len++] = digits[i];
    if (precision > 0) {
        buf[len++] = '.';
        for (int i = precision - 1; i >= 0; --i) buf[len++] = digits[i];
    }
    return len;
}

}  // namespace

char* put_long_fixed(char* p, long double v, int width, int precision) {
    char buf[32] = {};  // the longest text is 29 characters
    const int n = fixed_digits(buf, v, precision);
    if (n == 0) return nullptr;
    if (n < width) {
        std::memset(p, ' ', static_cast<std::size_t>(width - n));
        p += width - n;
    }
    std::memcpy(p, buf, sizeof buf);  // one copy of a fixed size, the rest is room
    return p + n;
}

// printf's "%W.PLf" with the same digits.
void append_fixed(std::string& out, long double v, int width, int precision) {
    char buf[80];
    int n = fixed_digits(buf, v, precision);
    if (n == 0) {
        // Huge or non-finite: rare, and may need thousands of digits.
        std::string s(static_cast<std::size_t>(std::snprintf(nullptr, 0, "%*.*Lf", width, precision, v)), '\0');
        std::snprintf(s.data(), s.size() + 1, "%*.*Lf", width, precision, v);
        out += s;
        return;
    }
    if (n < width) out.append(static_cast<std::size_t>(width - n), ' ');
    out.append(buf, static_cast<std::size_t>(n));
}

namespace {

// floor(v) for 0 <= v < 2^63 from the bits of the 80-bit long double:
// floorl and the integer conversion would each switch the x87 rounding
// mode, which costs more than the rest of a DMS text.
bool floor_bits(long double v, std::uint64_t& n) {
    if constexpr (std::numeric_limits<long double>::digits != 64) return false;
    if (!(v >= 0) || !(v < 9223372036854775808.0L)) return false;
    const LongDoubleBits b = bits_of(v);
    n = b.shift >= 64 ? 0 : b.shift <= 0 ? b.m : b.m >> b.shift;
    return true;
}

long double fast_floor(long double v) {
    std::uint64_t n;
    return floor_bits(v, n) ? static_cast<long double>(static_cast<std::int64_t>(n)) : std::floor(v);
}

// floor(v) as an integer. A value that is not a finite number of degrees
// (a damaged file can carry one) must not reach a float-to-integer cast,
// which is undefined out of range.
long whole(long double v) {
    if (!(v >= 0)) return 0;
    if (v >= 1e15L) return 1000000000000000L;
    std::uint64_t n;
    if (floor_bits(v, n)) return static_cast<long>(n);
    return static_cast<long>(std::floor(v));
}

}  // namespace

namespace {

// Degrees, minutes and hundredths of seconds of a magnitude below 2^40
// degrees, from the exact binary value: the value in hundredths of a second
// is the 64-bit significand times 360000 over a power of two, so the
// whole hundredths and the remainder come out of one 128-bit product.
// Seconds from 59.95 on carry into the minute and read 0.00; the others
// round half to even, as printf rounds the seconds.
template <typename Float>
bool dms_units(Float m, long& d, long& mi, int& cs) {
    if constexpr (std::is_same_v<Float, long double> && std::numeric_limits<long double>::digits != 64) return false;
    if (!(m >= 0) || !(m < Float{1099511627776.0})) return false;
    const LongDoubleBits b = bits_of(m);
    const int shift = b.shift;
    unsigned __int128 whole = 0;
    bool up = false;
    if (shift < 84) {  // else below 2^-20 hundredths: zero
        const unsigned __int128 p = static_cast<unsigned __int128>(b.m) * 360000U;
        whole = p >> shift;
        const unsigned __int128 rem = p - (whole << shift);
        const unsigned __int128 half = static_cast<unsigned __int128>(1) << (shift - 1);
        up = rem > half || (rem == half && (whole & 1));
    }
    const std::uint64_t w = static_cast<std::uint64_t>(whole);
    d = static_cast<long>(w / 360000);
    const int r = static_cast<int>(w % 360000);
    mi = r / 6000;
    cs = r % 6000;
    if (cs >= 5995) {
        cs = 0;
        if (++mi > 59) {
            mi -= 60;
            d += 1;
        }
    } else if (up) {
        ++cs;
    }
    return true;
}

// The seconds as "%5.2f" writes hundredths below 60.00.
void append_seconds(std::string& out, int cs) {
    char buf[5] = {' ', ' ', '.', ' ', ' '};
    const int whole = cs / 100, frac = cs % 100;
    if (whole >= 10) buf[0] = static_cast<char>('0' + whole / 10);
    buf[1] = static_cast<char>('0' + whole % 10);
    buf[3] = static_cast<char>('0' + frac / 10);
    buf[4] = static_cast<char>('0' + frac % 10);
    out.append(buf, 5);
}

// put_dms of a double or a long double: the same digits, as the double is
// exactly that long double.
template <typename Float>
char* dms_text(char* p, const core::DmsMarks& marks, Float value, bool is_longitude) {
    const bool negative = value < 0;
    long d, mi;
    int cs = 0;
    if (!dms_units(std::fabs(value), d, mi, cs) || d >= 1000 ||
        marks.deg.size() + marks.min.size() + marks.sec.size() > 48)
        return nullptr;
    // "%4d" (or the sign prefix and "%d"), the marks, "%2d", the seconds.
    const int dd = static_cast<int>(d);
    const int digits = dd >= 100 ? 3 : dd >= 10 ? 2 : 1;
    // Spaces in front as "%4d" (or "%3d") puts them; the prefix of a
    // negative value keeps the width of the positive layout. Four spaces
    // are stored at once, as the room allows: a fill loop would be a call.
    std::memcpy(p, "    ", 4);
    const int width = (is_longitude ? 4 : 3) - (negative ? 1 : 0);
    if (digits < width) p += width - digits;
    if (negative) *p++ = '-';
    if (digits == 3) *p++ = static_cast<char>('0' + dd / 100);
    if (digits >= 2) *p++ = static_cast<char>('0' + dd / 10 % 10);
    *p++ = static_cast<char>('0' + dd % 10);
    auto put = [&p](const std::string& t) {  // a byte or three: no memcpy call
        for (char ch : t) *p++ = ch;
    };
    put(marks.deg);
    *p++ = ' ';
    *p++ = mi >= 10 ? static_cast<char>('0' + mi / 10) : ' ';
    *p++ = static_cast<char>('0' + mi % 10);
    put(marks.min);
    *p++ = ' ';
    const int sw = cs / 100, sf = cs % 100;
    *p++ = sw >= 10 ? static_cast<char>('0' + sw / 10) : ' ';
    *p++ = static_cast<char>('0' + sw % 10);
    *p++ = '.';
    *p++ = static_cast<char>('0' + sf / 10);
    *p++ = static_cast<char>('0' + sf % 10);
    put(marks.sec);
    return p;
}

}  // namespace

char* put_dms(char* p, const core::DmsMarks& marks, double value, bool is_longitude) {
    return dms_text(p, marks, value, is_longitude);
}

char* put_fixed(char* p, double v, int width, int precision) {
    return core::write_fixed(p, v, width, precision, false);
}

void append_dms(std::string& out, const core::DmsMarks& marks, long double value, bool is_longitude) {
    char buf[put_room];
    if (char* end = dms_text(buf, marks, value, is_longitude)) {
        out.append(buf, end);
        return;
    }
    bool negative = value < 0;
    long double m = std::fabs(value);
    long d, mi;
    int cs = 0;
    long double s = 0;
    const bool exact = dms_units(m, d, mi, cs);
    if (!exact) {
        // Huge or not a number (a damaged file): the plain computation.
        d = whole(m);
        long double t = (m - fast_floor(m)) * 60;
        mi = whole(t);
        s = (t - fast_floor(t)) * 60;
        // Seconds that would print as 60.00 (from 59.95 on) carry into the
        // minute. (u is not negative unless the value is damaged: floor is
        // trunc then.)
        long double u = s * 10;
        long double tu = u >= 0 ? fast_floor(u) : std::trunc(u);
        if (u - tu >= 0.5L) tu = u >= 0 ? tu + 1 : std::ceil(u);
        if (tu >= 600) {
            s = 0;
            mi += 1;
            if (mi > 59) {
                mi -= 60;
                d += 1;
            }
        }
    }

    if (!negative) {
        core::put_int(out, d, is_longitude ? 4 : 3);
    } else {
        // The prefix keeps the width of the positive layout.
        if (is_longitude)
            out += d <= 9 ? "  -" : d <= 99 ? " -" : "-";
        else
            out += d <= 9 ? " -" : "-";
        core::put_int(out, d, 0);
    }
    out += marks.deg;
    out += ' ';
    core::put_int(out, mi, 2);
    out += marks.min;
    out += ' ';
    if (exact)
        append_seconds(out, cs);
    else
        append_fixed(out, s, 5, 2);
    out += marks.sec;
}

void append_dd(std::string& out, const core::DmsMarks& marks, long double value, bool is_longitude) {
    append_fixed(out, value, is_longitude ? 11 : 10, 6);
    out += marks.deg;
}

std::string format_dms(const core::DmsMarks& marks, long double value, bool is_longitude) {
    std::string s;
    append_dms(s, marks, value, is_longitude);
    return s;
}

std::string format_dd(const core::DmsMarks& marks, long double value, bool is_longitude) {
    std::string s;
    append_dd(s, marks, value, is_longitude);
    return s;
}

std::string format_latlon(const core::OutputStyle& style, long double value, bool is_longitude) {
    return style.dd_output == 1 ? format_dd(style.dms_marks, value, is_longitude)
                                : format_dms(style.dms_marks, value, is_longitude);
}

int show_position(const core::OutputStyle& style, double lat, double lon) {
    std::string lon_text = format_latlon(style, lon, true);
    std::string lat_text = format_latlon(style, lat, true);
    std::fprintf(style.stream(), "Current Position (WGS84):\nLatitude  %s\nLongitude %s\n", lat_text.c_str(),
                 lon_text.c_str());
    return 0;
}

}  // namespace present
