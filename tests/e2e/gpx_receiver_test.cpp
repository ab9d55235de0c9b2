// SPDX-License-Identifier: MIT
// A download written as GPX and uploaded back, against the receiver
// simulator: every record family, and positions that come back to the
// semicircle.
#include <gtest/gtest.h>

#include "../formats/gpx/gpx_test_support.hpp"
#include "process.hpp"
#include "simulators.hpp"

namespace {

using testsupport::run_velmor_in;
using testsupport::RxSim;
using testsupport::TempDir;

TEST(GpxReceiver, DownloadToGpxAndUploadBack) {
    TempDir dir;
    testsupport::copy_source_databases(dir);
    std::string gpx;
    {
        RxSim sim(dir, "transfer_d110.prof");
        auto r = run_velmor_in(dir, {"-r", "-w", "-t", "-e", "-f", "trip"});
        ASSERT_EQ(r.status, 0) << r.err;
        gpx = dir.read("trip.gpx");
    }
    EXPECT_SCHEMA_VALID(gpx);
    const char* fragments[] = {
        "<metadata><time>2026-12-22T14:30:05Z</time>",  // the receiver's clock
        "<name>HOME</name><cmt>START POINT</cmt>",
        "<gpxx:DisplayColor>",
        "<trkseg>\n<trkpt",
        "</trkseg>\n<trkseg>\n",
        "<gpxtpx:hr>",
        "<gpxtpx:cad>",
    };
    for (const char* f : fragments) EXPECT_NE(gpx.find(f), std::string::npos) << f << "\n" << gpx;

    RxSim sim(dir, "transfer_d110.prof");
    auto up = run_velmor_in(dir, {"-u", "-r", "-w", "-t", "-f", "trip.gpx"});
    ASSERT_EQ(up.status, 0) << up.err;
    EXPECT_EQ(up.err, "");
    std::string sent = sim.received();
    // The positions of the receiver's own records, byte for byte: HOME,
    // PEAK and BRIDGE (D110, latitude then longitude) and the first and
    // last track point (D304).
    for (const char* position : {"801cc721c0dddd05", "c0cbede7c01e856b", "c0166c2100a54ffa", "0011112180d22705",
                                 "80e8142180243105"})
        EXPECT_NE(sent.find(position), std::string::npos) << position << "\n" << sent;
}

}  // namespace

namespace {

// A download to standard output is the data alone: the identity and clock
// lines go with the messages, so that the output is a GPX document (and a
// native file that velmor reads back).
TEST(GpxReceiver, DownloadToStandardOutputIsTheDataAlone) {
    TempDir dir;
    RxSim sim(dir, "transfer_d110.prof");
    auto r = run_velmor_in(dir, {"-w", "-e"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.rfind("<?xml", 0), 0u) << r.out;
    EXPECT_SCHEMA_VALID(r.out);
    EXPECT_NE(r.err.find("Device ID:"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("Device Time:"), std::string::npos) << r.err;
    EXPECT_EQ(r.out.find("Device"), std::string::npos);
}

}  // namespace
