// OziExplorer files through the binary: velmor -c IN -o [-f BASE] ...
#include <gtest/gtest.h>

#include <unistd.h>

#include "process.hpp"

namespace {

using testsupport::run_velmor;
using testsupport::RunOptions;

bool exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

struct Ozi : ::testing::Test {
    testsupport::TempDir dir;
    RunOptions opts;

    Ozi() {
        opts.cwd = dir.path();
        opts.env["PATH"] = "/usr/bin:/bin";
        opts.env["TZ"] = "UTC";
        dir.write("in.txt",
                  "BEGIN ROUTE 1 \"TO THE LAKE\"\n"
                  "46.5deg 7.5deg 100 WGS84 START \"FIRST POINT\" [anchor S];\n"
                  "46.6deg 7.6deg 0 WGS84 LAKE \"\" [fish C];\n"
                  "END ROUTE\n"
                  "BEGIN ROUTE 2\n"
                  "LAKE;\n"
                  "END ROUTE\n"
                  "-33.5deg -70.25deg 500 WGS84 \"1ST\" SANTIAGO;\n"
                  "BEGIN TRACK \"MORNING\"\n"
                  "46.5deg 7.5deg 100 WGS84 12:00:00-2000/01/01 [1];\n"
                  "46.6deg 7.6deg 0 WGS84 12:00:10-2000/01/01 [0];\n"
                  "END TRACK\n");
    }
};

const char* wpt_header = "OziExplorer Waypoint File Version 1.1\nWGS 84\nReserved 2\ngarmin\n";

TEST_F(Ozi, NativeToOziExplorerFiles) {
    auto r = run_velmor({"-c", "in.txt", "-o", "-f", "trip"}, opts);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(dir.read("trip.wpt"),
              std::string(wpt_header) +
                  "1,START,  46.500000,   7.500000,             , 35, 1, 4,         0,     65535,FIRST POINT, 0,"
                  " 1,    0,    328, 6, 0,17,0,10.0,2,,,\n"
                  "2,LAKE,  46.600000,   7.600000,             , 23, 1, 4,         0,     65535,, 0, 2,    0,      0,"
                  " 6, 0,17,0,10.0,2,,,\n"
                  "3,1ST, -33.500000, -70.250000,             , 70, 1, 4,         0,     65535,SANTIAGO, 0, 0,    0,"
                  "   1640, 6, 0,17,0,10.0,2,,,\n");
    EXPECT_EQ(dir.read("trip.rte"),
              "OziExplorer Route File Version 1.0\nWGS 84\nReserved 1\nReserved 2\n"
              "R,  1,TO THE LAKE     ,START - LAKE,8388608\n"
              "W,  1,  1,  1, START           ,  46.500000,   7.500000,             , 35, 1, 4,         0,     65535,"
              "FIRST POINT, 0, 1\n"
              "W,  1,  2,  2, LAKE            ,  46.600000,   7.600000,             , 23, 1, 4,         0,     65535,"
              ", 0, 2\n"
              "R,  2,                ,LAKE - LAKE,32768\n"
              "W,  2,  1,  2, LAKE            ,  46.600000,   7.600000,             , 23, 1, 4,         0,     65535,"
              ", 0, 2\n");
    EXPECT_EQ(dir.read("trip.plt"),
              "OziExplorer Track Point File Version 2.1\nWGS 84\nAltitude is in Feet\nReserved 3\n"
              "0,2,8388608, MORNING,0,0,0,8388608\n2\n"
              "  46.500000,   7.500000,1,  328.1, 36526.5000000, 01-Jan-00, 12:00:00\n"
              "  46.600000,   7.600000,0,    0.0, 36526.5001157, 01-Jan-00, 12:00:10\n");
}

TEST_F(Ozi, SelectionsAndFilters) {
    // One route: its points make the waypoint file; no track file.
    auto r = run_velmor({"-c", "in.txt", "-o", "-f", "r2.wpt", "-R", "2"}, opts);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(dir.read("r2.rte").find("R,  1"), std::string::npos);
    EXPECT_NE(dir.read("r2.rte").find("R,  2,"), std::string::npos);
    EXPECT_EQ(dir.read("r2.wpt").substr(strlen(wpt_header), 7), "1,LAKE,");
    EXPECT_FALSE(exists(dir.file("r2.plt")));

    // Filters that match nothing warn and write empty files.
    r = run_velmor({"-c", "in.txt", "-o", "-f", "none", "-R", "9", "-W", "NOWHERE", "-T", "NONE"}, opts);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "velmor: no such route\a\nvelmor: no such waypoint: NOWHERE\a\nvelmor: no such track: NONE\a\n");
    EXPECT_EQ(dir.read("none.wpt"), wpt_header);
    EXPECT_FALSE(exists(dir.file("none.plt")));

    // Without -f all contents follow each other on standard output.
    r = run_velmor({"-c", "in.txt", "-o", "-t", "-w"}, opts);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.find("OziExplorer Track Point File Version 2.1\n"), 0u);
    EXPECT_NE(r.out.find(std::string("\n") + wpt_header + "1,1ST,"), std::string::npos);
    EXPECT_EQ(r.out.find("Route File"), std::string::npos);
}

TEST_F(Ozi, DatumAndGridAreRefused) {
    auto r = run_velmor({"-c", "in.txt", "-o", "-w", "-d", "ED50", "-g", "UTM", "-z", "32"}, opts);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err,
              "OziExplorer output currently supports WGS84 datum only\n\n"
              "OziExplorer file format is lon/lat only (no grid)\n\n");
    EXPECT_NE(r.out.find("1,1ST, -33.500000, -70.250000,"), std::string::npos);
}

TEST_F(Ozi, ExistingFileIsKeptWhenTheAnswerIsNo) {
    dir.write("trip.wpt", "old\n");
    opts.with_terminal = true;
    opts.tty_input = "n";
    auto r = run_velmor({"-c", "in.txt", "-o", "-w", "-f", "trip"}, opts);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(dir.read("trip.wpt"), "old\n");
    EXPECT_NE(r.out.find(std::string(wpt_header) + "1,1ST,"), std::string::npos);
}

}  // namespace
