// SPDX-License-Identifier: MIT
// GPX files through the binary: conversions to and from the other formats
// that keep every record, and bad files that change nothing.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <ctime>

#include "../formats/gpx/gpx_test_support.hpp"
#include "process.hpp"

namespace {

using testsupport::run_velmor;
using testsupport::RunOptions;

struct Gpx : ::testing::Test {
    testsupport::TempDir dir;
    RunOptions opts;

    Gpx() {
        opts.cwd = dir.path();
        opts.env["PATH"] = "/usr/bin:/bin";
        // The suite runs in several zones: the local times of the
        // OziExplorer files must come back whatever the zone.
        if (const char* tz = std::getenv("TZ")) opts.env["TZ"] = tz;
        dir.write("in.txt",
                  "BEGIN ROUTE 1 \"TO THE LAKE\"\n"
                  "46.5deg 7.5deg 100 WGS84 START \"FIRST POINT\" [anchor S];\n"
                  "46.6deg 7.6deg 0 WGS84 LAKE LAKESIDE [fish C];\n"
                  "END ROUTE\n"
                  "BEGIN ROUTE 2\n"
                  "LAKE;\n"
                  "46.123456789deg -7.000000001deg 0 WGS84 \"1ST\" \"A & B <C>\" [summit N];\n"
                  "END ROUTE\n"
                  "-33.5deg -70.25deg 500 WGS84 SANTIAGO \"CAPITAL CITY\" [boat_ramp N];\n"
                  "0deg 179.999999deg 0 WGS84 DATELINE \"\" [marina S];\n"
                  "BEGIN TRACK MORNING\n"
                  "46.5deg 7.5deg 100 WGS84 12:00:00-2000/01/01 [1];\n"
                  "46.6deg 7.6deg 0 WGS84 12:00:10-2000/07/01 [0];\n"
                  "46.7deg 7.7deg 0 WGS84 12:00:20-2000/07/01 [1];\n"
                  "END TRACK\n");
    }
    testsupport::RunResult velmor(const std::vector<std::string>& args) {
        auto r = run_velmor(args, opts);
        EXPECT_EQ(r.status, 0) << r.err;
        return r;
    }
};

// The header's second line of a converted native file is the time of its
// run, in UTC as asctime writes it: each file's line is held to the seconds
// its own run spanned (two runs may fall into different seconds, the more
// so under load), the rest of the files to each other byte for byte.
std::string without_run_time(const std::string& text, std::time_t before, std::time_t after) {
    std::size_t second = text.find('\n');
    std::size_t third = second == std::string::npos ? second : text.find('\n', second + 1);
    if (third == std::string::npos) {
        ADD_FAILURE() << "no header time line in\n" << text;
        return text;
    }
    std::string line = text.substr(second + 1, third - second);
    bool in_run = false;
    for (std::time_t t = before; t <= after && !in_run; ++t) {
        std::tm tm{};
        char buf[64];
        in_run = gmtime_r(&t, &tm) && asctime_r(&tm, buf) && line == std::string(";") + buf;
    }
    EXPECT_TRUE(in_run) << "\"" << line << "\" is no time from " << before << " to " << after;
    return text.substr(0, second + 1) + text.substr(third + 1);
}

TEST_F(Gpx, NativeThroughGpxAndBack) {
    auto convert_to_native = [&](const std::string& in, const std::string& out) {
        std::time_t before = std::time(nullptr);
        velmor({"-c", in, "-f", out});
        std::time_t after = std::time(nullptr);
        return without_run_time(dir.read(out), before, after);
    };
    std::string direct = convert_to_native("in.txt", "direct.txt");
    velmor({"-c", "in.txt", "-e", "-f", "trip"});
    std::string gpx = dir.read("trip.gpx");
    EXPECT_SCHEMA_VALID(gpx);
    // GPX has no references: the point the second route shares with the
    // first comes back as a record of its own with the same values.
    const std::size_t lake = direct.find(" LAKE LAKESIDE");
    ASSERT_NE(lake, std::string::npos) << direct;
    const std::size_t start = direct.rfind('\n', lake) + 1;
    const std::string lake_line = direct.substr(start, direct.find('\n', lake) + 1 - start);
    std::string expected = direct;
    const std::size_t ref = expected.find("\nLAKE;\n");
    ASSERT_NE(ref, std::string::npos) << direct;
    expected.replace(ref + 1, 6, lake_line);
    EXPECT_EQ(convert_to_native("trip.gpx", "back.txt"), expected);

    // With a selection too, and to standard output without -f.
    auto sel = velmor({"-c", "trip.gpx", "-w", "-e"});
    EXPECT_NE(sel.out.find("<name>SANTIAGO</name><cmt>CAPITAL CITY</cmt><sym>Boat Ramp</sym>"),
              std::string::npos)
        << sel.out;
    EXPECT_EQ(sel.out.find("<rte>"), std::string::npos);
    EXPECT_SCHEMA_VALID(sel.out);
}

// A route file without the waypoint numbers of its point lines: GPX holds
// no OziExplorer numbers, so the points are numbered again on the way back
// (a point two routes share has one number in the first file, the two
// records it comes back as one each).
std::string waypoint_numbers_dropped(const std::string& text) {
    std::string out;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        end = end == std::string::npos ? text.size() : end + 1;
        std::string line = text.substr(at, end - at);
        if (line.rfind("W,", 0) == 0) {
            std::size_t third = line.find(',', line.find(',', line.find(',') + 1) + 1);
            std::size_t fourth = line.find(',', third + 1);
            if (third != std::string::npos && fourth != std::string::npos) line.erase(third + 1, fourth - third - 1);
        }
        out += line;
        at = end;
    }
    return out;
}

TEST_F(Gpx, OziExplorerThroughGpxAndBack) {
    velmor({"-c", "in.txt", "-o", "-f", "a"});
    for (const char* ext : {".wpt", ".rte", ".plt"}) {
        SCOPED_TRACE(ext);
        std::string in = std::string("a") + ext;
        velmor({"-c", in, "-e", "-f", std::string("g") + ext + ".gpx"});
        std::string back = std::string("b") + (ext + 1);
        velmor({"-c", std::string("g") + ext + ".gpx", "-o", "-f", back});
        EXPECT_EQ(waypoint_numbers_dropped(dir.read(back + ext)), waypoint_numbers_dropped(dir.read(in)));
    }
}

TEST_F(Gpx, BadFilesChangeNothing) {
    dir.write("old.gpx", "old contents");
    const char* bad[] = {
        "<?xml version=\"1.0\"?><gpx xmlns=\"http://www.topografix.com/GPX/1/1\"><wpt lat=\"91\" lon=\"0\"/></gpx>",
        "<gpx xmlns=\"http://www.topografix.com/GPX/1/1\"><wpt lat=\"1\" lon=\"2\">",
    };
    for (const char* text : bad) {
        dir.write("bad.gpx", text);
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{"-c", "bad.gpx", "-e", "-f", "old"}, {"-c", "bad.gpx", "-w", "-f", "new.txt"}}) {
            auto r = run_velmor(args, opts);
            EXPECT_EQ(r.status, 255) << text;
            EXPECT_EQ(r.err.substr(0, 27), "velmor: GPX error in line 1") << r.err;
            EXPECT_NE(r.err.find(" while processing GPX file bad.gpx\n"), std::string::npos) << r.err;
            EXPECT_EQ(r.out, "");
            EXPECT_EQ(dir.read("old.gpx"), "old contents");
            EXPECT_NE(access(dir.file("new.txt").c_str(), F_OK), 0);
        }
    }
}

}  // namespace
