// SPDX-License-Identifier: MIT
#include "present/position_display.hpp"

#include <gtest/gtest.h>

#include "capture.hpp"

namespace {

// The display of `show` written to a memory stream.
template <typename F>
std::string shown(core::OutputStyle style, F show) {
    // The style arrives by value, so redirecting its output touches only this copy, and callers
    // can change one option and show again.
    testsupport::Capture m;
    style.out = m.f;
    show(style);
    return m.text();
}

// The angles are radians: 0.5 is 28.64789 degrees, so 0.64789 * 60 gives 38 min and the remaining
// 0.87339 * 60 gives 52.40 sec. The negative longitude carries its sign on the degrees alone.
TEST(PositionDisplay, DatumInDmsAndDd) {
    terrakit::Lbh p;
    p.B = 0.5;
    p.L = -0.25;
    core::OutputStyle style;
    style.dms_marks.set_text();
    EXPECT_EQ(shown(style, [&](auto& s) { present::show_position_datum(s, p, "CH1903"); }),
              "Current Position (CH1903):\nLatitude    28deg 38min 52.40sec\nLongitude  -14deg 19min 26.20sec\n");
    style.dd_output = 1;
    EXPECT_EQ(shown(style, [&](auto& s) { present::show_position_datum(s, p, "CH1903"); }),
              "Current Position (CH1903):\nLatitude    28.647890deg\nLongitude  -14.323945deg\n");
}

TEST(PositionDisplay, GridWithAndWithoutZone) {
    terrakit::Neh n;
    n.grid = "UTM";
    n.zone = "32T";
    // Shown divided by 1000 with three decimals: 5234567.8 becomes +5234.568.
    n.N = 5234567.8L;
    n.E = 512345.4L;
    core::Reporter rep;
    core::OutputStyle style;
    EXPECT_EQ(shown(style, [&](auto& s) { present::show_position_grid(rep, s, &n, "WGS84"); }),
              "Current Position (WGS84) in UTM:\n"
              "N:             +5234.568\n"
              "E:       32T    +512.345\n");
    n.grid = "LV03";
    // An empty zone leaves its column blank, so the numbers still end at the same column.
    n.zone.clear();
    n.N = -91670;
    EXPECT_EQ(shown(style, [&](auto& s) { present::show_position_grid(rep, s, &n, "CH1903"); }),
              "Current Position (CH1903) in LV03:\n"
              "N:               -91.670\n"
              "E:              +512.345\n");
    // A null position must end the run, not print an empty display.
    EXPECT_THROW(shown(style, [&](auto& s) { present::show_position_grid(rep, s, nullptr, "X"); }),
                 core::FatalExit);
}

}  // namespace
