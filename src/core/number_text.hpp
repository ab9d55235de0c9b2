// printf's integer and fixed-point conversions as the writers use them,
// appended to a line: to_chars gives the same digits without parsing a
// format for every field of a million points.
#pragma once

#include <charconv>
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

// printf's "% <width>.<prec>f": a space in place of the sign of a value that
// is not negative, right-aligned in `width`.
inline void put_fixed(std::string& out, double v, int width, int prec) {
    char buf[400];  // the longest double in fixed notation fits
    char* start = buf + 1;
    char* end = std::to_chars(start, buf + sizeof buf, v, std::chars_format::fixed, prec).ptr;
    if (*start != '-') *--start = ' ';
    if (end - start < width) out.append(static_cast<std::size_t>(width - (end - start)), ' ');
    out.append(start, end);
}

}  // namespace core
