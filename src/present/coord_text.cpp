#include "present/coord_text.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace present {

namespace {

// Right-aligns the decimal text of `v` in `width` characters.
void append_int(std::string& out, long v, int width) {
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    int n = static_cast<int>(r.ptr - buf);
    if (n < width) out.append(static_cast<std::size_t>(width - n), ' ');
    out.append(buf, r.ptr);
}

// printf's "%W.PLf", through to_chars (same correctly rounded digits, much
// faster than the stdio path for long double).
void append_fixed(std::string& out, long double v, int width, int precision) {
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, precision);
    int n = static_cast<int>(r.ptr - buf);
    if (n < width) out.append(static_cast<std::size_t>(width - n), ' ');
    out.append(buf, r.ptr);
}

// floor(v) as an integer. A value that is not a finite number of degrees
// (a damaged file can carry one) must not reach a float-to-integer cast,
// which is undefined out of range.
long whole(long double v) {
    if (!(v >= 0)) return 0;
    if (v >= 1e15L) return 1000000000000000L;
    return static_cast<long>(std::floor(v));
}

}  // namespace

void append_dms(std::string& out, const core::DmsMarks& marks, long double value, bool is_longitude) {
    bool negative = value < 0;
    long double m = std::fabs(value);
    long d = whole(m);
    long double t = (m - std::floor(m)) * 60;
    long mi = whole(t);
    long double s = (t - std::floor(t)) * 60;

    // Seconds that would print as 60.00 (from 59.95 on) carry into the minute.
    long double u = s * 10;
    if (u - std::trunc(u) >= 0.5L) u = std::ceil(u);
    if (std::trunc(u) >= 600) {
        s = 0;
        mi += 1;
        if (mi > 59) {
            mi -= 60;
            d += 1;
        }
    }

    if (!negative) {
        append_int(out, d, is_longitude ? 4 : 3);
    } else {
        // The prefix keeps the width of the positive layout.
        if (is_longitude)
            out += d <= 9 ? "  -" : d <= 99 ? " -" : "-";
        else
            out += d <= 9 ? " -" : "-";
        append_int(out, d, 0);
    }
    out += marks.deg;
    out += ' ';
    append_int(out, mi, 2);
    out += marks.min;
    out += ' ';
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
