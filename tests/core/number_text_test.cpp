// SPDX-License-Identifier: MIT
// The writers' printf conversions against printf itself: the integer form
// of put_fixed must round the exact binary value as printf does, ties to
// even, and show the sign of a negative value that rounds to zero.
#include "core/number_text.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <random>
#include <string>

namespace {

std::string printf_fixed(double v, int width, int prec) {
    char buf[512];
    std::snprintf(buf, sizeof buf, "% *.*f", width, prec, v);
    return buf;
}

// put_fixed's text; write_fixed must write the same, and without the
// space flag what printf writes without it.
std::string put_fixed(double v, int width, int prec) {
    std::string s = "x";  // appended to, not replaced
    core::put_fixed(s, v, width, prec);
    char buf[core::max_fixed + 64];
    EXPECT_EQ(std::string(buf, core::write_fixed(buf, v, width, prec)), s.substr(1));
    char plain[512];
    std::snprintf(plain, sizeof plain, "%*.*f", width, prec, v);
    EXPECT_EQ(std::string(buf, core::write_fixed(buf, v, width, prec, false)), plain);
    return s.substr(1);
}

TEST(PutFixed, EdgeValuesAsPrintf) {
    const double inf = std::numeric_limits<double>::infinity();
    const double values[] = {
        0.0, -0.0, 1e-300, -1e-300, std::numeric_limits<double>::denorm_min(), -4e-7, -5e-7, 5e-7, 4.9999999e-7,
        0.5, 1.5, 2.5, -2.5, 0.125, 0.375, -0.625, 0.0625,  // exact ties at some precision
        1.0000005, 46.0000005, 179.9999995, -179.9999995, 89.99999950000001, 0.05, 0.15, 0.25, 0.35,
        9.5, 99.95, 999999.5, 4503599627370495.5, 4503599627370496.0, 9007199254740993.0, 9.2233720368547758e18,
        9.2233720368547758e9, 9.2233720368547e9, 1e20, -1e20, 1.7976931348623157e308, inf, -inf,
        std::numeric_limits<double>::quiet_NaN(), 2.0 / 3, -2.0 / 3, 1234.5678, -777.1, 1e-9, 5e-10, 1.5e-9};
    for (double v : values)
        for (int prec = 0; prec <= 12; ++prec)
            for (int width : {0, 7, 11, 30}) {
                SCOPED_TRACE(printf_fixed(v, 0, 17) + " prec " + std::to_string(prec));
                EXPECT_EQ(put_fixed(v, width, prec), printf_fixed(v, width, prec));
            }
}

// Random doubles of every exponent where the integer form applies and a
// little beyond, and values on the half-units of the output's last digit,
// where a rounding of v * 10^prec in double would go wrong.
TEST(PutFixed, SweepAsPrintf) {
    std::mt19937_64 rng(16);
    int differing = 0;
    for (int i = 0; i < 400000 && differing < 10; ++i) {
        const int prec = i % 10;
        double v;
        if (i % 2 == 0) {
            const std::uint64_t exponent = 1023 - 60 + rng() % 130;  // 2^-60 .. 2^70
            v = std::bit_cast<double>((rng() & ((std::uint64_t{1} << 52) - 1)) | exponent << 52 | (rng() & 1) << 63);
        } else {
            const double unit = std::pow(10.0, -prec);
            v = (static_cast<double>(rng() % 400000000) - 200000000 + 0.5) * unit;
            v = std::nextafter(v, i % 3 == 0 ? -1e300 : i % 3 == 1 ? 1e300 : v);
        }
        const std::string got = put_fixed(v, 11, prec), want = printf_fixed(v, 11, prec);
        if (got != want) {
            ++differing;
            ADD_FAILURE() << printf_fixed(v, 0, 20) << " prec " << prec << ": " << got << " instead of " << want;
        }
    }
}

}  // namespace
