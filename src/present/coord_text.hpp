// SPDX-License-Identifier: MIT
// Latitude/longitude as text (DMS or DD) and the WGS 84 position display.
#pragma once

#include <string>

#include "core/settings.hpp"

namespace present {

// Appending forms for writers that build whole lines.
void append_dms(std::string& out, const core::DmsMarks& marks, long double value, bool is_longitude);
void append_dd(std::string& out, const core::DmsMarks& marks, long double value, bool is_longitude);

// printf's "%W.PLf" (width, precision up to 8) with the same digits, fast.
void append_fixed(std::string& out, long double v, int width, int precision);

// The texts of a double written at `p`, which has room for put_room bytes,
// for writers that fill their buffer directly. put_dms gives nullptr
// (nothing written) for what only append_dms takes: 1000 degrees and more,
// values that are not finite, degree marks longer than 48 bytes in all.
// put_fixed takes every value; width up to 16.
inline constexpr int put_room = 400;
char* put_dms(char* p, const core::DmsMarks& marks, double value, bool is_longitude);
char* put_fixed(char* p, double v, int width, int precision);
// append_fixed's text of a long double below 2^63 at `p` (room put_room);
// nullptr (nothing written) for a larger or non-finite one.
char* put_long_fixed(char* p, long double v, int width, int precision);

std::string format_dms(const core::DmsMarks& marks, long double value, bool is_longitude);
std::string format_dd(const core::DmsMarks& marks, long double value, bool is_longitude);

// DMS or DD as the style says.
std::string format_latlon(const core::OutputStyle& style, long double value, bool is_longitude);

// Three lines "Current Position (WGS84):" ... to style.stream().
int show_position(const core::OutputStyle& style, double lat, double lon);

}  // namespace present
