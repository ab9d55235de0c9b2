// SPDX-License-Identifier: MIT
// Symbol and colour tables: the program's own symbol numbering and colour
// indexes, and their translations to receiver record codes, native names
// and OziExplorer codes. A leaf: the readers, writers and record codecs all
// use it, and it uses nothing of theirs (only core).
#pragma once

#include <cstdint>
#include <string_view>

namespace symbols {

struct SymbolEntry {
    const char* name;  // as written in native files
    int number;        // kept in Waypoint::symbol, sent in 16-bit symbol fields
    int d103_code;     // code in D103 and D107 records
    int d103_decode;   // 1: a received D103 code decodes to this entry
    int ozi_code;      // OziExplorer symbol code, -1 for none
};

// 256 entries in table order, then a terminator whose number is -1.
extern const SymbolEntry symbol_table[];
inline constexpr int symbol_count = 256;

std::string_view symbol_name(int number);    // "wpt_dot" when unknown
int symbol_number(std::string_view name);    // ignoring case; -1 when unknown
int ozi_symbol_code(int number);             // 174 for an entry without code, -1 unknown
int symbol_from_ozi(int code);               // -1 when unknown
int d103_code(int number);                   // 0 when unknown
int symbol_from_d103(int code);              // 18 when unknown
int d101_byte(int number);                   // the number when 0..255, else 18

// Record types that carry a colour; D310 uses the D108 column.
enum class ColorRecord { D107, D108, D109, D110, D312 };
inline constexpr ColorRecord D310_colors = ColorRecord::D108;

inline constexpr int color_count = 19;
const char* color_name(int index);                     // row 0 for indexes above 18
int color_from_code(ColorRecord rec, int code);        // smallest index 1..18, else 0
std::uint8_t color_code(ColorRecord rec, int index);   // -1 goes out as 255
std::uint32_t color_value(int index);                  // 0x00RRGGBB (+ top byte)
std::uint32_t default_color_value(int number);         // row (number % 15) + 1; -1 gives row 0
int color_from_value(std::uint32_t value);             // smallest index 1..18, else 0

}  // namespace symbols
