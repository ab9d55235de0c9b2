// SPDX-License-Identifier: MIT
// OziExplorer files and a receiver: downloads written with -o, and uploads
// of OziExplorer files, against the receiver simulator.
#include <gtest/gtest.h>

#include "process.hpp"
#include "simulators.hpp"
#include "transfer_golden.hpp"

namespace {

using testsupport::run_velmor_in;
using testsupport::RxSim;
using testsupport::TempDir;

TEST(OziReceiver, DownloadToOziExplorerAndUploadBack) {
    TempDir dir;
    testsupport::copy_source_databases(dir);
    RxSim sim(dir, "transfer_d108.prof");
    auto r = run_velmor_in(dir, {"-w", "-o", "-f", "trip"});
    ASSERT_EQ(r.status, 0) << r.err;
    // Receiver data: no proximity in the file; 1234.56 m are 4050 feet.
    EXPECT_EQ(dir.read("trip.wpt"),
              "OziExplorer Waypoint File Version 1.1\nWGS 84\nReserved 2\ngarmin\n"
              "1,HOME,  47.500001,   8.249997,             , 46, 1, 4,         0,     65535,START POINT, 0, 0,    0,"
              "   1351, 6, 0,17,0,10.0,2,,,\n"
              "2,PEAK, -33.849998, 151.200001,             , 60, 1, 4,         0,     65535,, 0, 2,    0,   4050, 6,"
              " 0,17,0,10.0,2,,,\n");

    // The OziExplorer file goes back into the receiver: two waypoint
    // packets with the names (hex) of the download.
    auto up = run_velmor_in(dir, {"-u", "-w", "-f", "trip.wpt"});
    ASSERT_EQ(up.status, 0) << up.err;
    EXPECT_EQ(up.err, "");
    std::string sent = transfertest::transfers_of_record(sim.received());
    EXPECT_EQ(sent.substr(0, 8), "27 0200\n") << sent;
    EXPECT_NE(sent.find("484f4d4500535441525420504f494e54"), std::string::npos) << sent;  // HOME, START POINT
    EXPECT_NE(sent.find("5045414b00"), std::string::npos) << sent;                        // PEAK
}

}  // namespace
