// SPDX-License-Identifier: MIT
// The track tools through the binary: order, messages, usage errors, the
// reports, and the SVG plot rendered by a real renderer.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdlib>
#include <memory>

#include "process.hpp"

namespace {

using testsupport::run_velmor;
using testsupport::RunOptions;

// Runs the program on a small GPX log and checks exit status, standard output, standard error and
// written files. The fixture gives each test a fresh directory with its own log.gpx, so no test
// sees another's files, and tests that need other input write it there first. The expected numbers
// follow from this log: a gap from 10:02 to 12:00, a fourth point with a time but no elevation,
// and HUT2 a hair north of HUT. Changing a point here changes expectations in several tests.
const char* const log_gpx = R"(<?xml version="1.0" encoding="UTF-8"?>
<gpx version="1.1" creator="test" xmlns="http://www.topografix.com/GPX/1/1">
<wpt lat="46.0" lon="7.0"><name>HUT</name></wpt>
<wpt lat="46.00001" lon="7.0"><name>HUT2</name></wpt>
<wpt lat="46.1" lon="7.1"><name>PEAK &amp; CROSS &lt;3</name></wpt>
<trk><name>LOG</name><trkseg>
<trkpt lat="46.0" lon="7.0"><ele>1000</ele><time>2024-05-01T10:00:00Z</time></trkpt>
<trkpt lat="46.001" lon="7.0"><ele>1010</ele><time>2024-05-01T10:01:00Z</time></trkpt>
<trkpt lat="46.002" lon="7.0001"><ele>1020</ele><time>2024-05-01T10:02:00Z</time></trkpt>
<trkpt lat="46.003" lon="7.0"><time>2024-05-01T12:00:00Z</time></trkpt>
<trkpt lat="46.004" lon="7.0"><ele>1040</ele><time>2024-05-01T12:01:00Z</time></trkpt>
</trkseg></trk>
</gpx>
)";

struct TrackTools : ::testing::Test {
    testsupport::TempDir dir;
    RunOptions opts;
    TrackTools() {
        // Tests pass bare file names, which resolve here, where dir.read() and dir.file() also
        // look.
        opts.cwd = dir.path();
        opts.env["PATH"] = "/usr/bin:/bin";
        dir.write("log.gpx", log_gpx);
    }
    // The search resumes one character after each hit, so overlapping matches would count too.
    std::size_t count(const std::string& text, const std::string& what) {
        std::size_t n = 0;
        for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
        return n;
    }
};

TEST_F(TrackTools, AppliedInCommandLineOrder) {
    // Shifted into the range, then trimmed: all five points stay.
    auto r = run_velmor({"-c", "log.gpx", "-t", "-e", "--shift=+1h", "--between=2024-05-01T11:00Z,"}, opts);
    ASSERT_EQ(r.status, 0) << r.err;
    // Shifted, the points lie at 11:00, 11:01, 11:02, 13:00 and 13:01; the first sits exactly on
    // the bound, so this also pins the start as inclusive.
    EXPECT_EQ(count(r.out, "<trkpt"), 5u);
    EXPECT_NE(r.out.find("<time>2024-05-01T13:01:00Z</time>"), std::string::npos);
    EXPECT_NE(r.err.find("velmor: WARNING: --shift: 5 times shifted by +3600 s"), std::string::npos) << r.err;
    // Trimmed first, then shifted: the first three are gone.
    r = run_velmor({"-c", "log.gpx", "-t", "-e", "--between=2024-05-01T11:00Z,", "--shift=+1h"}, opts);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(count(r.out, "<trkpt"), 2u);
    // The points at 10:00, 10:01 and 10:02 go; the fourth lacks only its elevation, so none counts
    // as being without time.
    EXPECT_NE(r.err.find("--between: 3 track points dropped (0 without time)"), std::string::npos) << r.err;

    // -i keeps the tools' warnings back, not their work.
    r = run_velmor({"-i", "-c", "log.gpx", "-t", "-e", "--split=10min"}, opts);
    EXPECT_EQ(r.err, "");
    // The 118 minutes between the third and fourth points exceed the 10 allowed, so a second part
    // begins there.
    EXPECT_NE(r.out.find("<name>LOG-2</name>"), std::string::npos);
}

TEST_F(TrackTools, NearNamesEveryDroppedWaypoint) {
    auto r = run_velmor({"-c", "log.gpx", "-w", "-e", "--near=5m"}, opts);
    ASSERT_EQ(r.status, 0) << r.err;
    // The two huts differ by 0.00001 degrees of latitude, about 1.1 m and under the 5 m limit. One
    // search string spans both lines, so their order is checked as well.
    EXPECT_NE(r.err.find("--near: 1 waypoint dropped\nvelmor: WARNING: --near: dropped HUT2, 1.1 m from HUT\n"), std::string::npos) << r.err;
    EXPECT_EQ(r.out.find("HUT2"), std::string::npos);
}

TEST_F(TrackTools, ValuesThatMakeNoSenseAreUsageErrors) {
    for (const char* bad : {"--simplify=1", "--simplify=fast", "--split=600", "--shift=1h30", "--between=2024-05-02,2024-05-01",
                            "--between=,", "--near=-3m", "--plot="}) {
        auto r = run_velmor({"-c", "log.gpx", "-t", bad}, opts);
        EXPECT_EQ(r.status, 255) << bad;
        std::string option = std::string(bad).substr(0, std::string(bad).find('='));
        // rfind() from position 0 matches only at the start, so the usage error has to be the
        // first thing on standard error.
        EXPECT_EQ(r.err.rfind("velmor: " + option + "=", 0), 0u) << r.err;
        EXPECT_NE(r.err.find("try 'velmor -h'"), std::string::npos);
        EXPECT_EQ(r.out, "");
    }
}

TEST_F(TrackTools, SummaryIsTheOutputWithoutAFile) {
    auto r = run_velmor({"-c", "log.gpx", "--summary"}, opts);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.rfind("track \"LOG\": 5 points in 1 segment\n", 0), 0u) << r.out;
    // The point without elevation is left out, not taken as 0 m.
    EXPECT_NE(r.out.find("ascent 40 m, descent 0 m"), std::string::npos) << r.out;
    // The known elevations 1000, 1010, 1020 and 1040 give the 40 m of ascent; a zero for the
    // missing one would show up here as the lowest.
    EXPECT_NE(r.out.find("lowest 1000.0 m"), std::string::npos);
    EXPECT_NE(r.out.find("waypoints: 3,"), std::string::npos);

    // With a file the data is written, the summary goes to standard error.
    r = run_velmor({"-c", "log.gpx", "-t", "--summary", "-e", "-f", "out.gpx"}, opts);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("track \"LOG\": 5 points"), std::string::npos);
    EXPECT_EQ(count(dir.read("out.gpx"), "<trkpt"), 5u);
}

// Width, height and the number of distinct colours of a PNG file.
struct Picture {
    unsigned width = 0, height = 0;
    std::size_t colours = 0;
};
// On failure the result keeps its zeros, so the caller's size checks fail without a separate error
// path.
Picture read_png(const std::string& path) {
    png_image image{};
    // libpng checks this field before reading, and the rest of the structure must be zero.
    image.version = PNG_IMAGE_VERSION;
    Picture p;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return p;
    // Set after the header is read, which fills in the file's own format, and before
    // PNG_IMAGE_SIZE, which depends on it. RGBA makes every pixel four bytes.
    image.format = PNG_FORMAT_RGBA;
    std::vector<png_byte> pixels(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) return p;
    p.width = image.width;
    p.height = image.height;
    std::vector<std::uint32_t> seen;
    for (std::size_t i = 0; i + 3 < pixels.size(); i += 4) {
        // The last byte is widened before the shift, as 255 << 24 does not fit a signed 32-bit
        // int.
        std::uint32_t c = pixels[i] | pixels[i + 1] << 8 | pixels[i + 2] << 16 | static_cast<std::uint32_t>(pixels[i + 3]) << 24;
        if (std::find(seen.begin(), seen.end(), c) == seen.end()) seen.push_back(c);
        // Each pixel searches the whole list, so counting stops at 51 colours; the result is then
        // a lower bound.
        if (seen.size() > 50) break;
    }
    p.colours = seen.size();
    return p;
}

TEST_F(TrackTools, PlotIsAnSvgThatRenders) {
    auto r = run_velmor({"-c", "log.gpx", "--plot=map.svg", "-t", "-f", "out.txt"}, opts);
    ASSERT_EQ(r.status, 0) << r.err;
    std::string svg = dir.read("map.svg");
    EXPECT_NE(svg.find("LOG: elevation against distance"), std::string::npos);
    auto lint = testsupport::run_process("/usr/bin/xmllint", {"--noout", dir.file("map.svg")});
    EXPECT_EQ(lint.status, 0) << lint.err;
    auto render = testsupport::run_process("/usr/bin/rsvg-convert", {"-o", dir.file("map.png"), dir.file("map.svg")});
    // Fatal on failure, because the picture read next would not be there.
    ASSERT_EQ(render.status, 0) << render.err;
    Picture p = read_png(dir.file("map.png"));
    EXPECT_EQ(p.width, 800u);
    EXPECT_EQ(p.height, 660u);  // the map and one profile
    EXPECT_GT(p.colours, 5u);   // lines, text and the profile, not a white page

    // An empty store still makes a picture.
    dir.write("empty.gpx", "<?xml version=\"1.0\"?><gpx version=\"1.1\" creator=\"t\" xmlns=\"http://www.topografix.com/GPX/1/1\"/>");
    r = run_velmor({"-c", "empty.gpx", "--plot=empty.svg"}, opts);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(testsupport::run_process("/usr/bin/xmllint", {"--noout", dir.file("empty.svg")}).status, 0);
}

// --fit shows what an upload to a GPS 12 XL (product 77, 30 points a
// route) would change, without a receiver.
TEST_F(TrackTools, FitDoesWhatAnUploadWould) {
    std::string gpx = "<?xml version=\"1.0\"?><gpx version=\"1.1\" creator=\"t\" "
                      "xmlns=\"http://www.topografix.com/GPX/1/1\"><rte><name>LONG</name>";
    // Starting at 100 keeps three decimals, so latitudes climb evenly from 46.100 to 46.139; a
    // bare 9 and 10 would give 46.9 before 46.10.
    for (int i = 0; i < 40; ++i) gpx += "<rtept lat=\"46." + std::to_string(100 + i) + "\" lon=\"7\"><name>P" + std::to_string(i) + "</name></rtept>";
    dir.write("route.gpx", gpx + "</rte></gpx>");
    auto r = run_velmor({"-c", "route.gpx", "-r", "-e", "--fit=77"}, opts);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(count(r.out, "<rte>"), 2u);
    // The first route takes points 1 to 30 and the second repeats the 30th before the last 10: 30
    // + 11 = 41.
    EXPECT_EQ(count(r.out, "<rtept"), 41u);  // the parts share a point
    EXPECT_NE(r.out.find("<name>LONG 2</name>"), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("40 points, the receiver holds 30: sent as 2 routes"), std::string::npos) << r.err;

    for (const char* bad : {"--fit=999", "--fit=77/abc", "--fit=x77"}) {
        r = run_velmor({"-c", "route.gpx", "-r", bad}, opts);
        EXPECT_EQ(r.status, 255) << bad;
        // The message must open with the option and its rejected value, not just the option's
        // name.
        EXPECT_EQ(r.err.rfind(std::string("velmor: ") + bad, 0), 0u) << r.err;
    }
}

}  // namespace
