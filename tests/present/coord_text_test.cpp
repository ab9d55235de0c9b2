#include "present/coord_text.hpp"

#include <gtest/gtest.h>

namespace {

TEST(CoordText, DmsLayouts) {
    core::DmsMarks sym;
    core::DmsMarks txt;
    txt.set_text();
    struct Case {
        long double v;
        bool lon;
        const core::DmsMarks* marks;
        const char* text;
    } cases[] = {
        {8.5L, false, &sym, "  8\xF8 30'  0.00\""},
        {-0.5L, true, &txt, "  -0deg 30min  0.00sec"},
        {-123.25L, true, &txt, "-123deg 15min  0.00sec"},
        {-12.5L, true, &txt, " -12deg 30min  0.00sec"},
        {-5.5L, false, &txt, " -5deg 30min  0.00sec"},
        {-45.5L, false, &txt, "-45deg 30min  0.00sec"},
        {10.999987L, false, &txt, " 11deg  0min  0.00sec"},
        {10.999986L, false, &txt, " 10deg 59min 59.95sec"},
        {7.25L, true, &txt, "   7deg 15min  0.00sec"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(present::format_dms(*c.marks, c.v, c.lon), c.text) << static_cast<double>(c.v);
}

TEST(CoordText, HugeValuesKeepTheirSign) {
    // A value beyond the integer range (from a damaged file) used to wrap
    // to a negative degree count.
    core::DmsMarks txt;
    txt.set_text();
    EXPECT_EQ(present::format_dms(txt, 1e300L, true).find('-'), std::string::npos);
    EXPECT_EQ(present::format_dms(txt, -1e300L, true).rfind('-'), 0u);
}

TEST(CoordText, DdLayouts) {
    core::DmsMarks txt;
    txt.set_text();
    EXPECT_EQ(present::format_dd(txt, 47.5L, false), " 47.500000deg");
    EXPECT_EQ(present::format_dd(txt, -8.25L, true), "  -8.250000deg");
}

}  // namespace
