// SPDX-License-Identifier: MIT
// The track tools between the receiver and the file, both ways, against
// the receiver simulator.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "process.hpp"
#include "simulators.hpp"

namespace {

using testsupport::run_velmor_in;
using testsupport::RxSim;
using testsupport::TempDir;

std::size_t packets_of(const std::string& received, const std::string& id) {
    std::istringstream in(received);
    std::size_t n = 0;
    for (std::string line; std::getline(in, line);)
        if (line.rfind(id + " ", 0) == 0) ++n;
    return n;
}

TEST(TrackToolsReceiver, DownloadSummaryAndSimplifiedUpload) {
    TempDir dir;
    testsupport::copy_source_databases(dir);
    {
        RxSim sim(dir, "transfer_d110.prof");
        // The summary is the output: no file is written.
        auto r = run_velmor_in(dir, {"-t", "--summary"});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.out.find("points in 2 segments"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("  length "), std::string::npos);
    }
    // Thinned on the way in: a wiggly track of 50 points goes as 5.
    std::string gpx = "<?xml version=\"1.0\"?><gpx version=\"1.1\" creator=\"t\" "
                      "xmlns=\"http://www.topografix.com/GPX/1/1\"><trk><name>W</name><trkseg>";
    for (int i = 0; i < 50; ++i)
        gpx += "<trkpt lat=\"" + std::to_string(46 + (i % 7) * 1e-4) + "\" lon=\"" + std::to_string(7 + i * 1e-4) +
               "\"><time>2024-05-01T10:" + (i < 10 ? "0" : "") + std::to_string(i) + ":00Z</time></trkpt>";
    dir.write("wiggle.gpx", gpx + "</trkseg></trk></gpx>");
    RxSim sim(dir, "transfer_d110.prof");
    auto up = run_velmor_in(dir, {"-u", "-t", "-f", "wiggle.gpx", "--simplify=5"});
    ASSERT_EQ(up.status, 0) << up.err;
    EXPECT_NE(up.err.find("velmor: WARNING: --simplify: 45 points removed from 1 track (largest error"), std::string::npos) << up.err;
    EXPECT_EQ(packets_of(sim.received(), "34"), 5u) << sim.received();  // the track points
}

}  // namespace

namespace {

// --fit alone asks the receiver on the port what it takes and fits the
// conversion to it, sending nothing: a GPS 12 XL holds 30 points a route.
TEST(TrackToolsReceiver, FitToTheReceiverOnThePort) {
    TempDir dir;
    std::string gpx = "<?xml version=\"1.0\"?><gpx version=\"1.1\" creator=\"t\" "
                      "xmlns=\"http://www.topografix.com/GPX/1/1\"><rte><name>LONG</name>";
    for (int i = 0; i < 40; ++i)
        gpx += "<rtept lat=\"46." + std::to_string(100 + i) + "\" lon=\"7\"><name>P" + std::to_string(i) + "</name></rtept>";
    dir.write("route.gpx", gpx + "</rte></gpx>");
    {
        RxSim sim(dir, "gps12_legacy.prof");
        auto r = run_velmor_in(dir, {"-c", "route.gpx", "-r", "-e", "-f", "fitted", "--fit"});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.err.find("40 points, the receiver holds 30: sent as 2 routes"), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");  // no identity lines in a conversion
        sim.wait_for_close();
        EXPECT_EQ(packets_of(sim.received(), "29"), 0u);  // no route header went out
    }
    EXPECT_NE(dir.read("fitted.gpx").find("<name>LONG 2</name>"), std::string::npos);

    // Without a receiver nothing is written. (A port of its own: the
    // simulator's terminal may already be another test's.)
    dir.write("velmor.cfg", "port: \"" + dir.file("no-port") + "\";\n");
    auto r = run_velmor_in(dir, {"-c", "route.gpx", "-r", "-e", "-f", "none", "--fit"});
    EXPECT_EQ(r.status, 255);
    EXPECT_FALSE(std::filesystem::exists(dir.file("none.gpx")));
}

}  // namespace
