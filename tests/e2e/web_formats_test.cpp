// SPDX-License-Identifier: MIT
// GeoJSON and KML through the binary: GPX comes back from either as GPX
// writes it directly, GDAL reads velmor's files with the same features and
// coordinates, and a bad file changes nothing.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <regex>
#include <sstream>

#include "process.hpp"

namespace {

using testsupport::run_velmor;
using testsupport::RunOptions;

// Every field both formats can hold, absent and zero side by side.
constexpr const char* fixture = R"(<?xml version="1.0" encoding="UTF-8"?>
<gpx version="1.1" creator="t" xmlns="http://www.topografix.com/GPX/1/1"
 xmlns:gpxx="http://www.garmin.com/xmlschemas/GpxExtensions/v3"
 xmlns:gpxtpx="http://www.garmin.com/xmlschemas/TrackPointExtension/v2">
<wpt lat="46.5" lon="7.25"><ele>0</ele><time>1970-01-01T00:00:00Z</time><name>Caf&#xE9; &lt;A&gt; "B"</name><cmt>one
two</cmt><sym>Flag, Blue</sym><extensions><gpxx:WaypointExtension><gpxx:Proximity>150</gpxx:Proximity><gpxx:Temperature>0</gpxx:Temperature><gpxx:Depth>2.5</gpxx:Depth><gpxx:DisplayMode>SymbolAndDescription</gpxx:DisplayMode><gpxx:Address><gpxx:City>Bern</gpxx:City><gpxx:Country>CH</gpxx:Country></gpxx:Address></gpxx:WaypointExtension></extensions></wpt>
<wpt lat="-16.5" lon="179.999999999"><name>DATELINE</name></wpt>
<rte><name>R</name><number>4</number><extensions><gpxx:RouteExtension><gpxx:IsAutoNamed>false</gpxx:IsAutoNamed><gpxx:DisplayColor>DarkRed</gpxx:DisplayColor></gpxx:RouteExtension></extensions>
<rtept lat="1" lon="2"/><rtept lat="1.5" lon="-2.5"><ele>10</ele></rtept></rte>
<trk><name>T</name><trkseg>
<trkpt lat="10" lon="-179.9"><ele>5.5</ele><time>2024-05-01T10:00:00Z</time><extensions><gpxtpx:TrackPointExtension><gpxtpx:hr>120</gpxtpx:hr></gpxtpx:TrackPointExtension></extensions></trkpt>
<trkpt lat="10.1" lon="179.95"><time>2024-05-01T10:00:05Z</time><extensions><gpxtpx:TrackPointExtension><gpxtpx:atemp>-2</gpxtpx:atemp><gpxtpx:cad>80</gpxtpx:cad></gpxtpx:TrackPointExtension></extensions></trkpt>
</trkseg><trkseg><trkpt lat="11" lon="179"><time>2024-05-01T11:00:00Z</time></trkpt><trkpt lat="11.5" lon="179.5"><time>2024-05-01T11:00:01Z</time></trkpt></trkseg></trk>
<trk><name>UNTIMED</name><trkseg><trkpt lat="20" lon="20"><ele>1</ele></trkpt><trkpt lat="20.5" lon="20.5"/></trkseg></trk>
</gpx>
)";

// Each test gets its own fixture object from gtest, and with it a fresh directory holding in.gpx,
// so no test sees another's output files. opts makes that directory the working directory, which
// is why the tests pass velmor bare file names and read the results back through dir.
struct WebFormats : ::testing::Test {
    testsupport::TempDir dir;
    RunOptions opts;
    WebFormats() {
        opts.cwd = dir.path();
        opts.env["PATH"] = "/usr/bin:/bin";
        // getenv gives null for an unset variable, and a string must not be built from null, so TZ
        // is passed on only when it is set.
        if (const char* tz = std::getenv("TZ")) opts.env["TZ"] = tz;
        dir.write("in.gpx", fixture);
    }
    // For runs that must succeed. A gtest ASSERT cannot be used in a function that returns a
    // value, so a bad status is recorded as a failure and the test goes on with the result. Runs
    // meant to fail call run_velmor directly.
    testsupport::RunResult velmor(const std::vector<std::string>& args) {
        auto r = run_velmor(args, opts);
        EXPECT_EQ(r.status, 0) << r.err;
        return r;
    }
};

// The GPX without its metadata, which hold the time of the run.
std::string without_metadata(std::string text) {
    std::size_t a = text.find("<metadata>"), b = text.find("</metadata>\n");
    // The 12 is the length of the closing tag with its newline (11 + 1), so with a = 100 and b =
    // 180 the erase takes 92 characters. A text lacking either tag comes back unchanged.
    if (a != std::string::npos && b != std::string::npos) text.erase(a, b + 12 - a);
    return text;
}

TEST_F(WebFormats, GpxComesBackWhole) {
    velmor({"-c", "in.gpx", "-e", "-f", "direct.gpx"});
    // The reference is velmor's own GPX output and not the fixture text, so differences in layout
    // between the two do not count.
    const std::string direct = without_metadata(dir.read("direct.gpx"));
    for (auto [option, file] : {std::pair{"-j", "mid.geojson"}, std::pair{"-k", "mid.kml"}}) {
        // The name given is "mid" without an extension, yet the next command reads mid.geojson or
        // mid.kml: the writer adds the extension that belongs to the option.
        velmor({"-c", "in.gpx", option, "-f", "mid"});
        velmor({"-c", file, "-e", "-f", std::string(file) + ".gpx"});
        EXPECT_EQ(without_metadata(dir.read(std::string(file) + ".gpx")), direct) << option << "\n" << dir.read(file);
    }
}

// A malformed file ends the run with 255 and its place; the output file is
// not made.
TEST_F(WebFormats, BadFileWritesNothing) {
    // The second line has its stray brace as the 19th character, counted from 1: 13 for the quoted
    // key, then colon, bracket, 1, comma and 2 make 18. That is the column the message must name.
    dir.write("bad.geojson", "{\"type\":\"Point\",\n\"coordinates\":[1,2}\n");
    // The closing kml tag comes while Placemark is still open. Only the line is fixed for this
    // case; the expected text stops before the column number.
    dir.write("bad.kml", "<?xml version=\"1.0\"?>\n<kml><Placemark></kml>\n");
    for (auto [file, message] : {std::pair{"bad.geojson", "GeoJSON error in line 2 column 19"},
                                 std::pair{"bad.kml", "KML error in line 2 column"}}) {
        auto r = run_velmor({"-c", file, "-e", "-f", "out.gpx"}, opts);
        EXPECT_EQ(r.status, 255) << file;
        EXPECT_NE(r.err.find(message), std::string::npos) << r.err;
        EXPECT_NE(access((dir.path() + "/out.gpx").c_str(), F_OK), 0) << file;
    }
}

// --lines-as-routes: the lines of other programs' files become routes,
// numbered after the routes the file has, each a route of its own.
TEST_F(WebFormats, LinesAsRoutes) {
    // One feature is marked as route number 1, the other is an unmarked line in two parts.
    dir.write("lines.geojson",
              R"({"type":"FeatureCollection","features":[)"
              R"({"type":"Feature","properties":{"kind":"route","number":1},"geometry":{"type":"LineString","coordinates":[[1,2],[2,3]]}},)"
              R"({"type":"Feature","properties":{"name":"Path"},"geometry":{"type":"MultiLineString","coordinates":[[[1,2],[2,3]],[[3,4],[4,5]]]}}]})");
    dir.write("lines.kml",
              "<?xml version=\"1.0\"?>\n<kml xmlns=\"http://www.opengis.net/kml/2.2\"><Document><Placemark><name>Path</name>"
              "<LineString><coordinates>1,2 2,3</coordinates></LineString></Placemark></Document></kml>\n");
    auto json = velmor({"-c", "lines.geojson", "--lines-as-routes", "-e"});
    EXPECT_EQ(json.out.find("<trk>"), std::string::npos) << json.out;
    // The file's own route holds number 1, so the first part of Path gets 2. The KML file below
    // has no route, so its numbering starts at 1.
    EXPECT_NE(json.out.find("<rte><name>Path</name><number>2</number>"), std::string::npos) << json.out;
    auto kml = velmor({"-c", "lines.kml", "--lines-as-routes", "-e"});
    EXPECT_NE(kml.out.find("<rte><name>Path</name><number>1</number>"), std::string::npos) << kml.out;
    // Without the option the same lines are tracks.
    auto plain = velmor({"-c", "lines.kml", "-e"});
    EXPECT_NE(plain.out.find("<trk><name>Path</name>"), std::string::npos) << plain.out;
}

// The numbers of the geometries ogrinfo prints, in order.
std::vector<double> wkt_numbers(const std::string& out) {
    std::vector<double> v;
    std::istringstream lines(out);
    // Only lines that begin with a geometry type count, which keeps digits in names, times and
    // other attributes out of the result. A line such as "POINT Z (7.25 46.5 0)" adds three
    // numbers, a 2D point two, and the parts of a multi-line follow one another without a mark.
    static const std::regex geometry(R"(^\s*(POINT|LINESTRING|MULTILINESTRING|MULTIPOINT)( Z)? \()");
    static const std::regex number(R"(-?[0-9]+(\.[0-9]+)?(e[-+]?[0-9]+)?)");
    for (std::string line; std::getline(lines, line);) {
        if (!std::regex_search(line, geometry)) continue;
        for (std::sregex_iterator it(line.begin(), line.end(), number), end; it != end; ++it)
            v.push_back(std::stod(it->str()));
    }
    return v;
}

// Adds up the counts of all layers, so the total does not depend on how a format divides the
// features: layers of 2 and 3 give 5. Without any count it is 0.
long feature_count(const std::string& out) {
    long n = 0;
    static const std::regex count(R"(Feature Count: ([0-9]+))");
    for (std::sregex_iterator it(out.begin(), out.end(), count), end; it != end; ++it) n += std::stol((*it)[1]);
    return n;
}

TEST_F(WebFormats, GdalReadsTheSameFeaturesAndCoordinates) {
    if (access("/usr/bin/ogrinfo", X_OK) != 0) GTEST_SKIP() << "ogrinfo (gdal-bin) is not installed";
    // Longitude, latitude, elevation of every point as GDAL gives them; a
    // line with some elevations is 3D, its other points at 0.
    const std::vector<double> want = {7.25, 46.5,  0,  179.999999999, -16.5, 2,   1,   0,    -2.5, 1.5,
                                      10,   -179.9, 10, 5.5,           179.95, 10.1, 0,   179,  11,   0,
                                      179.5, 11.5,  0,  20,            20,    1,   20.5, 20.5, 0};
    for (auto [option, file] : {std::pair{"-j", "out.geojson"}, std::pair{"-k", "out.kml"}}) {
        velmor({"-c", "in.gpx", option, "-f", "out"});
        // ogrinfo runs without opts, hence not in the test's directory, and needs the path from
        // dir.file. The summary (-so) gives the counts but no geometries, so a second run prints
        // those.
        auto summary = testsupport::run_process("/usr/bin/ogrinfo", {"-ro", "-al", "-so", dir.file(file)});
        ASSERT_EQ(summary.status, 0) << summary.err;
        // Two waypoints, one route and two tracks; the track with two segments is still one
        // feature.
        EXPECT_EQ(feature_count(summary.out), 5) << summary.out;
        auto full = testsupport::run_process("/usr/bin/ogrinfo", {"-ro", "-al", "-q", dir.file(file)});
        std::vector<double> got = wkt_numbers(full.out);
        // Must stop the test on a mismatch, since the loop below indexes got by the size of want.
        ASSERT_EQ(got.size(), want.size()) << option << "\n" << full.out;
        for (std::size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-9) << option << " " << i;
    }
}

}  // namespace
