// SPDX-License-Identifier: MIT
#include "present/coord_text.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

// Fixes the exact text of coordinates, first with literal examples and then by comparing the put_
// functions, which write into a caller's buffer, with the functions that return or append strings.
// Degrees take three places for latitude and four for longitude, with the minus right before the
// digits. Seconds that round to 60.0 at one decimal carry over: 10.999987 has 59.9532 s and
// becomes 11 degrees, while 10.999986 has 59.9496 s and stays at 59.95.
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
    // rfind gives the last minus, so position 0 means there is a single one and it leads the text.
    EXPECT_EQ(present::format_dms(txt, -1e300L, true).rfind('-'), 0u);
}

// Six decimals, padded so that latitudes take 10 characters and longitudes 11 before the mark.
TEST(CoordText, DdLayouts) {
    core::DmsMarks txt;
    txt.set_text();
    EXPECT_EQ(present::format_dd(txt, 47.5L, false), " 47.500000deg");
    EXPECT_EQ(present::format_dd(txt, -8.25L, true), "  -8.250000deg");
}

}  // namespace

namespace {

// Writers put doubles straight into their buffers; the text must be the
// one of the same value as a long double, to the last digit.
TEST(CoordText, DoublesWrittenDirectlyAsTheLongDoubleTexts) {
    // Picked for the edges: both zeros, seconds about to carry, values on either side of 1000
    // degrees, the smallest double, infinity and NaN.
    std::vector<double> values = {0.0, -0.0, 8.5, -0.5, -123.25, 10.999987, 10.999986, 59.995 / 3600,
                                  -59.995 / 3600, 999.99999, 1000.0, -1000.5, 1e15, 1e300, 5e-324,
                                  std::numeric_limits<double>::infinity(), std::nan("")};
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> degrees(-180.0, 180.0);
    for (int i = 0; i < 200000; ++i) {
        double v = degrees(rng);
        // Near the carry into the next minute and near hundredths of a second.
        if (i % 3 == 0) v = std::floor(v) + (59 + std::round(degrees(rng)) / 3600) / 60;
        // 360000 hundredths of a second make a degree, so this lands 1.3e-9 degrees, about
        // 0.000005 s, above or below a whole hundredth.
        if (i % 5 == 0) v = std::round(v * 360000) / 360000 + (i % 2 ? 1 : -1) * 1.3e-9;
        values.push_back(v);
    }
    for (bool text_marks : {false, true}) {
        core::DmsMarks marks;
        if (text_marks) marks.set_text();
        for (double v : values)
            for (bool lon : {false, true}) {
                char buf[present::put_room];
                char* end = present::put_dms(buf, marks, v, lon);
                const std::string expected = present::format_dms(marks, v, lon);
                // put_dms may return null instead of an end pointer, but just for values it does
                // not handle. The negated comparison lets NaN through along with the huge ones, as
                // NaN < 999.999 is false.
                if (end)
                    ASSERT_EQ(std::string(buf, end), expected) << v;
                else
                    ASSERT_TRUE(!(std::fabs(v) < 999.999)) << v << ": only huge values are left to append_dms";
            }
    }
    for (double v : values)
        for (int precision = 0; precision <= 8; ++precision) {
            char buf[present::put_room];
            std::string expected;
            present::append_fixed(expected, v, 11, precision);
            // The text runs from buf to the returned end, so its length does not depend on a
            // terminator.
            ASSERT_EQ(std::string(buf, present::put_fixed(buf, v, 11, precision)), expected) << v << " " << precision;
        }
    // Grid kilometres stay long doubles.
    for (double v : values)
        for (long double km : {static_cast<long double>(v) / 1000, static_cast<long double>(v) * 36000}) {
            char buf[present::put_room];
            std::string expected;
            present::append_fixed(expected, km, 0, 3);
            // Null is accepted from 9e18 upwards, a little below 2^63, and for NaN. The factor
            // 36000 reaches that range: 1e15 becomes 3.6e19.
            char* end = present::put_long_fixed(buf, km, 0, 3);
            if (end)
                ASSERT_EQ(std::string(buf, end), expected) << v;
            else
                ASSERT_TRUE(!(std::fabs(km) < 9e18L)) << v;
        }
}

}  // namespace
