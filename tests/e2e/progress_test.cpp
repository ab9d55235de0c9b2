// SPDX-License-Identifier: MIT
// The progress line of real transfers through the simulator at the line's
// speed: on a terminal it counts the records, and it is gone at the end; on
// a pipe there is none.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "simulators.hpp"

namespace {

using testsupport::run_velmor_in;
using testsupport::RunOptions;
using testsupport::RxSim;
using testsupport::TempDir;

constexpr int track_points = 60;

// A unit with one track of `points` D301 points.
std::string long_track_profile(int points = track_points) {
    std::string p =
        "link L001\n"
        "on product_request\n"
        "  product 999 100 \"Velmor progress unit\"\n"
        "  protocols P000 L001 A010 A100 D108 A201 D202 D108 D210 A301 D310 D301 A600 D600 A700 D700\n"
        "on command 5\n"
        "  time 2026-12-22 14:30:05\n"
        "on command 6\n";
    char records[32];
    std::snprintf(records, sizeof records, "  packet 27 %02x%02x\n", (points + 1) & 0xFF, (points + 1) >> 8);
    p += records;
    p += "  packet 99 010c5249444500\n";  // D310 track RIDE
    for (int i = 0; i < points; ++i) p += "  packet 34 0011112180d2270500e16f450000fa435159046901\n";
    p += "  packet 12 0600\n";
    return p;
}

// What a terminal shows of the line: "\rvelmor: <n> of <total> records (<p>%),
// <m:ss> left" rewrites, then one that blanks it.
void expect_progress(const std::string& shown, int total) {
    std::regex line("\rvelmor: ([0-9]+) of " + std::to_string(total) + " records \\(([0-9]+)%\\), [0-9]+:[0-9]{2} left *");
    int lines = 0, last = 0;
    for (std::sregex_iterator it(shown.begin(), shown.end(), line), end; it != end; ++it) {
        int done = std::stoi((*it)[1]);
        EXPECT_GT(done, last) << shown;  // the count goes up
        EXPECT_EQ(std::stoi((*it)[2]), done * 100 / total);
        last = done;
        ++lines;
    }
    EXPECT_GE(lines, 2) << shown;
    // Cleared at the end: the last thing written blanks the line.
    EXPECT_TRUE(std::regex_search(shown, std::regex("\r +\r$"))) << shown;
}

TEST(ProgressLine, DownloadAndUploadOnATerminal) {
    TempDir dir;
    dir.write("unit.prof", long_track_profile());
    // The track from the unit, then back into it: the upload's records go
    // out at the pace of the unit's acknowledgements.
    for (const char* job : {"-t", "-u"}) {
        RxSim sim(dir, dir.file("unit.prof"), {"--pace"});
        RunOptions o;
        o.with_terminal = true;
        o.stderr_on_terminal = true;
        auto r = run_velmor_in(dir, {job, "-f", "track.txt"}, o);
        EXPECT_EQ(r.status, 0) << job << r.tty_output;
        expect_progress(r.tty_output, track_points + 1);
    }
}

// After a switch to 115200 baud the time left is reckoned at that rate:
// 600 points take about 2 s there, where the 9600-baud reckoning would
// show some 20 s left at first.
TEST(ProgressLine, TimeLeftAtTheSwitchedRate) {
    constexpr int points = 600;
    TempDir dir;
    dir.write("unit.prof", long_track_profile(points));
    RxSim sim(dir, dir.file("unit.prof"), {"--pace", "--baud-switch"});
    RunOptions o;
    o.with_terminal = true;
    o.stderr_on_terminal = true;
    auto r = run_velmor_in(dir, {"--speed=115200", "-t", "-f", "track.txt"}, o);
    ASSERT_EQ(r.status, 0) << r.tty_output;
    expect_progress(r.tty_output, points + 1);
    std::smatch first;
    ASSERT_TRUE(std::regex_search(r.tty_output, first, std::regex("records \\([0-9]+%\\), 0:([0-9]{2}) left")))
        << r.tty_output;
    EXPECT_LE(std::stoi(first[1]), 3) << r.tty_output;
}

TEST(ProgressLine, NoneOnAPipe) {
    TempDir dir;
    dir.write("unit.prof", long_track_profile());
    RxSim sim(dir, dir.file("unit.prof"), {"--pace"});
    auto r = run_velmor_in(dir, {"-t", "-f", "track.txt"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_NE(dir.read("track.txt").find("BEGIN TRACK"), std::string::npos);
}

}  // namespace
