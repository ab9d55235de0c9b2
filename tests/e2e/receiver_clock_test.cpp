// SPDX-License-Identifier: MIT
// The receiver's clock and identity as velmor shows them: the clock is UTC
// on the wire and on the screen, whatever the local time zone says (these
// run under UTC and Europe/Zurich).
#include <gtest/gtest.h>


#include "simulators.hpp"

namespace {

using testsupport::legend_out;
using testsupport::run_velmor_in;
using testsupport::RxSim;
using testsupport::TempDir;

TEST(Receiver, IdentityClockAndPosition) {
    TempDir dir;
    RxSim sim(dir, "etrex_legend.prof");
    auto r = run_velmor_in(dir, {"-l"});
    EXPECT_EQ(dir.read("logfile.txt").find("<- EOF"), std::string::npos) << "no time-out on the way";
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, legend_out);
    EXPECT_EQ(r.err, "");
    // Product request, time and position commands, and an ACK for each of
    // the four packets the unit sent.
    EXPECT_EQ(sim.received(), "254 00\n6 ff00\n6 fd00\n10 0500\n6 0e00\n10 0200\n6 1100\n");
}

TEST(Receiver, ExtendedProductDataAndUndocumentedDataTypes) {
    TempDir dir;
    RxSim sim(dir, "gpsmap_ext.prof");
    auto r = run_velmor_in(dir, {"-n"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out,
              "Device ID:     GPSmap 60CSx Software Version 2.50\n"
              "Device Info 1: Basemap Europe\n"
              "Device Info 2: Unlock code 1234\n"
              "Device Time:   01:30:00-2026/03/29\n\n"
              "Current Position (WGS84):\n"
              "Latitude   -33\xF8 51'  0.00\"\n"
              "Longitude  151\xF8 12'  0.00\"\n");
    EXPECT_EQ(r.err, "");
}

}  // namespace
