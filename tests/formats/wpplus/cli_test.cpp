// SPDX-License-Identifier: MIT
// WP+ files through the binary: conversions both ways, the -y rules, the
// overwrite question, errors.
#include <gtest/gtest.h>

#include <cstdlib>

#include "process.hpp"

namespace {

using testsupport::run_velmor;
using testsupport::RunOptions;

// The datum line that begins the output. Tests compare it with rfind(header, 0), which can match
// only at the very start.
constexpr const char* header = "DATUM,WGS84,WGS84,0,0,0,0,0\n";

// Upper-case names of at most six characters and comments, track times in
// both seasons: what survives a trip through the native format unchanged
// (its waypoints have no time, which WP+ writes as day 0 of month 0).
std::string sample() {
    std::string epoch = "00/00/0000,00:00:00";
    return "DATUM,WGS84,WGS84,0,0,0,0,0\n"
           "RN,3,ALONG THE LAKE\n"
           "RP,D,START , 47.36667, 8.55000," + epoch + ",BOAT PIER\n"
           "RP,D,BAY-2 , 47.30112,-8.60001," + epoch + ",\n"
           "WP,D,CAFE  , 47.36000, 8.54000," + epoch + ",BOAT PIER\n"
           "WP,D,HUT   ,-33.85000, 151.21000," + epoch + ",SOUTH\n"
           "TP,D, 47.00000, 8.00000,01/15/2021,09:30:00,1\n"
           "TP,D, 47.00010, 8.00010,07/04/2022,12:00:05,0\n"
           "TP,D, 47.00020, 8.00020,07/04/2022,23:59:59,1\n";
}

// Gives each test its own directory as the working directory of the program, so file names in
// arguments and messages can be relative.
struct WpplusCli : ::testing::Test {
    testsupport::TempDir dir;
    RunOptions opts;

    WpplusCli() {
        opts.cwd = dir.path();  // no velmor.cfg
        opts.env["PATH"] = "/usr/bin:/bin";
    }
};

TEST_F(WpplusCli, ThroughTheNativeFormatAndBack) {
    dir.write("in.wpp", sample());
    auto r = run_velmor({"-c", "in.wpp", "-m", "-f", "native.txt"}, opts);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    std::string native = dir.read("native.txt");
    EXPECT_NE(native.find("BEGIN ROUTE 03 \"ALONG THE LAKE\""), std::string::npos) << native;
    EXPECT_NE(native.find("BEGIN TRACK \"the track\""), std::string::npos) << native;

    r = run_velmor({"-c", "native.txt", "-y"}, opts);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, sample());

    // With a selection, only that kind.
    r = run_velmor({"-c", "in.wpp", "-y", "-W", "hut"}, opts);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.rfind(std::string(header) + "WP,D,HUT   ,-33.85000, 151.21000,00/00/0000,", 0), 0u) << r.out;
    EXPECT_EQ(r.out.find("\n", r.out.find("HUT")), r.out.size() - 1);
}

TEST_F(WpplusCli, NativeExampleToWpplus) {
    // Only routes are asked for, so the output must have no WP lines, even though a route brings
    // its own points as RP lines.
    auto r = run_velmor({"-c", testsupport::source_dir() + "/examples/zermatt.txt", "-y", "-r", "-f", "z.wpp"}, opts);
    ASSERT_EQ(r.status, 0) << r.err;
    std::string out = dir.read("z.wpp");
    EXPECT_EQ(out.rfind(header, 0), 0u);
    // Names as the format keeps them, six characters.
    EXPECT_NE(out.find("\nRN,1,ZERMATT TO HOERNLI\nRP,D,ZERMAT, 46.02440, 7.74740,"), std::string::npos) << out;
    EXPECT_EQ(out.find("\nWP,"), std::string::npos);

    // Read back: the same records, written the same again.
    r = run_velmor({"-c", "z.wpp", "-r", "-y"}, opts);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // Names are cut to six characters and positions rounded in the first pass, ZERMATT to ZERMAT
    // for example. A second pass finds nothing more to shorten, so the text must stay identical.
    EXPECT_EQ(r.out, out);
}

TEST_F(WpplusCli, WgsAndUtmOnly) {
    dir.write("in.wpp", sample());
    auto plain = run_velmor({"-c", "in.wpp", "-y"}, opts);
    auto r = run_velmor({"-c", "in.wpp", "-y", "-d", "ED50"}, opts);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "velmor: WP+ format currently supports WGS84 datum only\n");
    EXPECT_EQ(r.out, plain.out);
}

TEST_F(WpplusCli, UtmZonesKeepTheirHemisphere) {
    dir.write("ll.wpp",
              "WP,D,HUT,-33.85,151.21,07/04/2022,23:59:59,SOUTH\n"
              "WP,D,ZRH,47.3769,8.5417,07/04/2022,23:59:59,\n");
    // Any grid but UTM is refused, and the datum is WGS 84 anyway.
    auto r = run_velmor({"-c", "ll.wpp", "-y", "-d", "ED50", "-g", "BNG", "-f", "utm.wpp"}, opts);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "velmor: WP+ format currently supports WGS84 datum only\nvelmor: WP+ format supports UTM grid only\n");
    std::string utm = dir.read("utm.wpp");
    EXPECT_NE(utm.find("\nWP,UTM,HUT   ,56H, 6253034.321, 334397.087,07/04/2022,23:59:59,SOUTH\n"), std::string::npos)
        << utm;
    EXPECT_NE(utm.find("\nWP,UTM,ZRH   ,32T, 5247150.839, 465403.284,"), std::string::npos) << utm;

    // Back to latitude/longitude: the southern point stays south.
    r = run_velmor({"-c", "utm.wpp", "-y", "-w"}, opts);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("\nWP,D,HUT   ,-33.85000, 151.21000,"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\nWP,D,ZRH   , 47.37690, 8.54170,"), std::string::npos) << r.out;

    // A zone without its band letter gives no hemisphere: taken as north.
    dir.write("noband.wpp", "WP,UTM,HUT,56,6253034.321,334397.087,07/04/2022,23:59:59,\n");
    r = run_velmor({"-c", "noband.wpp", "-y", "-w"}, opts);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("\nWP,D,HUT   , 56."), std::string::npos) << r.out;
}

// A datum line with shifts: the points are read in that datum and come out
// in WGS 84. Shifted 100 m along X, a point on the equator at 90°E moves
// west by atan(100 m / a) = 0.000898°.
TEST_F(WpplusCli, DatumLineWithShifts) {
    // The third number is the shift along X. Moving 0.000898° west of 90 gives 89.999102, which is
    // 89.99910 at five decimals.
    dir.write("own.wpp", "DATUM,own,own,0,0,100,0,0\nWP,D,EAST,0,90,01/01/2000,00:00:00,\n");
    auto r = run_velmor({"-c", "own.wpp", "-y", "-w"}, opts);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_NE(r.out.find("\nWP,D,EAST  , 0.00000, 89.99910,"), std::string::npos) << r.out;
}

TEST_F(WpplusCli, OziExplorerToWpplus) {
    dir.write("in.wpt",
              "OziExplorer Waypoint File Version 1.1\r\nWGS 84\r\nReserved 2\r\ngarmin\r\n"
              "   1,ZURICH,  47.378177,   8.540192,,  0, 1, 3,         0,     65535,Main station, 0, 0,    0,   "
              "1339, 6, 0,17,0\r\n"
              "   2,SYDNEY, -33.856784, 151.215297,,  0, 1, 3,         0,     65535,, 0, 0,    0,   -777, 6, 0,17,0\r\n");
    auto r = run_velmor({"-c", "in.wpt", "-y", "-w"}, opts);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.rfind(header, 0), 0u) << r.out;
    // Waypoints without a date: the fields say none, not 1970.
    EXPECT_NE(r.out.find("\nWP,D,ZURICH, 47.37818, 8.54019,00/00/0000,00:00:00,"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\nWP,D,SYDNEY,-33.85678, 151.21530,00/00/0000,00:00:00,"), std::string::npos) << r.out;

    r = run_velmor({"-c", "in.wpt", "-y", "-w", "-g", "UTM"}, opts);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("\nWP,UTM,SYDNEY,56H,"), std::string::npos) << r.out;
}

TEST_F(WpplusCli, EmptyFileGivesTheHeader) {
    // An empty file is valid input without records, unlike a file with unknown contents, which
    // ends the run.
    dir.write("empty.wpp", "");
    auto r = run_velmor({"-c", "empty.wpp", "-y"}, opts);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, header);
}

TEST_F(WpplusCli, LineEndsInsideRecordsGoNowhere) {
    dir.write("in.wpp", "WP,D,\nA,1\n,2,01/01/2000,00:00:00,ok\n");
    auto r = run_velmor({"-c", "in.wpp", "-y"}, opts);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out.rfind(std::string(header) + "WP,D,A     , 1.00000, 2.00000,", 0), 0u) << r.out;
}

TEST_F(WpplusCli, ErrorsEndTheRun) {
    dir.write("bad.wpp", std::string(sample()) + "WP,D,X,1,1,01/01/2000,00:00:00,\nTP,D,oops\n");
    auto r = run_velmor({"-c", "bad.wpp", "-y", "-f", "out.wpp"}, opts);
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err, "velmor: parse error in line 11 while processing WP+ file bad.wpp\n");
    EXPECT_EQ(r.out, "");

    dir.write("zone.wpp", "WP,UTM,P,T32,1,2,01/01/2000,00:00:00,\n");
    r = run_velmor({"-c", "zone.wpp", "-y"}, opts);
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err, "velmor: Fatal error\nvelmor: invalid UTM grid zone\n");

    dir.write("other.csv", "name,lat,lon\nA,1,2\n");
    r = run_velmor({"-c", "other.csv", "-y"}, opts);
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err, "velmor: Fatal error\nvelmor: cannot identify data file format\n");
}

TEST_F(WpplusCli, OverwriteQuestion) {
    dir.write("in.wpp", sample());
    dir.write("out.wpp", "precious\n");
    opts.with_terminal = true;
    opts.tty_input_when = "(Y/N)";
    opts.tty_input = "n";
    auto r = run_velmor({"-c", "in.wpp", "-y", "-f", "out.wpp"}, opts);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(dir.read("out.wpp"), "precious\n");
    EXPECT_EQ(r.tty_output, "velmor: <out.wpp> exists, overwrite?  (Y/N)\r\n");
    EXPECT_EQ(r.out, sample());

    opts.tty_input = "xy";
    r = run_velmor({"-c", "in.wpp", "-y", "-f", "out.wpp"}, opts);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(dir.read("out.wpp"), sample());
}

}  // namespace
