// SPDX-License-Identifier: MIT
// Datums and grids through the binary: velmor -c IN -d DATUM -g GRID ...
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "process.hpp"

namespace {

using testsupport::run_velmor;
using testsupport::RunOptions;

struct Geodesy : ::testing::Test {
    testsupport::TempDir dir;
    RunOptions opts;

    Geodesy() {
        // No velmor.cfg and no database in the working directory or on PATH:
        // the build finds the source tree's data/.
        opts.cwd = dir.path();
        opts.env["PATH"] = "/usr/bin:/bin";
    }
};

// The waypoint lines of a native file (after the header).
std::vector<std::string> lines_after_header(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        if (!line.empty() && line[0] != ';') out.push_back(line);
    return out;
}

TEST_F(Geodesy, BritishNationalGridMatchesTheOrdnanceSurvey) {
    // Caister water tower, OSGB36 latitude/longitude of the Ordnance Survey's
    // guide: E 651409.903 m, N 313177.270 m.
    dir.write("in.txt", "52deg 39min 27.2531sec 1deg 43min 4.5177sec 0.0 OSGB36 CAISTER \"WATER TOWER\";\n");
    auto r = run_velmor({"-c", "in.txt", "-w", "-d", "OSGB36", "-g", "BNG"}, opts);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    auto lines = lines_after_header(r.out);
    ASSERT_EQ(lines.size(), 1u) << r.out;
    EXPECT_EQ(lines[0].substr(0, 22), "651.410 313.177 0 OSGB") << lines[0];
}

TEST_F(Geodesy, Wgs84ThroughOsgb36ToTheNationalGridAndBack) {
    dir.write("in.txt",
              "52.658deg 1.716deg 0.0 WGS84 CAISTER \"EAST\";\n"
              "51.4779deg -0.0015deg 0.0 WGS84 GREENWICH \"OBSERVATORY\";\n");
    auto r = run_velmor({"-c", "in.txt", "-w", "-d", "OSGB36", "-g", "OSGB", "-f", "bng.txt"}, opts);
    ASSERT_EQ(r.status, 0) << r.err;
    auto lines = lines_after_header(dir.read("bng.txt"));
    ASSERT_EQ(lines.size(), 2u);
    // About 100 m east of the WGS 84 meridian lies the Airy transit circle,
    // the zero of OSGB36 longitude: the national grid easting there is near
    // 538.9 km (its false easting 400 km plus 2 degrees of longitude).
    double e = std::atof(lines[1].c_str());
    EXPECT_NEAR(e, 538.9, 0.3) << lines[1];
    r = run_velmor({"-c", "bng.txt", "-w", "-m", "-d", "WGS84"}, opts);
    ASSERT_EQ(r.status, 0) << r.err;
    lines = lines_after_header(r.out);
    ASSERT_EQ(lines.size(), 2u);
    // The native file holds metres: back within a metre.
    EXPECT_NEAR(std::atof(lines[0].c_str()), 52.658, 1e-5) << lines[0];
    EXPECT_NEAR(std::atof(lines[0].c_str() + 12), 1.716, 2e-5) << lines[0];
    EXPECT_NEAR(std::atof(lines[1].c_str() + 12), -0.0015, 2e-5) << lines[1];
}

// A national grid without -d is taken on its own datum. The Airy transit
// circle at Greenwich (WGS 84 51 28 40.1 N, 0 0 5.3 W) lies in the square
// TQ 388 773 of the Ordnance Survey; the old observatory of Bern (WGS 84
// 46.95108 N, 7.43864 E, swisstopo) is the origin of LV03, 600 km / 200 km.
// On WGS 84 instead each is hundreds of metres off.
TEST_F(Geodesy, NationalGridsWithoutDatumUseTheirOwn) {
    dir.write("in.txt",
              "51deg 28min 40.1sec -0deg 0min 5.3sec 0.0 WGS84 AIRY \"TRANSIT CIRCLE\";\n"
              "46.95108deg 7.43864deg 0.0 WGS84 BERN \"OLD OBSERVATORY\";\n");
    struct Case {
        const char* grid;
        std::size_t line;
        double e_lo, e_hi, n_lo, n_hi;  // km
        const char* datum;
    } cases[] = {
        {"BNG", 0, 538.800, 538.900, 177.300, 177.400, "OSGB36"},
        {"lv03", 1, 599.995, 600.005, 199.995, 200.005, "CH1903"},
    };
    for (const Case& c : cases) {
        auto r = run_velmor({"-c", "in.txt", "-w", "-g", c.grid}, opts);
        ASSERT_EQ(r.status, 0) << r.err;
        std::string grid = std::string(c.grid) == "lv03" ? "LV03" : c.grid;
        EXPECT_EQ(r.err, "velmor: " + grid + " coordinates are defined on " + c.datum + ": using " + c.datum +
                             " (-d chooses another datum)\n");
        auto lines = lines_after_header(r.out);
        ASSERT_EQ(lines.size(), 2u) << r.out;
        const std::string& l = lines[c.line];
        double e = std::atof(l.c_str()), n = std::atof(l.c_str() + l.find(' '));
        EXPECT_TRUE(e >= c.e_lo && e < c.e_hi && n >= c.n_lo && n < c.n_hi) << l;
        EXPECT_NE(l.find(std::string(" ") + c.datum + " " + grid + " "), std::string::npos) << l;

        // -i keeps the note back; the coordinates stay.
        auto quiet = run_velmor({"-c", "in.txt", "-w", "-g", c.grid, "-i"}, opts);
        EXPECT_EQ(quiet.err, "");
        EXPECT_EQ(lines_after_header(quiet.out), lines);
    }

    // A -d that differs is done as asked, with a warning; the same datum by
    // another name is no difference. The configured default datum gives way.
    auto wgs = run_velmor({"-c", "in.txt", "-w", "-g", "BNG", "-d", "WGS84"}, opts);
    EXPECT_EQ(wgs.status, 0);
    EXPECT_EQ(wgs.err, "velmor: WARNING: BNG coordinates are defined on OSGB36; using WGS84 as asked\n");
    EXPECT_NE(lines_after_header(wgs.out)[0].find(" WGS84 BNG "), std::string::npos) << wgs.out;
    auto alias = run_velmor({"-c", "in.txt", "-w", "-g", "BNG", "-d", "osgb"}, opts);
    EXPECT_EQ(alias.err, "");
    dir.write("velmor.cfg", "datum: \"WGS84\";\n");
    auto configured = run_velmor({"-c", "in.txt", "-w", "-g", "BNG"}, opts);
    EXPECT_NE(lines_after_header(configured.out)[0].find(" OSGB36 BNG "), std::string::npos) << configured.out;
    // UTM serves any datum: nothing changes, nothing is said.
    auto utm = run_velmor({"-c", "in.txt", "-w", "-g", "UTM"}, opts);
    EXPECT_EQ(utm.err, "");
    EXPECT_NE(lines_after_header(utm.out)[0].find(" WGS84 UTM "), std::string::npos) << utm.out;
}

TEST_F(Geodesy, SouthernUtmRoundTripThroughANativeFile) {
    dir.write("in.txt",
              "-33deg 54min 0sec 18deg 24min 0sec 10.0 WGS84 CAPETOWN \"SOUTH\";\n"
              "0deg 9deg 0.0 WGS84 EQUATOR \"ZERO\";\n"
              "47deg 8.5deg 0.0 WGS84 NORTH \"ALPS\";\n");
    auto r = run_velmor({"-c", "in.txt", "-w", "-g", "UTM", "-f", "utm.txt"}, opts);
    ASSERT_EQ(r.status, 0) << r.err;
    auto lines = lines_after_header(dir.read("utm.txt"));
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_NE(lines[0].find("WGS84 UTM \"34H\" CAPETOWN"), std::string::npos) << lines[0];
    EXPECT_NEAR(std::atof(lines[0].c_str() + 8), 6245.888, 0.002) << lines[0];
    EXPECT_EQ(lines[1].substr(0, 6), "500.00") << lines[1];
    EXPECT_NE(lines[1].find(" 0.000 0 WGS84 UTM \"32N\""), std::string::npos) << lines[1];
    EXPECT_NE(lines[2].find("UTM \"32T\"  NORTH"), std::string::npos) << lines[2];
    // A later run reads the grid coordinates and finds the south again.
    r = run_velmor({"-c", "utm.txt", "-w", "-m"}, opts);
    ASSERT_EQ(r.status, 0) << r.err;
    lines = lines_after_header(r.out);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_NEAR(std::atof(lines[0].c_str()), -33.9, 1e-5) << lines[0];
    EXPECT_NEAR(std::atof(lines[0].c_str() + 12), 18.4, 1e-5) << lines[0];
    EXPECT_NEAR(std::atof(lines[1].c_str()), 0, 1e-5) << lines[1];
    EXPECT_NEAR(std::atof(lines[2].c_str()), 47, 1e-5) << lines[2];
}

TEST_F(Geodesy, UnknownNamesAndRangesEndTheRunWithoutOutput) {
    dir.write("in.txt", "-33.9deg 18.4deg 10.0 WGS84 CAPETOWN \"SOUTH\";\n");
    struct Case {
        std::vector<std::string> args;
        const char* err;
    } cases[] = {
        {{"-d", "NOPE"}, "velmor: unknown datum NOPE (in DATA/datum.cfg); velmor --list=datums shows them all\n"},
        {{"-g", "UTMX"}, "velmor: unknown grid UTMX (in DATA/grid.cfg); did you mean UTM?\n"},
        {{"-d", "OSGB36", "-g", "BNG"}, "velmor: fatal error\nvelmor: out of grid range\n"},
        {{"-g", "UTM", "-z", "61"}, "velmor: unknown UTM zone 61 (in DATA/grid.cfg); did you mean 1, 6 or 11?\n"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"-c", "in.txt", "-w", "-f", "out.txt"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        auto r = run_velmor(args, opts);
        EXPECT_EQ(r.status, 255) << c.err;
        // The databases' directory as this run found it.
        std::string err = std::regex_replace(r.err, std::regex("\\(in /[^()]*/(datum|grid)\\.cfg\\)"), "(in DATA/$1.cfg)");
        EXPECT_EQ(err, c.err);
        EXPECT_FALSE(std::ifstream(dir.file("out.txt")).good()) << c.err;
    }
}

TEST_F(Geodesy, DatabaseInTheWorkingDirectoryComesFirst) {
    dir.write("in.txt", "47deg 8.5deg 0.0 WGS84 NORTH \"ALPS\";\n");
    dir.write("grid.cfg", "GRID: MINE NOZONES: CM: 9 deg OE: 1000 km\n");
    auto r = run_velmor({"-c", "in.txt", "-w", "-g", "MINE"}, opts);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find(" WGS84 MINE  NORTH"), std::string::npos) << r.out;
    r = run_velmor({"-c", "in.txt", "-w", "-g", "UTM"}, opts);
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err, "velmor: unknown grid UTM (in grid.cfg); velmor --list=grids shows them all\n");
}

// A stray character in a database value is shown on standard error, a
// named line each, never mixed into data written to standard output.
TEST_F(Geodesy, StrayDatabaseCharactersGoToStandardError) {
    dir.write("in.txt", "47deg 8.5deg 0.0 WGS84 NORTH \"ALPS\";\n");
    dir.write("datum.cfg",
              "DATUM: WGS84 ELLIPSOID: WGS84\ndx: 0 m\n"
              "DATUM: MINE ELLIPSOID: WGS84\ndx: 5 m #\x1b\ndy: 1 m\n");
    auto r = run_velmor({"-c", "in.txt", "-w", "-m", "-d", "MINE"}, opts);
    ASSERT_EQ(r.status, 0) << r.err;
    // A control character is shown escaped: raw, it would act on the terminal.
    EXPECT_EQ(r.err,
              "velmor: stray characters #\\x1b skipped in line 4 while processing datum.cfg\n");
    EXPECT_EQ(r.out.find('#'), std::string::npos);
    EXPECT_NE(r.out.find(" MINE  NORTH"), std::string::npos) << r.out;
}

// An installation under any prefix (cmake --install build --prefix DIR) finds
// the databases it installed beside its bin/, not those of the configured
// prefix or of the source tree: a datum known only to the installed copy.
TEST_F(Geodesy, InstalledProgramFindsItsOwnShareDirectory) {
    namespace fs = std::filesystem;
    fs::path prefix = fs::path(dir.path()) / "prefix";
    fs::create_directories(prefix / "bin");
    fs::create_directories(prefix / "share" / "velmor");
    fs::copy_file(testsupport::velmor_binary(), prefix / "bin" / "velmor");
    for (const char* db : {"ell.cfg", "datum.cfg", "grid.cfg"})
        fs::copy_file(fs::path(testsupport::source_dir()) / "data" / db, prefix / "share" / "velmor" / db);
    std::ofstream(prefix / "share" / "velmor" / "datum.cfg", std::ios::app) << "\nALIAS: INSTALLED WGS84\n";
    fs::create_directories(fs::path(dir.path()) / "work");
    opts.cwd = dir.file("work");
    testsupport::write_file(dir.file("work/in.txt"), "47deg 8.5deg 0.0 WGS84 NORTH \"ALPS\";\n");
    auto r = testsupport::run_process((prefix / "bin" / "velmor").string(),
                                      {"-c", "in.txt", "-w", "-m", "-d", "INSTALLED"}, opts);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find(" INSTALLED  NORTH"), std::string::npos) << r.out;
}

}  // namespace

namespace {

// A zone forced with -z holds only the points its grid coordinates give
// back: one 90 degrees or more from the central meridian would read back
// folded onto the near side (46N 120E as 46N 78E), so the run ends naming
// it, before anything is written. Points within reach of the zone convert.
TEST_F(Geodesy, ForcedZoneRefusesPointsItCannotGiveBack) {
    struct Case {
        const char* point;
        int status;
        const char* err;
    } cases[] = {
        {"46deg 120deg 0 WGS84 FAR C;\n", 255,
         "velmor: Fatal error\nvelmor: <FAR> cannot be given in zone 32T of grid UTM (at 46.000000 120.000000): its "
         "grid coordinates would read back as another point\n"},
        {"0deg 100deg 0 WGS84 EQ C;\n", 255,
         "velmor: Fatal error\nvelmor: <EQ> cannot be given in zone 32N of grid UTM (at 0.000000 100.000000): its "
         "grid coordinates would read back as another point\n"},
        {"46deg 98.9deg 0 WGS84 NEAR C;\n", 0, ""},  // 89.9 degrees off: still the same point
        {"0deg 9deg 0 WGS84 EQ9 C;\n", 0, ""},
    };
    for (const Case& c : cases) {
        dir.write("in.txt", c.point);
        auto r = run_velmor({"-c", "in.txt", "-g", "UTM", "-z", "32", "-f", "out.txt"}, opts);
        EXPECT_EQ(r.status, c.status) << c.point;
        EXPECT_EQ(r.err, c.err) << c.point;
        EXPECT_EQ(std::filesystem::exists(dir.file("out.txt")), c.status == 0) << c.point;
        if (c.status != 0) continue;
        // What was written reads back, to latitude/longitude, as the point.
        auto back = run_velmor({"-c", "out.txt", "-m", "-w"}, opts);
        EXPECT_EQ(back.status, 0) << back.err;
        std::string deg = std::string(c.point).substr(0, std::string(c.point).find(" WGS84"));
        double lat = std::stod(deg), lon = std::stod(deg.substr(deg.find(' ') + 1));
        std::istringstream line(lines_after_header(back.out).at(0));
        double blat = 0, blon = 0;
        line >> blat;
        line.ignore(8, ' ');
        line >> blon;
        EXPECT_NEAR(blat, lat, 1e-5) << back.out;
        EXPECT_NEAR(blon, lon, 1e-5) << back.out;
        std::filesystem::remove(dir.file("out.txt"));
    }
}

}  // namespace
