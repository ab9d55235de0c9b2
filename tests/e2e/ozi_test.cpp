// SPDX-License-Identifier: MIT
// OziExplorer files through the binary: velmor -c IN -o [-f BASE] ...
#include <gtest/gtest.h>

#include <filesystem>

#include <unistd.h>

#include "process.hpp"

namespace {

using testsupport::run_velmor;
using testsupport::RunOptions;

// Tells whether a path is there at all, whatever its contents or permissions, so a test can tell a
// file that was not written from an empty one.
bool exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

// GoogleTest builds a new fixture object for each test, so each one starts with its own directory,
// a new in.txt and fresh options. A test may change opts or leave files behind without touching
// the others.
struct Ozi : ::testing::Test {
    testsupport::TempDir dir;
    RunOptions opts;

    Ozi() {
        // velmor runs inside the temporary directory, so the plain file names in the argument
        // lists and those given to dir.read() mean the same files.
        opts.cwd = dir.path();
        opts.env["PATH"] = "/usr/bin:/bin";
        // A fixed zone keeps the expected track times independent of the machine that runs the
        // tests.
        opts.env["TZ"] = "UTC";
        // The expected texts below rest on these details: LAKE is defined in route 1 and used by
        // name alone in route 2, SANTIAGO's waypoint stands outside the routes, and one height is
        // 0. A change here changes the numbering and the altitudes in several tests.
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

// Used in three ways: as the start of an expected file, as the whole of a file without records,
// and by its length as the offset of the first record.
const char* wpt_header = "OziExplorer Waypoint File Version 1.1\nWGS 84\nReserved 2\ngarmin\n";

TEST_F(Ozi, NativeToOziExplorerFiles) {
    auto r = run_velmor({"-c", "in.txt", "-o", "-f", "trip"}, opts);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, "");
    // LAKE is in both routes but gets one record, and the route points come before the free
    // waypoint. Altitudes become whole feet: 100 m are 328.08, written as 328, and 500 m are
    // 1640.42, written as 1640.
    EXPECT_EQ(dir.read("trip.wpt"),
              std::string(wpt_header) +
                  "1,START,  46.500000,   7.500000,             , 35, 1, 4,         0,     65535,FIRST POINT, 0,"
                  " 1,    0,    328, 6, 0,17,0,10.0,2,,,\n"
                  "2,LAKE,  46.600000,   7.600000,             , 23, 1, 4,         0,     65535,, 0, 2,    0,      0,"
                  " 6, 0,17,0,10.0,2,,,\n"
                  "3,1ST, -33.500000, -70.250000,             , 70, 1, 4,         0,     65535,SANTIAGO, 0, 0,    0,"
                  "   1640, 6, 0,17,0,10.0,2,,,\n");
    // After the route number, a W line holds the place in the route and then the waypoint's number
    // in trip.wpt: LAKE in route 2 is point 1 but waypoint 2. The R line is described by its first
    // and last point, so a route of one point reads LAKE - LAKE.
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
    // Track altitudes keep a decimal, 328.1 feet for 100 m. The day number counts from 30 December
    // 1899, so noon on 1 January 2000 is 36526.5, and the point 10 s later adds 10/86400, or
    // 0.0001157. The [1] and [0] of the native points become the third field.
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
    // The name given was r2.wpt, yet the routes are in r2.rte: the extension is replaced, not
    // added to.
    EXPECT_NE(dir.read("r2.rte").find("R,  2,"), std::string::npos);
    // The numbering follows the selection: LAKE is waypoint 2 in the full output but 1 here.
    EXPECT_EQ(dir.read("r2.wpt").substr(strlen(wpt_header), 7), "1,LAKE,");
    EXPECT_FALSE(exists(dir.file("r2.plt")));

    // Filters that match nothing warn and write empty files.
    r = run_velmor({"-c", "in.txt", "-o", "-f", "none", "-R", "9", "-W", "NOWHERE", "-T", "NONE"}, opts);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "velmor: no such route\nvelmor: no such waypoint: NOWHERE\nvelmor: no such track: NONE\n");
    EXPECT_EQ(dir.read("none.wpt"), wpt_header);
    // A track filter without a match leaves no file, while the waypoint file above still gets its
    // header.
    EXPECT_FALSE(exists(dir.file("none.plt")));

    // Without -f all contents follow each other on standard output:
    // waypoints, routes, tracks.
    r = run_velmor({"-c", "in.txt", "-o", "-t", "-w", "-r"}, opts);
    ASSERT_EQ(r.status, 0) << r.err;
    // The options were given as -t -w -r, so the order checked here cannot come from the command
    // line.
    EXPECT_EQ(r.out.find(wpt_header), 0u);
    EXPECT_NE(r.out.find(",1ST,"), std::string::npos);
    // The leading newline makes the title match only at the start of a line, right after the
    // waypoint part.
    std::size_t rte = r.out.find("\nOziExplorer Route File Version 1.0\n");
    std::size_t plt = r.out.find("\nOziExplorer Track Point File Version 2.1\n");
    EXPECT_NE(rte, std::string::npos);
    EXPECT_GT(plt, rte);
    // The search starts at 1 to pass over the title at offset 0; a hit would mean a second
    // waypoint header further on.
    EXPECT_EQ(r.out.find("OziExplorer Waypoint File", 1), std::string::npos);
}

TEST_F(Ozi, DatumAndGridAreRefused) {
    auto r = run_velmor({"-c", "in.txt", "-o", "-w", "-d", "ED50", "-g", "UTM", "-z", "32"}, opts);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err,
              "velmor: OziExplorer output currently supports WGS84 datum only\n"
              "velmor: OziExplorer file format is lon/lat only (no grid)\n");
    // The refused options do not stop the run: the position still comes out in WGS84 degrees. With
    // -w alone the route points stay out, so 1ST is number 1.
    EXPECT_NE(r.out.find("1,1ST, -33.500000, -70.250000,"), std::string::npos);
}

TEST_F(Ozi, ExistingFileIsKeptWhenTheAnswerIsNo) {
    dir.write("trip.wpt", "old\n");
    // The question about overwriting needs a terminal to be asked on; the n typed there is the
    // answer.
    opts.with_terminal = true;
    opts.tty_input = "n";
    auto r = run_velmor({"-c", "in.txt", "-o", "-w", "-f", "trip"}, opts);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(dir.read("trip.wpt"), "old\n");
    // Refusing the file does not lose the data: the contents go to standard output instead, and
    // the run still counts as a success.
    EXPECT_NE(r.out.find(std::string(wpt_header) + "1,1ST,"), std::string::npos);
}

std::string fixture(const std::string& name) {
    return testsupport::source_dir() + "/tests/formats/ozi/fixtures/" + name;
}

// Everything after the native header (its second line holds the time).
std::string body(const std::string& native) {
    // The marker is 7 characters long, so p + 7 is the start of the line after it. Without the
    // marker the whole text comes back, and the failed comparison then shows it.
    auto p = native.find("\n;\n;\n;\n");
    return p == std::string::npos ? native : native.substr(p + 7);
}

TEST_F(Ozi, OziExplorerFilesToNative) {
    // The native reader gives up at the first line, the OziExplorer reader
    // takes the file; "WGS 84" is the datum database's WGS84.
    auto r = run_velmor({"-c", fixture("oziexplorer.wpt"), "-m"}, opts);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");  // no selection: warnings are off
    // A name that holds a space or starts with a digit is quoted, such as "sk lift" and "007",
    // while A stands bare. The F8 byte follows each value in degrees.
    EXPECT_EQ(body(r.out),
              ";number of waypoints:   4\n;\n\n"
              // Names and comments as the file has them.
              " 47.378177\xF8    8.540192\xF8 408.1 WGS84 \"ZURICH HB\" \"Main station, platform 3\" [crossing N];\n"
              " 46.948090\xF8    7.447440\xF8 - WGS84  \"007\" \"Bern, old town\" [airport S];\n"  // -777: none
              "-33.856784\xF8  151.215297\xF8 50.0 WGS84      A \"\" [wpt_dot C];\n"
              " 46.020800\xF8    7.749100\xF8 3293.1 WGS84 \"sk lift\" \"1\" [camp N];\n\n");

    r = run_velmor({"-c", fixture("oziexplorer.plt"), "-t", "-m"}, opts);
    ASSERT_EQ(r.status, 0) << r.err;
    // Searched for, not compared as a whole: the track's name and its first point are enough here,
    // and the header with its time stays out of it.
    EXPECT_NE(r.out.find("BEGIN TRACK \"ACTIVE LOG\"\n\n 46.853100\xF8    9.529700\xF8 588.0 WGS84 12:00:00-2001/01/01 [1];\n"),
              std::string::npos)
        << r.out;
}

TEST_F(Ozi, NativeThroughOziExplorerAndBack) {
    auto r = run_velmor({"-c", "in.txt", "-o", "-f", "trip"}, opts);
    ASSERT_EQ(r.status, 0) << r.err;
    r = run_velmor({"-c", "trip.rte", "-m", "-f", "routes.txt"}, opts);
    ASSERT_EQ(r.status, 0) << r.err;
    // Route files hold no altitude: the points come back without one. Each
    // route point line of the file is a record of its own.
    EXPECT_NE(dir.read("routes.txt").find("BEGIN ROUTE 01 \"TO THE LAKE\"\n\n"
                                          " 46.500000\xF8    7.500000\xF8 - WGS84  START \"FIRST POINT\" [anchor S];\n"
                                          " 46.600000\xF8    7.600000\xF8 - WGS84   LAKE \"\" [fish C];\n\n"
                                          "END ROUTE\n\n\nBEGIN ROUTE 02\n\n"
                                          " 46.600000\xF8    7.600000\xF8 - WGS84   LAKE \"\" [fish C];\n\nEND ROUTE\n"),
              std::string::npos)
        << dir.read("routes.txt");
    // The native file written from the OziExplorer files reads again.
    r = run_velmor({"-c", "trip.wpt", "-m", "-f", "waypoints.txt"}, opts);
    ASSERT_EQ(r.status, 0) << r.err;
    r = run_velmor({"-c", "waypoints.txt", "-m"}, opts);
    ASSERT_EQ(r.status, 0) << r.err;
    // The 499.9 is the cost of whole feet: 500 m were written as 1640 feet, which are 499.872 m.
    // The symbol was not given in in.txt, so a default one comes back.
    EXPECT_NE(r.out.find("-33.500000\xF8  -70.250000\xF8 499.9 WGS84  \"1ST\" SANTIAGO [wpt_dot N];\n"), std::string::npos)
        << r.out;
    // OziExplorer to OziExplorer keeps the numbers.
    r = run_velmor({"-c", "trip.wpt", "-o", "-f", "again"}, opts);
    ASSERT_EQ(r.status, 0) << r.err;
    // The loss happens once: 499.872 m are 1640 feet again, so a second pass gives the same bytes.
    EXPECT_EQ(dir.read("again.wpt"), dir.read("trip.wpt"));
}

TEST_F(Ozi, BadOziExplorerFilesEndTheRun) {
    dir.write("bad.wpt", "OziExplorer Waypoint File Version 1.1\r\nWGS 84\r\nReserved 2\r\ngarmin\r\n"
                         "1,AB,1.5,2.5\r\n2,CD,45,2.5\r\n");
    auto r = run_velmor({"-c", "bad.wpt", "-w"}, opts);
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err, "velmor: parse error in line 6 while processing OziExplorer file bad.wpt\n");
    // The good record before the bad line is not shown either: a file that fails gives no partial
    // output.
    EXPECT_EQ(r.out, "");

    dir.write("datum.plt", "OziExplorer Track Point File Version 2.1\nNo Such Datum\nx\ny\n");
    r = run_velmor({"-c", "datum.plt", "-t"}, opts);
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err, "velmor: fatal error\nvelmor: datum <No Such Datum> not found in database\n");
}

}  // namespace

namespace {

// In an ISO-8859-1 file the byte of Ñ is OziExplorer's comma: a real Ñ is
// written as N, said in the one warning, and a comma stays a comma; in
// UTF-8 both come back as they were.
TEST_F(Ozi, EnyeIsNoComma) {
    for (const char* charset : {"ISO-8859-1", "UTF-8"}) {
        const std::string set = std::string("--charset=") + charset;
        const bool utf8 = std::string(charset) == "UTF-8";
        // The input is written in the charset the run is told to use: Ñ is the two bytes C3 91 in
        // UTF-8 and the single byte D1 in ISO-8859-1.
        dir.write("enye.txt", std::string("46deg 7deg 0 WGS84 \"") + (utf8 ? "\xC3\x91" : "\xD1") + "ANDU\" \"a,b\";\n");
        auto r = run_velmor({"-c", "enye.txt", "-w", "-o", set, "-f", "out"}, opts);
        ASSERT_EQ(r.status, 0) << r.err;
        auto back = run_velmor({"-c", "out.wpt", set, "-w"}, opts);
        ASSERT_EQ(back.status, 0) << back.err;
        // The literal is split after \x91 because the A of ANDU is a hex digit and would be read
        // as part of the escape. Once Ñ has become N the name needs no quotes, so NANDU is
        // expected bare.
        EXPECT_NE(back.out.find(utf8 ? "\"\xC3\x91" "ANDU\" \"a,b\"" : "NANDU \"a,b\""), std::string::npos)
            << charset << "\n" << back.out;
        // Compares two truths: the warning has to be there for ISO-8859-1 and has to be absent for
        // UTF-8.
        EXPECT_EQ(r.err.find("transliterated or replaced") != std::string::npos, !utf8) << charset << r.err;
        // Both rounds write out.wpt; removing it lets the second one start without an existing
        // file in its way.
        std::filesystem::remove(dir.file("out.wpt"));
    }
}

}  // namespace
