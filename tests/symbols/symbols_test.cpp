// SPDX-License-Identifier: MIT
#include "symbols/symbols.hpp"

#include <gtest/gtest.h>

using namespace symbols;

namespace {

// Pins down the symbol table and the conversions between symbol numbers, names and the codes of
// the Ozi, D101, D103 and colour formats. The table ends with an entry numbered -1, which
// symbol_count leaves out and loops here use as their stop. Many checks concern input without a
// match, where each lookup has its own fallback.
TEST(Symbols, TableShape) {
    int n = 0;
    while (symbol_table[n].number != -1) ++n;
    EXPECT_EQ(n, symbol_count);
    EXPECT_STREQ(symbol_table[255].name, "seaplane");
    EXPECT_EQ(symbol_table[255].number, 16402);
    // Every entry is found by its number and by its name.
    for (int i = 0; i < symbol_count; ++i) {
        EXPECT_EQ(symbol_name(symbol_table[i].number), symbol_table[i].name) << i;
        EXPECT_EQ(symbol_number(symbol_table[i].name), symbol_table[i].number) << i;
    }
}

TEST(Symbols, Lookups) {
    // Symbol 18 is also what unknown and negative numbers are shown as.
    EXPECT_EQ(symbol_name(18), "wpt_dot");
    EXPECT_EQ(symbol_name(9000), "wpt_dot");
    EXPECT_EQ(symbol_name(-3), "wpt_dot");
    EXPECT_EQ(symbol_number("Anchor"), 0);
    EXPECT_EQ(symbol_number("ANCHOR"), 0);
    // Unknown names give -1 because 0 is a real symbol, the anchor.
    EXPECT_EQ(symbol_number(""), -1);
    EXPECT_EQ(symbol_number("nosuch"), -1);
    EXPECT_EQ(ozi_symbol_code(9000), -1);
    EXPECT_EQ(ozi_symbol_code(16385), 174);
    EXPECT_EQ(symbol_from_ozi(70), 18);
    EXPECT_EQ(symbol_from_ozi(134), symbol_number("danger"));
    EXPECT_EQ(d103_code(9000), 0);
    EXPECT_EQ(symbol_from_d103(99), 18);
    EXPECT_EQ(symbol_from_d103(-1), 18);
    // 8200 does not fit in a byte and falls back to 18, while 150 passes unchanged.
    EXPECT_EQ(d101_byte(8200), 18);
    EXPECT_EQ(d101_byte(150), 150);
}

TEST(Symbols, D103Codes) {
    // Codes 0 to 15 as receivers show them.
    const char* const decoded[16] = {"wpt_dot", "house",      "fuel", "car",   "fish", "boat_ramp",
                                     "anchor",  "wreck",      "ex_no_srvc", "skull", "flag", "camp",
                                     "circle_x", "deer",      "first_aid", "trcbck"};
    // The position in decoded is the code: 6 must read as "anchor", and "anchor" must be written
    // as 6.
    for (int code = 0; code < 16; ++code) {
        EXPECT_EQ(symbol_name(symbol_from_d103(code)), decoded[code]) << code;
        EXPECT_EQ(d103_code(symbol_number(decoded[code])), code) << code;
    }
    // Symbols without a D103 code of their own go out as 0; a few share one.
    int buoys = 0;
    for (const SymbolEntry* e = symbol_table; e->number != -1; ++e) {
        std::string_view name = e->name;
        if (name.substr(0, 5) == "buoy_" || name == "dive1" || name == "dive2") {
            EXPECT_EQ(d103_code(e->number), 0) << name;
            ++buoys;
        }
    }
    // The count keeps the loop honest: if the names changed and the filter matched nothing, its
    // checks would pass unseen.
    EXPECT_EQ(buoys, 16);
    // Shared codes do not survive a round trip: lodging goes out as 1, which reads back as house.
    // In the same way car_repair becomes car and zoo becomes deer.
    EXPECT_EQ(d103_code(symbol_number("lodging")), 1);
    EXPECT_EQ(d103_code(symbol_number("car_repair")), 3);
    EXPECT_EQ(d103_code(symbol_number("zoo")), 13);
}

// Colours 0 and 18 are both written as 0x1F, which reads back as 18, so 0 is not preserved. The
// other D109 codes checked lie one below the colour: 0 reads as 1, 16 as 17, and 17 is past the
// end and gives 0.
TEST(Colors, DefaultColourCodes) {
    for (ColorRecord rec : {ColorRecord::D109, ColorRecord::D110}) {
        EXPECT_EQ(color_code(rec, 0), 0x1F);
        EXPECT_EQ(color_code(rec, 18), 0x1F);
        EXPECT_EQ(color_from_code(rec, 0x1F), 18);
        EXPECT_EQ(color_from_code(rec, 0), 1);  // Black
    }
    EXPECT_EQ(color_from_code(ColorRecord::D109, 17), 0);
    // The default differs by record: 255 in D108, 0 in D107.
    EXPECT_EQ(color_code(ColorRecord::D108, 0), 255);
    EXPECT_EQ(color_code(ColorRecord::D107, 18), 0);
}

TEST(Colors, Lookups) {
    EXPECT_EQ(color_from_code(ColorRecord::D108, 255), 18);
    // In D108 colour 17 shares the code 255, which reads back as 18.
    EXPECT_EQ(color_code(ColorRecord::D108, 17), 255);
    EXPECT_EQ(color_from_code(ColorRecord::D109, 16), 17);
    EXPECT_EQ(color_from_code(ColorRecord::D108, -2), 0);
    EXPECT_EQ(default_color_value(0), color_value(1));
    EXPECT_EQ(default_color_value(15), color_value(1));
    EXPECT_EQ(default_color_value(2), 0x00008000u);
    EXPECT_EQ(default_color_value(-1), color_value(0));
    EXPECT_EQ(color_from_value(0x00FF0000u), 10);
    // An index beyond the table takes the value of entry 0.
    EXPECT_EQ(color_value(99), color_value(0));
}

}  // namespace
