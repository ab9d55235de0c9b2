// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>

#include "present/coord_text.hpp"

namespace {

// Checks the number formatting against slower reference versions: append_fixed against printf, and
// format_dms against a layout built from floor and printf. Both sides get the same long double and
// must agree to the last character, on chosen edge values and on random ones from fixed seeds.
// Here the first snprintf call measures the text and the second writes it, with one more byte for
// the terminator.
std::string printf_fixed(long double v, int width, int precision) {
    std::string s(static_cast<std::size_t>(std::snprintf(nullptr, 0, "%*.*Lf", width, precision, v)), '\0');
    std::snprintf(s.data(), s.size() + 1, "%*.*Lf", width, precision, v);
    return s;
}

std::string fast_fixed(long double v, int width, int precision) {
    std::string s;
    present::append_fixed(s, v, width, precision);
    return s;
}

// The fast path must give printf's digits, ties and all.
TEST(FixedText, SameDigitsAsPrintf) {
    // 0.125 and 0.375 are exact in binary and so true ties at two digits, as 0.5, 1.5 and 2.5 are
    // at none; 0.005 and 59.995 merely lie close to one.
    const long double edge[] = {0.0L,   -0.0L,   0.125L,  0.375L,  2.5L,    -2.5L,  0.005L,  59.995L, 1e-30L,
                                -1e-30L, 0.5L,    1.5L,    9.9995L, 1e18L,   -1e18L, 1e300L,  INFINITY, -INFINITY,
                                NAN,     123.45L, 5262.1394567L};
    for (long double v : edge)
        for (int p = 0; p <= 8; ++p)
            EXPECT_EQ(fast_fixed(v, 5, p), printf_fixed(v, 5, p)) << static_cast<double>(v) << " p=" << p;

    std::mt19937_64 rng(42);
    std::uniform_real_distribution<double> coord(-200.0, 200.0);
    for (int i = 0; i < 200000; ++i) {
        long double v = coord(rng);
        if (i % 3 == 0) v = (v - std::floor(v)) * 60;  // seconds as the DMS text makes them
        if (i % 5 == 0) v = std::round(v * 100) / 100 + 0.005L;  // near a tie
        int p = i % 9;
        ASSERT_EQ(fast_fixed(v, 0, p), printf_fixed(v, 0, p)) << static_cast<double>(v) << " p=" << p;
    }
}

// The DMS layout computed the plain way: libm floor and printf.
std::string reference_dms(const core::DmsMarks& marks, long double value, bool lon) {
    // False for -0.0 and for NaN, so neither gets a minus here.
    bool negative = value < 0;
    long double m = std::fabs(value);
    long d = static_cast<long>(std::floor(m));
    long double t = (m - std::floor(m)) * 60;
    long mi = static_cast<long>(std::floor(t));
    long double s = (t - std::floor(t)) * 60;
    // The carry is decided in tenths of a second although two decimals are printed: 59.9532 s is
    // 599.532 tenths, rounds up to 600 and carries, while 59.9496 s stays.
    long double u = s * 10;
    if (u - std::trunc(u) >= 0.5L) u = std::ceil(u);
    if (std::trunc(u) >= 600) {
        s = 0;
        if (++mi > 59) {
            mi -= 60;
            ++d;
        }
    }
    char buf[128];
    // printf pads the positive degrees. For negative ones the blanks are chosen by hand from d
    // after the carry, so that the minus touches the digits: longitude -8 gets two blanks, -10
    // one, -100 none.
    if (!negative)
        std::snprintf(buf, sizeof buf, lon ? "%4ld%s %2ld%s %5.*Lf%s" : "%3ld%s %2ld%s %5.*Lf%s", d, marks.deg.c_str(), mi,
                      marks.min.c_str(), 2, s, marks.sec.c_str());
    else
        std::snprintf(buf, sizeof buf, "%s%ld%s %2ld%s %5.*Lf%s",
                      lon ? (d <= 9 ? "  -" : d <= 99 ? " -" : "-") : (d <= 9 ? " -" : "-"), d, marks.deg.c_str(), mi,
                      marks.min.c_str(), 2, s, marks.sec.c_str());
    return buf;
}

TEST(FixedText, DmsSameAsThePlainComputation) {
    core::DmsMarks marks;
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> coord(-180.0, 180.0);
    for (int i = 0; i < 200000; ++i) {
        long double v = coord(rng);
        if (i % 4 == 0) v = std::round(v * 36000) / 36000 - 1e-9L * (i % 7);  // near a carry
        // Multiples of 1/1024 degree are exact in binary and hit true ties: 8/1024 of a degree is
        // 28.125 s, halfway between 28.12 and 28.13.
        if (i % 4 == 1) v = std::round(v * 1024) / 1024;                       // halves of hundredths
        // Lands 5e-9 s below, on or above a whole hundredth, depending on i % 3.
        if (i % 8 == 3) v = std::round(v * 360000) / 360000 + 5e-9L / 3600 * (i % 3 - 1);  // at a hundredth
        bool lon = i % 2;
        ASSERT_EQ(present::format_dms(marks, v, lon), reference_dms(marks, v, lon)) << static_cast<double>(v);
    }
}

}  // namespace
