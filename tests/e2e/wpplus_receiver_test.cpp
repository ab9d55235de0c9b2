// SPDX-License-Identifier: MIT
// A download written as a WP+ file, against the receiver simulator.
#include <gtest/gtest.h>

#include "process.hpp"
#include "simulators.hpp"

namespace {

using testsupport::run_velmor_in;
using testsupport::RxSim;
using testsupport::TempDir;

TEST(WpplusReceiver, DownloadToWpplus) {
    TempDir dir;
    testsupport::copy_source_databases(dir);
    RxSim sim(dir, "transfer_d108.prof");
    auto r = run_velmor_in(dir, {"-r", "-w", "-t", "-y", "-f", "trip.wpp"});
    ASSERT_EQ(r.status, 0) << r.err;
    // Receiver records in the order routes, waypoints, tracks; the track's
    // second segment keeps its flag; times in local time (UTC here).
    EXPECT_EQ(dir.read("trip.wpp"),
              "DATUM,WGS84,WGS84,0,0,0,0,0\n"
              "RN,0,TOUR\n"
              "RP,D,HOME  , 47.50000, 8.25000,00/00/0000,00:00:00,START POINT\n"
              "RP,D,BRIDGE, 47.00000,-8.00000,00/00/0000,00:00:00,ON THE WAY\n"
              "RP,D,PEAK  ,-33.85000, 151.20000,00/00/0000,00:00:00,\n"
              "WP,D,HOME  , 47.50000, 8.25000,00/00/0000,00:00:00,START POINT\n"
              "WP,D,PEAK  ,-33.85000, 151.20000,00/00/0000,00:00:00,\n"
              "TP,D, 46.50000, 7.25000,11/30/2026,08:00:00,1\n"
              "TP,D, 46.50100, 7.25120,11/30/2026,08:01:00,0\n"
              "TP,D, 46.52000, 7.30000,11/30/2026,09:15:30,1\n"
              "TP,D, 46.52110, 7.30120,11/30/2026,09:16:30,0\n");

    // In UTM: each point in the zone of its longitude, with its band.
    r = run_velmor_in(dir, {"-w", "-y", "-g", "UTM"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("\nWP,UTM,HOME  ,32T, 5261"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\nWP,UTM,PEAK  ,56H, 62"), std::string::npos) << r.out;
}

}  // namespace
