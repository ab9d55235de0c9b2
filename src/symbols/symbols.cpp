// SPDX-License-Identifier: MIT
#include "symbols/symbols.hpp"

#include <algorithm>
#include <cstddef>

#include "core/text.hpp"

namespace symbols {

// name, number, D103 code, D103 decode flag, OziExplorer code
const SymbolEntry symbol_table[] = {
    {"anchor", 0, 6, 1, 35},
    {"bell", 1, 0, 0, 72},
    {"diamond_grn", 2, 0, 0, 84},
    {"diamond_red", 3, 0, 0, 109},
    {"dive1", 4, 0, 0, 79},
    {"dive2", 5, 0, 0, 80},
    {"dollar", 6, 0, 0, 2},
    {"fish", 7, 4, 1, 23},
    {"fuel", 8, 2, 1, 25},
    {"horn", 9, 0, 0, 88},
    {"house", 10, 1, 1, 46},
    {"knife", 11, 0, 0, 47},
    {"light", 12, 0, 0, 86},
    {"mug", 13, 0, 0, 3},
    {"skull", 14, 9, 1, 112},
    {"square_grn", 15, 0, 0, 85},
    {"square_red", 16, 0, 0, 110},
    {"wbuoy", 17, 0, 0, 114},
    {"wpt_dot", 18, 0, 1, 70},
    {"wreck", 19, 7, 1, 54},
    {"null", 20, 0, 0, -1},
    {"mob", 21, 0, 0, 34},
    {"buoy_ambr", 22, 0, 0, 92},
    {"buoy_blck", 23, 0, 0, 93},
    {"buoy_blue", 24, 0, 0, 94},
    {"buoy_grn", 25, 0, 0, 95},
    {"buoy_grn_red", 26, 0, 0, 96},
    {"buoy_grn_wht", 27, 0, 0, 97},
    {"buoy_orng", 28, 0, 0, 98},
    {"buoy_red", 29, 0, 0, 99},
    {"buoy_red_grn", 30, 0, 0, 100},
    {"buoy_red_wht", 31, 0, 0, 101},
    {"buoy_violet", 32, 0, 0, 102},
    {"buoy_wht", 33, 0, 0, 103},
    {"buoy_wht_grn", 34, 0, 0, 104},
    {"buoy_wht_red", 35, 0, 0, 105},
    {"dot", 36, 0, 0, 115},
    {"rbcn", 37, 0, 0, 108},
    {"boat_ramp", 150, 5, 1, 5},
    {"camp", 151, 11, 1, 8},
    {"restrooms", 152, 0, 0, 48},
    {"showers", 153, 0, 0, 57},
    {"drinking_wtr", 154, 0, 0, 21},
    {"phone", 155, 0, 0, 63},
    {"first_aid", 156, 14, 1, 36},
    {"info", 157, 0, 0, 32},
    {"parking", 158, 0, 0, 42},
    {"park", 159, 0, 0, 41},
    {"picnic", 160, 0, 0, 43},
    {"scenic", 161, 0, 0, 51},
    {"skiing", 162, 0, 0, 58},
    {"swimming", 163, 0, 0, 61},
    {"dam", 164, 0, 0, 19},
    {"controlled", 165, 0, 0, 77},
    {"danger", 166, 0, 0, 134},
    {"restricted", 167, 0, 0, 111},
    {"null_2", 168, 0, 0, -1},
    {"ball", 169, 0, 0, 1},
    {"car", 170, 3, 1, 9},
    {"deer", 171, 13, 1, 31},
    {"shpng_cart", 172, 0, 0, 55},
    {"lodging", 173, 1, 0, 30},
    {"mine", 174, 0, 0, 38},
    {"trail_head", 175, 0, 0, 66},
    {"truck_stop", 176, 0, 0, 67},
    {"user_exit", 177, 0, 0, 81},
    {"flag", 178, 10, 1, 83},
    {"circle_x", 179, 12, 1, 75},
    {"open_24hr", 180, 0, 0, -1},
    {"fhs_facility", 181, 0, 0, 150},
    {"bot_cond", 182, 0, 0, -1},
    {"tide_pred_stn", 183, 0, 0, -1},
    {"anchor_prohib", 184, 0, 0, 155},
    {"beacon", 185, 0, 0, 156},
    {"coast_guard", 186, 0, 0, 157},
    {"reef", 187, 0, 0, 158},
    {"weedbed", 188, 0, 0, 159},
    {"dropoff", 189, 0, 0, 222},
    {"dock", 190, 0, 0, 161},
    {"marina", 191, 0, 0, 162},
    {"bait_tackle", 192, 0, 0, 163},
    {"stump", 193, 0, 0, 164},
    {"is_hwy", 8192, 0, 0, -1},
    {"us_hwy", 8193, 0, 0, -1},
    {"st_hwy", 8194, 0, 0, -1},
    {"mi_mrkr", 8195, 0, 0, 89},
    {"trcbck", 8196, 15, 1, 65},
    {"golf", 8197, 0, 0, 28},
    {"sml_cty", 8198, 0, 0, 15},
    {"med_cty", 8199, 0, 0, 14},
    {"lrg_cty", 8200, 0, 0, 13},
    {"freeway", 8201, 0, 0, -1},
    {"ntl_hwy", 8202, 0, 0, -1},
    {"cap_cty", 8203, 0, 0, 76},
    {"amuse_pk", 8204, 0, 0, 71},
    {"bowling", 8205, 0, 0, 73},
    {"car_rental", 8206, 3, 0, 74},
    {"car_repair", 8207, 3, 0, 10},
    {"fastfood", 8208, 0, 0, 22},
    {"fitness", 8209, 0, 0, 82},
    {"movie", 8210, 0, 0, 90},
    {"museum", 8211, 0, 0, 91},
    {"pharmacy", 8212, 0, 0, 106},
    {"pizza", 8213, 0, 0, 107},
    {"post_ofc", 8214, 0, 0, 44},
    {"rv_park", 8215, 0, 0, 49},
    {"school", 8216, 0, 0, 52},
    {"stadium", 8217, 0, 0, 113},
    {"store", 8218, 0, 0, 78},
    {"zoo", 8219, 13, 0, 116},
    {"gas_plus", 8220, 2, 0, 17},
    {"faces", 8221, 0, 0, 87},
    {"ramp_int", 8222, 0, 0, -1},
    {"st_int", 8223, 0, 0, -1},
    {"weigh_sttn", 8226, 0, 0, 50},
    {"toll_booth", 8227, 0, 0, 64},
    {"elev_pt", 8228, 0, 0, -1},
    {"ex_no_srvc", 8229, 8, 1, -1},
    {"geo_place_mm", 8230, 0, 0, -1},
    {"geo_place_wtr", 8231, 0, 0, -1},
    {"geo_place_lnd", 8232, 0, 0, -1},
    {"bridge", 8233, 0, 0, 6},
    {"building", 8234, 0, 0, 7},
    {"cemetery", 8235, 0, 0, 11},
    {"church", 8236, 0, 0, 12},
    {"civil", 8237, 0, 0, 16},
    {"crossing", 8238, 0, 0, 18},
    {"hist_town", 8239, 0, 0, 26},
    {"levee", 8240, 0, 0, 33},
    {"military", 8241, 0, 0, 37},
    {"oil_field", 8242, 0, 0, 39},
    {"tunnel", 8243, 0, 0, 68},
    {"beach", 8244, 0, 0, 4},
    {"forest", 8245, 0, 0, 24},
    {"summit", 8246, 0, 0, 60},
    {"lrg_ramp_int", 8247, 0, 0, -1},
    {"lrg_ex_no_srvc", 8248, 0, 0, -1},
    {"badge", 8249, 0, 0, 151},
    {"cards", 8250, 0, 0, 221},
    {"snowski", 8251, 0, 0, 152},
    {"iceskate", 8252, 0, 0, 153},
    {"wrecker", 8253, 0, 0, 154},
    {"border", 8254, 0, 0, -1},
    {"geocache", 8255, 0, 0, 117},
    {"geocache_fnd", 8256, 0, 0, 118},
    {"cntct_smiley", 8257, 0, 0, 136},
    {"cntct_ball_cap", 8258, 0, 0, 121},
    {"cntct_big_ears", 8259, 0, 0, 122},
    {"cntct_spike", 8260, 0, 0, 137},
    {"cntct_goatee", 8261, 0, 0, 131},
    {"cntct_afro", 8262, 0, 0, 119},
    {"cntct_dreads", 8263, 0, 0, 127},
    {"cntct_female1", 8264, 0, 0, 128},
    {"cntct_female2", 8265, 0, 0, 129},
    {"cntct_female3", 8266, 0, 0, 130},
    {"cntct_ranger", 8267, 0, 0, 135},
    {"cntct_kung_fu", 8268, 0, 0, 132},
    {"cntct_sumo", 8269, 0, 0, 138},
    {"cntct_pirate", 8270, 0, 0, 134},
    {"cntct_biker", 8271, 0, 0, 123},
    {"cntct_alien", 8272, 0, 0, 120},
    {"cntct_bug", 8273, 0, 0, 124},
    {"cntct_cat", 8274, 0, 0, 125},
    {"cntct_dog", 8275, 0, 0, 126},
    {"cntct_pig", 8276, 0, 0, 133},
    {"hydrant", 8282, 0, 0, 139},
    {"flag_blue", 8284, 0, 0, 141},
    {"flag_green", 8285, 0, 0, 142},
    {"flag_red", 8286, 0, 0, 140},
    {"pin_blue", 8287, 0, 0, 144},
    {"pin_green", 8288, 0, 0, 145},
    {"pin_red", 8289, 0, 0, 143},
    {"block_blue", 8290, 0, 0, 147},
    {"block_green", 8291, 0, 0, 148},
    {"block_red", 8292, 0, 0, 146},
    {"bike_trail", 8293, 0, 0, 149},
    {"circle_red", 8294, 0, 0, 165},
    {"circle_green", 8295, 0, 0, 166},
    {"circle_blue", 8296, 0, 0, 167},
    {"diamond_blue", 8299, 0, 0, 168},
    {"oval_red", 8300, 0, 0, 169},
    {"oval_green", 8301, 0, 0, 170},
    {"oval_blue", 8302, 0, 0, 171},
    {"rect_red", 8303, 0, 0, 172},
    {"rect_green", 8304, 0, 0, 173},
    {"rect_blue", 8305, 0, 0, 174},
    {"square_blue", 8308, 0, 0, 175},
    {"letter_a_red", 8309, 0, 0, -1},
    {"letter_b_red", 8310, 0, 0, -1},
    {"letter_c_red", 8311, 0, 0, -1},
    {"letter_d_red", 8312, 0, 0, -1},
    {"letter_a_green", 8313, 0, 0, -1},
    {"letter_c_green", 8314, 0, 0, -1},
    {"letter_b_green", 8315, 0, 0, -1},
    {"letter_d_green", 8316, 0, 0, -1},
    {"letter_a_blue", 8317, 0, 0, -1},
    {"letter_b_blue", 8318, 0, 0, -1},
    {"letter_c_blue", 8319, 0, 0, -1},
    {"letter_d_blue", 8320, 0, 0, -1},
    {"number_0_red", 8321, 0, 0, -1},
    {"number_1_red", 8322, 0, 0, -1},
    {"number_2_red", 8323, 0, 0, -1},
    {"number_3_red", 8324, 0, 0, -1},
    {"number_4_red", 8325, 0, 0, -1},
    {"number_5_red", 8326, 0, 0, -1},
    {"number_6_red", 8327, 0, 0, -1},
    {"number_7_red", 8328, 0, 0, -1},
    {"number_8_red", 8329, 0, 0, -1},
    {"number_9_red", 8330, 0, 0, -1},
    {"number_0_green", 8331, 0, 0, -1},
    {"number_1_green", 8332, 0, 0, -1},
    {"number_2_green", 8333, 0, 0, -1},
    {"number_3_green", 8334, 0, 0, -1},
    {"number_4_green", 8335, 0, 0, -1},
    {"number_5_green", 8336, 0, 0, -1},
    {"number_6_green", 8337, 0, 0, -1},
    {"number_7_green", 8338, 0, 0, -1},
    {"number_8_green", 8339, 0, 0, -1},
    {"number_9_green", 8340, 0, 0, -1},
    {"number_0_blue", 8341, 0, 0, -1},
    {"number_1_blue", 8342, 0, 0, -1},
    {"number_2_blue", 8343, 0, 0, -1},
    {"number_3_blue", 8344, 0, 0, -1},
    {"number_4_blue", 8345, 0, 0, -1},
    {"number_5_blue", 8346, 0, 0, -1},
    {"number_6_blue", 8347, 0, 0, -1},
    {"number_7_blue", 8348, 0, 0, -1},
    {"number_8_blue", 8349, 0, 0, -1},
    {"number_9_blue", 8350, 0, 0, -1},
    {"triangle_blue", 8351, 0, 0, 218},
    {"triangle_green", 8352, 0, 0, 219},
    {"triangle_red", 8353, 0, 0, 220},
    {"food_asian", 8359, 0, 0, -1},
    {"food_deli", 8360, 0, 0, -1},
    {"food_italian", 8361, 0, 0, -1},
    {"food_seafood", 8362, 0, 0, -1},
    {"food_steak", 8363, 0, 0, -1},
    {"airport", 16384, 0, 0, 0},
    {"int", 16385, 0, 0, -1},
    {"ndb", 16386, 0, 0, -1},
    {"vor", 16387, 0, 0, -1},
    {"heliport", 16388, 0, 0, 29},
    {"private", 16389, 0, 0, 45},
    {"soft_fld", 16390, 0, 0, 59},
    {"tall_tower", 16391, 0, 0, 62},
    {"short_tower", 16392, 0, 0, 56},
    {"glider", 16393, 0, 0, 27},
    {"ultralight", 16394, 0, 0, 69},
    {"parachute", 16395, 0, 0, 40},
    {"vortac", 16396, 0, 0, -1},
    {"vordme", 16397, 0, 0, -1},
    {"faf", 16398, 0, 0, -1},
    {"lom", 16399, 0, 0, -1},
    {"map", 16400, 0, 0, -1},
    {"tacan", 16401, 0, 0, -1},
    {"seaplane", 16402, 0, 0, 53},
    {nullptr, -1, 0, 0, -1},
};

namespace {

// The table lists each number once, in rising order.
const SymbolEntry* by_number(int number) {
    // The range has to end before the closing row: its number, -1, would break the rising order
    // the binary search relies on. A new symbol must therefore go in at its place by number, not
    // at the end.
    const SymbolEntry* end = symbol_table + symbol_count;
    const SymbolEntry* e = std::lower_bound(symbol_table, end, number,
                                            [](const SymbolEntry& a, int n) { return a.number < n; });
    // The search may stop at a larger number: 38 is in a gap of the table and leads to the row of
    // 150, so only an equal number counts as found. The callers choose their own fallback for
    // nullptr.
    return e != end && e->number == number ? e : nullptr;
}

// One colour with its code in each record type. A colour's index in the table is the number the
// functions below take and return, so moving a row changes what a stored index means.
struct ColorRow {
    const char* name;
    // color_from_code and color_code use the ColorRecord value directly as the column, so the enum
    // and these five columns must keep the same order. -1 marks a colour the record type has no
    // code for.
    int code[5];  // D107, D108/D310, D109, D110, D312
    // Red, green and blue from the third-lowest byte down: Red is 0x00FF0000, Blue 0x000000FF.
    // Only the last two rows use the top byte.
    std::uint32_t value;
};

// The first and the last row carry the same codes and differ in name and value. The searches below
// start at index 1, so such a code leads to the last row, "Default", while index 0 is what they
// return for no match.
const ColorRow color_table[color_count] = {
    {"VM_DEFAULT", {0, 255, 31, 31, 255}, 0x00000000},
    {"Black", {-1, 0, 0, 0, 0}, 0x00000000},
    {"Dark_Red", {-1, 1, 1, 1, 1}, 0x00800000},
    {"Dark_Green", {-1, 2, 2, 2, 2}, 0x00008000},
    {"Dark_Yellow", {-1, 3, 3, 3, 3}, 0x00808000},
    {"Dark_Blue", {-1, 4, 4, 4, 4}, 0x00000080},
    {"Dark_Magenta", {-1, 5, 5, 5, 5}, 0x00800080},
    {"Dark_Cyan", {-1, 6, 6, 6, 6}, 0x00008080},
    {"Light_Gray", {-1, 7, 7, 7, 7}, 0x00C0C0C0},
    {"Dark_Gray", {-1, 8, 8, 8, 8}, 0x00808080},
    {"Red", {1, 9, 9, 9, 9}, 0x00FF0000},
    {"Green", {2, 10, 10, 10, 10}, 0x0000FF00},
    {"Yellow", {-1, 11, 11, 11, 11}, 0x00FFFF00},
    {"Blue", {3, 12, 12, 12, 12}, 0x000000FF},
    {"Magenta", {-1, 13, 13, 13, 13}, 0x00FF00FF},
    {"Cyan", {-1, 14, 14, 14, 14}, 0x0000FFFF},
    {"White", {-1, 15, 15, 15, 15}, 0x00FFFFFF},
    {"Transparent", {-1, -1, 16, 16, 16}, 0x20FFFFFF},
    {"Default", {0, 255, 31, 31, 255}, 0xFFFFFFFF},
};

// Every index outside the table, negative ones included, gets row 0, so color_name and color_value
// accept any int.
const ColorRow& row(int index) {
    return (index < 0 || index >= color_count) ? color_table[0] : color_table[index];
}

}  // namespace

// An unknown number gets the name of symbol 18, so the result is never empty, but it does not tell
// an unknown symbol from a real 18.
std::string_view symbol_name(int number) {
    const SymbolEntry* e = by_number(number);
    return e ? e->name : "wpt_dot";
}

// Goes through the rows in order, since they are sorted by number and not by name, and stops at
// the closing row with -1. That row has to be caught by the loop condition: its name is a null
// pointer and must not reach the comparison. Unlike symbol_name, this reports an unknown name, as
// -1.
int symbol_number(std::string_view name) {
    if (name.empty()) return -1;
    for (const SymbolEntry* e = symbol_table; e->number != -1; ++e)
        if (core::equal_nocase(e->name, name)) return e->number;
    return -1;
}

// Two different misses: a number outside the table gives -1, a known symbol without a code gives
// 174. So 38 yields -1, but 16385 ("int") yields 174. That code also belongs to "rect_blue", so
// symbol_from_ozi turns it into 8305 and not back into 16385.
int ozi_symbol_code(int number) {
    const SymbolEntry* e = by_number(number);
    if (!e) return -1;
    return e->ozi_code < 0 ? 174 : e->ozi_code;
}

int symbol_from_ozi(int code) {
    // Rows without a code hold -1. Without this test a code of -1 would match the first of them
    // and return 20, "null".
    if (code < 0) return -1;
    // The codes do not rise with the row, so this is a plain scan, and the first row with the code
    // wins.
    for (const SymbolEntry* e = symbol_table; e->number != -1; ++e)
        if (e->ozi_code == code) return e->number;
    return -1;
}

// A symbol without a code of its own and a number outside the table both give 0, the code that
// symbol_from_d103 reads as 18. Several symbols can share a code: "house" and "lodging" both give
// 1.
int d103_code(int number) {
    const SymbolEntry* e = by_number(number);
    return e ? e->d103_code : 0;
}

// Shared codes need one agreed way back, and the decode flag marks it. Code 3 stands in the rows
// of 170, 8206 and 8207, but only 170 has the flag, so a car rental written as 3 is read as "car".
// Code 0 is in many rows; without the flag it would give 1, "bell", instead of 18. Each code from
// 0 to 15 has exactly one flagged row, and all others give 18. A new row that shares a code must
// leave its flag at 0.
int symbol_from_d103(int code) {
    if (code < 0) return 18;
    for (const SymbolEntry* e = symbol_table; e->number != -1; ++e)
        if (e->d103_decode && e->d103_code == code) return e->number;
    return 18;
}

// Numbers too large for a byte are replaced, not cut: the low byte of 8198 is 6, which would turn
// a small city into "dollar". Whether the table has the number is not checked, so 38 passes
// unchanged.
int d101_byte(int number) { return (number >= 0 && number <= 255) ? number : 18; }

const char* color_name(int index) { return row(index).name; }

int color_from_code(ColorRecord rec, int code) {
    // -1 in a column means "no code". Without this test, a code of -1 in the D107 column would
    // match Black and return 1.
    if (code < 0) return 0;
    // Starts at 1 so that 0 is left to mean "no match". Code 255 in the D108 column therefore
    // gives 18, "Default", and not row 0, which has the same code.
    for (int i = 1; i < color_count; ++i)
        if (color_table[i].code[static_cast<int>(rec)] == code) return i;
    return 0;
}

// An index outside the table is written as row 0. The cast makes 255 out of a missing code: Black
// in the D107 column is -1 and comes out as 255, which color_from_code finds nowhere in that
// column and reads as 0.
std::uint8_t color_code(ColorRecord rec, int index) {
    if (index < 0 || index >= color_count) index = 0;
    return static_cast<std::uint8_t>(color_table[index].code[static_cast<int>(rec)]);
}

// 0 is not a sign of failure here: Black has that value, and so does row 0, which stands in for
// every index outside the table.
std::uint32_t color_value(int index) { return row(index).value; }

// Spreads symbol numbers over rows 1 to 15, Black to Cyan, so White, Transparent and Default never
// come up. Number 20 leaves 5, and row 6 is Dark_Magenta, 0x00800080. Negative numbers are handled
// first, because their remainder is negative or zero: -2 would lead to row -1.
std::uint32_t default_color_value(int number) {
    if (number < 0) return color_table[0].value;
    return color_table[number % 15 + 1].value;
}

// Only an exact match counts, top byte included: 0x00FFFFFF is White, 0x20FFFFFF is Transparent,
// and a shade between two rows gives 0. The value 0 finds Black at index 1, so row 0 turned into
// its value and back becomes 1.
int color_from_value(std::uint32_t value) {
    for (int i = 1; i < color_count; ++i)
        if (color_table[i].value == value) return i;
    return 0;
}

}  // namespace symbols
