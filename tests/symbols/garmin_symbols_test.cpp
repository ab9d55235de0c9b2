// SPDX-License-Identifier: MIT
// The Garmin symbol names in the code against the published fact table (tests/data/tables), line by
// line, and the lookups over them.
#include "symbols/garmin_symbols.hpp"

#include <gtest/gtest.h>

#include <sstream>

#include "process.hpp"
#include "data_files.hpp"

namespace {

// Holds the symbol names in the code against the published table, then checks the lookups built on
// them. The first test walks file and array in step, so order counts as well as content. The
// second goes through the array and expects each name to lead to its number, but a number to lead
// only to its primary name.
TEST(GarminSymbolNames, MatchThePublishedTableLineByLine) {
    std::istringstream tsv(testsupport::read_file(testsupport::data_dir() + "/tables/garmin-symbol-names.tsv"));
    std::string line;
    int row = 0;
    while (std::getline(tsv, line)) {
        if (line.empty() || line[0] == '#') continue;
        // ASSERT rather than EXPECT: it ends the test before the next line reads past the array.
        ASSERT_LT(row, symbols::garmin_symbol_name_count) << "the code lacks: " << line;
        const symbols::GarminSymbolName& s = symbols::garmin_symbol_names[row++];
        // Rebuilds the file's form, for example "10<tab>Residence<tab>primary".
        std::string code = std::to_string(s.number) + "\t" + s.name + "\t" + (s.primary ? "primary" : "alias");
        EXPECT_EQ(code, line) << "row " << row;
    }
    // The loop notices only rows missing from the code; surplus ones show up here.
    EXPECT_EQ(row, symbols::garmin_symbol_name_count) << "the code has rows the table lacks";
}

TEST(GarminSymbolNames, PrimaryNamesAreWrittenAndEveryNameIsRead) {
    for (int i = 0; i < symbols::garmin_symbol_name_count; ++i) {
        const symbols::GarminSymbolName& s = symbols::garmin_symbol_names[i];
        EXPECT_EQ(symbols::symbol_from_garmin_name(s.name), s.number) << s.name;
        std::string upper = s.name;
        // toupper is undefined for negative values, hence the detour over unsigned char.
        for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        EXPECT_EQ(symbols::symbol_from_garmin_name(upper), s.number) << upper;
        if (s.primary) {
            EXPECT_EQ(symbols::garmin_symbol_name(s.number), s.name);
        }
    }
    EXPECT_EQ(symbols::garmin_symbol_name(10), "Residence");  // not its alias "House"
    EXPECT_EQ(symbols::garmin_symbol_name(191), "");
    // One letter short: a mere prefix must not match.
    EXPECT_EQ(symbols::symbol_from_garmin_name("Residenc"), -1);
    EXPECT_EQ(symbols::symbol_from_garmin_name(""), -1);
}

}  // namespace
