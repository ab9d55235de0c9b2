// SPDX-License-Identifier: MIT
#include "formats/ozi/writer.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "ozi_test_support.hpp"
#include "process.hpp"
#include "selection.hpp"

namespace {

using testsupport::WriteRequest;

// 2000-01-01 12:00:00 UTC
constexpr std::int64_t noon_2000 = 946728000;

// The returned pointer is the very entry in the waypoint list, so a test can still change fields
// after the call, and a route given the same pointer shares the waypoint instead of holding a
// copy.
core::Waypoint* add_waypoint(core::Store& s, const char* name, double lat, double lon) {
    core::Waypoint* w = testsupport::latlon_waypoint(s, name, lat, lon);
    s.waypoint_list.push_back(w);
    return w;
}

// The results of a run. The two strings are replaced on each call of write(), while the directory
// keeps its files, so a second call with the same object can meet the output of the first.
struct Written {
    testsupport::TempDir dir;
    std::string err;
    std::string out;  // standard output
    // Takes a name relative to the directory, unlike WriteRequest::file, which the tests fill with
    // the full path from dir.file().
    std::string file(const std::string& name) const { return dir.read(name); }
};

// Runs the writer through write_selected and gathers what it printed. The request is taken by
// value, so filling in the configuration leaves the caller's request as it was and ready for
// another run. An exception from the writer passes through before the texts are stored, so a test
// that expects one calls write_selected itself.
void write(Written& w, core::Store& store, WriteRequest req, const core::Config& cfg = {},
           formats::WriteStatus expected = formats::WriteStatus::written) {
    // The capture comes before the reporter because the reporter writes to its stream.
    testsupport::Capture err;
    core::Reporter rep(err.f);
    testsupport::StdoutCapture out;
    req.config = cfg;
    // EXPECT and not ASSERT: with a wrong status the texts are still collected, and the caller's
    // own checks can show more.
    EXPECT_EQ(testsupport::write_selected(formats::ozi::write_ozi, core::Format::ozi, rep, store, req), expected);
    w.out = out.text();
    w.err = err.text();
}

// Returns the line with its newline. For "a\nb\n", n = 2 gives "b\n" and n = 3 gives "", which the
// tests use to prove that nothing follows. n may be at most one past the last line: further on,
// find returns npos, npos + 1 wraps to 0, and the search starts again at the first line.
std::string line_of(const std::string& file, int n) {  // 1-based
    std::size_t start = 0;
    for (int i = 1; i < n; ++i) start = file.find('\n', start) + 1;
    return file.substr(start, file.find('\n', start) + 1 - start);
}

TEST(OziWriter, WaypointLines) {
    // Dates are days since 1899-12-30 in local time (winter here).
    std::string noon = ozitest::in_zurich() ? " 36526.5416667" : " 36526.5000000";
    struct Case {
        const char* what;
        // A plain function pointer, so the lambdas in the table must not capture anything;
        // noon_2000 is still usable because it is a constant at namespace scope.
        void (*set)(core::Waypoint&);
        // Decides whether the proximity is written: the same 12.9 gives 12 when this is false and
        // 0 when it is true.
        bool from_device;
        std::string line;
    };
    const Case cases[] = {
        {"plain, comma in the comment, feet, proximity",
         [](core::Waypoint& w) {
             // A comma would split the field, so the byte 0xD1 is expected in its place.
             w.comment = "main, station";
             // Metres in, whole feet out: 100 / 0.3048 is 328.08, written as 328.
             w.set_alt(100);
             // The fraction is cut, not rounded: 12.9 becomes 12.
             w.extra().proximity = 12.9;
         },
         false,
         "1,ALPHA,  47.376886,   8.541694,             , 70, 1, 4,         0,     65535,main\xD1 station, 0, 0,   12,"
         "    328, 6, 0,17,0,10.0,2,,,\n"},
        {"receiver data: no proximity; no altitude is -777",
         [](core::Waypoint& w) { w.extra().proximity = 12.9; },
         true,
         "1,ALPHA,  47.376886,   8.541694,             , 70, 1, 4,         0,     65535,, 0, 0,    0,   -777, 6, 0,17,"
         "0,10.0,2,,,\n"},
        {"date, symbol without code, display symbol only, clamped position",
         [](core::Waypoint& w) {
             // 2000-01-01 is day 36526. Noon adds 12/24 = .5 in UTC, and in Zurich, an hour ahead,
             // 13/24 = .5416667.
             w.set_time(noon_2000);
             w.symbol = 16385;  // int: no OziExplorer code of its own
             w.display = 1;
             // Out of range positions are clamped to the limit and not wrapped around: 91 becomes
             // 90 and -200 becomes -180, where wrapping would give 160.
             w.lat = 91;
             w.lon = -200;
             // The expected text is split after \xD1 because B is a hex digit and would otherwise
             // be read as part of the escape.
             w.name = "A,B";
         },
         false,
         "1,A\xD1" "B,  90.000000,-180.000000," + noon + ", 174, 1, 4,         0,     65535,, 0, 1,    0,   -777, 6, 0,17,"
         "0,10.0,2,,,\n"},
        {"unknown symbol, display with comment, below sea level",
         [](core::Waypoint& w) {
             // A symbol the writer cannot map comes out as -1.
             w.symbol = 9000;
             w.display = 3;
             // Feet are cut towards zero below sea level too: -10 m is -32.8 feet, written as -32
             // and not -33.
             w.set_alt(-10);
             // A number already set is kept as the first field, where the other cases get 1.
             w.ozi_number = 42;
         },
         false,
         "42,ALPHA,  47.376886,   8.541694,             , -1, 1, 4,         0,     65535,, 0, 2,    0,    -32, 6, 0,17,"
         "0,10.0,2,,,\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh store for each case, since numbers given to waypoints must not carry over: the
        // expected lines count from 1.
        core::Store store;
        core::Waypoint* w = add_waypoint(store, "ALPHA", 47.376886, 8.541694);
        c.set(*w);
        Written out;
        WriteRequest req;
        // The base name has no extension; the writer adds .wpt itself.
        req.file = out.dir.file("x");
        req.from_device = c.from_device;
        write(out, store, req);
        std::string wpt = out.file("x.wpt");
        std::string header = "OziExplorer Waypoint File Version 1.1\nWGS 84\nReserved 2\ngarmin\n";
        EXPECT_EQ(wpt.substr(0, header.size()), header);
        EXPECT_EQ(line_of(wpt, 5), c.line);
        EXPECT_EQ(line_of(wpt, 6), "");
    }
}

// Four different values, so that two settings written to each other's place would be noticed. They
// replace the 17, 6, 65535 and 0 seen in the default lines, in the order they are set here; in the
// file, ozi_fcl stands before ozi_bcl.
TEST(OziWriter, ConfiguredLayoutValues) {
    core::Store store;
    add_waypoint(store, "ALPHA", 1.5, 2.5);
    core::Config cfg;
    cfg.ozi_ssz = 51;
    cfg.ozi_fsz = 72;
    cfg.ozi_bcl = 16777215;
    cfg.ozi_fcl = 255;
    Written out;
    WriteRequest req;
    req.file = out.dir.file("x");
    write(out, store, req, cfg);
    EXPECT_EQ(line_of(out.file("x.wpt"), 5),
              "1,ALPHA,   1.500000,   2.500000,             , 70, 1, 4,       255,  16777215,, 0, 0,    0,   -777, 72,"
              " 0,51,0,10.0,2,,,\n");
}

// Takes the C library's own output as the reference, so the writer must match printf in rounding,
// sign and padding.
TEST(OziWriter, PositionsAsPrintfWritesThem) {
    // Values near the edges of six decimals: -0.0 and -1e-9 keep their sign as -0.000000, the ones
    // near half a unit depend on the exact binary value, and 89.9999996 rounds up to 90.000000.
    const double values[] = {0.0, -0.0, -1e-9, 4e-7, 5e-7, -5e-7, 0.0000015, 12.3456785, -12.3456785,
                             89.9999996, -89.9999996, 1.0 / 3, -89.99999951};
    core::Store store;
    // Half the value as longitude gives a second number to round on the same line.
    for (double v : values) add_waypoint(store, "P", v, v / 2);
    Written out;
    WriteRequest req;
    req.file = out.dir.file("x");
    write(out, store, req);
    std::string wpt = out.file("x.wpt");
    for (std::size_t i = 0; i < std::size(values); ++i) {
        char expected[64];
        // Widening a double to long double is exact, so both sides format the same number. The
        // space flag keeps a column for the sign of positive values.
        std::snprintf(expected, sizeof expected, "% 11.6Lf,% 11.6Lf,", static_cast<long double>(values[i]),
                      static_cast<long double>(values[i] / 2));
        std::string line = line_of(wpt, 5 + static_cast<int>(i));
        // Skips the number and name fields by their commas, then compares 24 characters: two
        // fields of eleven, each with its comma.
        EXPECT_EQ(line.substr(line.find(',', line.find(',') + 1) + 1, 24), expected) << values[i];
    }
}

// Numbers are given as the routes are walked: GAMMA 1, ALPHA 2, BETA 3, while DELTA keeps its 7.
// ALPHA is in two routes and has number 2 in both. A W line holds the route number, the place
// within the route and then this waypoint number.
TEST(OziWriter, RoutesNumberTheirPointsAndShareThem) {
    core::Store store;
    core::Waypoint* a = add_waypoint(store, "ALPHA", 47.376886, 8.541694);
    core::Waypoint* b = add_waypoint(store, "BETA", 46.94809, 7.44744);
    core::Waypoint* c = add_waypoint(store, "GAMMA", 46.0, 7.0);
    core::Waypoint* d = add_waypoint(store, "DELTA", 45.0, 6.0);
    d->ozi_number = 7;  // read from an OziExplorer file: kept
    c->comment = "x,y";
    core::Route* r1 = store.new_route();
    r1->number = 1;
    r1->name = "TRIP, DAY 1";
    // Against the order of the waypoint list on purpose: it shows that the route, not the list,
    // decides who is numbered first.
    r1->points = {c, a};
    core::Route* r2 = store.new_route();
    r2->number = 2;
    r2->color = 10;  // Red
    r2->points = {a, b, d};
    // A route without points still gets its R line, with an empty description where the others
    // name their first and last point.
    core::Route* r3 = store.new_route();
    r3->number = 3;
    r3->name = "EMPTY";
    store.route_list = {r1, r2, r3};

    Written out;
    WriteRequest req;
    req.file = out.dir.file("trip.wpt");
    write(out, store, req);
    EXPECT_EQ(out.file("trip.rte"),
              "OziExplorer Route File Version 1.0\nWGS 84\nReserved 1\nReserved 2\n"
              "R,  1,TRIP\xD1 DAY 1     ,GAMMA - ALPHA,8388608\n"
              "W,  1,  1,  1, GAMMA           ,  46.000000,   7.000000,             , 70, 1, 4,         0,     65535,"
              "x\xD1y, 0, 0\n"
              "W,  1,  2,  2, ALPHA           ,  47.376886,   8.541694,             , 70, 1, 4,         0,     65535,"
              ", 0, 0\n"
              "R,  2,                ,ALPHA - DELTA,16711680\n"
              "W,  2,  1,  2, ALPHA           ,  47.376886,   8.541694,             , 70, 1, 4,         0,     65535,"
              ", 0, 0\n"
              "W,  2,  2,  3, BETA            ,  46.948090,   7.447440,             , 70, 1, 4,         0,     65535,"
              ", 0, 0\n"
              "W,  2,  3,  7, DELTA           ,  45.000000,   6.000000,             , 70, 1, 4,         0,     65535,"
              ", 0, 0\n"
              "R,  3,EMPTY           ,,8421376\n");
    // Each waypoint once, route points first, in the order they were numbered.
    std::string wpt = out.file("trip.wpt");
    std::vector<std::string> names;
    // Searching for the comma from index 2 skips the one after the number, which works because the
    // numbers here have one digit. The loop ends at the empty string line_of gives just past the
    // last line.
    for (int n = 5; !line_of(wpt, n).empty(); ++n) names.push_back(line_of(wpt, n).substr(0, line_of(wpt, n).find(',', 2)));
    EXPECT_EQ(names, (std::vector<std::string>{"1,GAMMA", "2,ALPHA", "3,BETA", "7,DELTA"}));
    EXPECT_EQ(out.err, "");
}

// Several tracks go to one file each, with the track number in the name. The line before the
// points holds their count, 3 and 1 here.
TEST(OziWriter, TrackFiles) {
    core::Store store;
    core::Track* t1 = store.new_track();
    t1->number = 1;
    t1->name = "ACTIVE, LOG";
    core::Track* t2 = store.new_track();
    t2->number = 2;
    t2->color = 10;
    store.track_list = {t1, t2};
    // The points belong to a track only and are not put in the waypoint list, so that list stays
    // empty and no waypoint file is due.
    auto point = [&](core::Track* t, double lat, double lon, double alt, std::int64_t time, bool seg) {
        core::Waypoint* p = store.new_waypoint();
        p->lat = lat;
        p->lon = lon;
        // Track altitudes are in feet with one decimal, rounded: 100 m gives 328.1 and -2.5 m
        // gives -8.2, unlike the whole feet of a waypoint line.
        p->set_alt(alt);
        if (time != 0) p->set_time(time);  // 0: a point without time
        p->new_segment = seg;
        t->points.push_back(p);
    };
    // 2020-07-01 00:00:00 UTC: summer time in Zurich.
    constexpr std::int64_t summer = 1593561600;
    point(t1, 47.5, 8.25, 100, noon_2000, true);
    // Without a time the day column is blank and the date and time fields are empty, but their
    // commas stay.
    point(t1, -47.5, -8.25, -2.5, 0, false);
    point(t1, 47.5, 8.25, 0, summer, true);
    point(t2, 1, 2, 0, 0, true);

    Written out;
    WriteRequest req;
    req.file = out.dir.file("trip");
    write(out, store, req);
    bool zurich = ozitest::in_zurich();
    EXPECT_EQ(out.file("trip01.plt"),
              std::string("OziExplorer Track Point File Version 2.1\nWGS 84\nAltitude is in Feet\nReserved 3\n"
                          "0,2,8388608, ACTIVE\xD1 LOG,0,0,0,8388608\n3\n") +
                  (zurich ? "  47.500000,   8.250000,1,  328.1, 36526.5416667, 01-Jan-00, 13:00:00\n"
                          : "  47.500000,   8.250000,1,  328.1, 36526.5000000, 01-Jan-00, 12:00:00\n") +
                  " -47.500000,  -8.250000,0,   -8.2,             ,,\n" +
                  // Summer time is left out: an hour ahead, as in winter.
                  (zurich ? "  47.500000,   8.250000,1,    0.0, 44013.0416667, 01-Jul-20, 01:00:00\n"
                          : "  47.500000,   8.250000,1,    0.0, 44013.0000000, 01-Jul-20, 00:00:00\n"));
    EXPECT_EQ(out.file("trip02.plt"),
              "OziExplorer Track Point File Version 2.1\nWGS 84\nAltitude is in Feet\nReserved 3\n"
              "0,2,16711680, ,0,0,0,16711680\n1\n"
              "   1.000000,   2.000000,1,    0.0,             ,,\n");
    EXPECT_FALSE(access(out.dir.file("trip.wpt").c_str(), F_OK) == 0);  // empty kinds: no file
}

// Checks the naming rule alone, without writing a file.
TEST(OziWriter, OutputNames) {
    using formats::ozi::output_name;
    struct Case {
        // No value means that no file was given; the result then has no value either.
        std::optional<std::string> base;
        const char* ext;
        // -1 asks for a name without a number. Others are padded to two digits, so 1 gives 01,
        // while 100 keeps its three.
        int number;
        std::optional<std::string> name;
    };
    // An extension equal to the wanted one but in upper case is accepted: trip.WPT stays as it is
    // for .wpt, and trip.PLT with number 3 loses its ending and becomes trip03.plt.
    const Case cases[] = {
        {"trip", ".wpt", -1, "trip.wpt"},
        {"trip", ".plt", 1, "trip01.plt"},
        {"trip.wpt", ".wpt", -1, "trip.wpt"},
        {"trip.WPT", ".wpt", -1, "trip.WPT"},
        {"trip.PLT", ".plt", 3, "trip03.plt"},
        {"trip.wpt", ".rte", -1, "trip.rte"},
        {"trip.plt", ".wpt", -1, "trip.wpt"},
        {"trip.rte", ".plt", 12, "trip12.plt"},
        {"trip.WPT", ".rte", -1, "trip.WPT.rte"},  // only exact extensions are replaced
        {"trip.txt", ".wpt", -1, "trip.txt.wpt"},
        {"dir/trip", ".plt", 99, "dir/trip99.plt"},
        {"trip", ".plt", 100, "trip100.plt"},  // a file of its own, never standard output
        {std::nullopt, ".wpt", -1, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(output_name(c.base, c.ext, c.number), c.name) << c.base.value_or("(none)") << " " << c.ext << " " << c.number;
}

TEST(OziWriter, OneTrackAndTrackFilter) {
    core::Store store;
    for (int n = 0; n < 2; ++n) {
        core::Track* t = store.new_track();
        t->number = n + 1;
        t->name = n ? "SECOND" : "FIRST";
        core::Waypoint* p = store.new_waypoint();
        t->points.push_back(p);
        store.track_list.push_back(t);
    }
    {
        // The name is numbered when the list holds several tracks, even if
        // only one of them is written.
        Written out;
        WriteRequest req;
        req.file = out.dir.file("trip");
        // Lower case on purpose: the filter finds SECOND whatever the case.
        req.select.track_name = "second";
        write(out, store, req);
        EXPECT_EQ(out.file("trip02.plt").substr(0, 40), "OziExplorer Track Point File Version 2.1");
        EXPECT_NE(access(out.dir.file("trip01.plt").c_str(), F_OK), 0);
        EXPECT_EQ(out.err, "");
    }
    // With one track left in the list the file is plain trip.plt, although the track still has
    // number 1.
    store.track_list.resize(1);
    {
        Written out;
        WriteRequest req;
        req.file = out.dir.file("trip.wpt");
        write(out, store, req);
        EXPECT_NE(out.file("trip.plt").find("0,2,8388608, FIRST,0,0,0,8388608\n1\n"), std::string::npos);
    }
}

// The warnings come in the order route, waypoint, track. The waypoint and route files are still
// written with just their header, while a track filter without a match leaves no file.
TEST(OziWriter, FiltersThatFindNothingWarn) {
    core::Store store;
    add_waypoint(store, "ALPHA", 1, 2);
    core::Route* r = store.new_route();
    r->number = 4;
    r->points = {store.waypoint_list[0]};
    store.route_list = {r};
    core::Track* t = store.new_track();
    t->points.push_back(store.new_waypoint());
    store.track_list = {t};

    Written out;
    WriteRequest req;
    req.file = out.dir.file("x");
    req.select.waypoint_name = "NONE";
    req.select.route_number = 5;
    req.select.track_name = "NONE";
    write(out, store, req);
    EXPECT_EQ(out.err,
              "velmor: no such route\n"
              "velmor: no such waypoint: NONE\n"
              "velmor: no such track: NONE\n");
    EXPECT_EQ(out.file("x.wpt"), "OziExplorer Waypoint File Version 1.1\nWGS 84\nReserved 2\ngarmin\n");
    EXPECT_EQ(out.file("x.rte"), "OziExplorer Route File Version 1.0\nWGS 84\nReserved 1\nReserved 2\n");
    EXPECT_NE(access(out.dir.file("x.plt").c_str(), F_OK), 0);

    // Filters that match: that route (with its point in the waypoint file),
    // that waypoint.
    Written hit;
    req.file = hit.dir.file("x");
    // The request is used again, so the old filters must be cleared first, or the track name that
    // matches nothing would warn again.
    req.select = {};
    req.select.route_number = 4;
    req.select.waypoint_name = "alpha";
    write(hit, store, req);
    EXPECT_EQ(hit.err, "");
    // With a single point, the first and last names in the description are the same waypoint.
    EXPECT_EQ(line_of(hit.file("x.rte"), 5), "R,  4,                ,ALPHA - ALPHA,128\n");
    EXPECT_EQ(line_of(hit.file("x.wpt"), 5).substr(0, 8), "1,ALPHA,");
    // ALPHA is chosen twice, by the route and by its name, and still appears once.
    EXPECT_EQ(line_of(hit.file("x.wpt"), 6), "");
}

// The store has no routes, so no route header appears between the two other parts. The track point
// also shows the defaults: altitude -777.0 for none, and a blank time.
TEST(OziWriter, WithoutFileEverythingGoesToStandardOutput) {
    core::Store store;
    add_waypoint(store, "ALPHA", 1, 2);
    core::Track* t = store.new_track();
    t->points.push_back(store.new_waypoint());
    store.track_list = {t};
    Written out;
    write(out, store, WriteRequest{});
    // Waypoints, routes, tracks: each file whole, with its own header.
    EXPECT_EQ(out.out,
              "OziExplorer Waypoint File Version 1.1\nWGS 84\nReserved 2\ngarmin\n"
              "1,ALPHA,   1.000000,   2.000000,             , 70, 1, 4,         0,     65535,, 0, 0,    0,   -777, 6,"
              " 0,17,0,10.0,2,,,\n"
              "OziExplorer Track Point File Version 2.1\nWGS 84\nAltitude is in Feet\nReserved 3\n"
              "0,2,0, ,0,0,0,0\n1\n"
              "   0.000000,   0.000000,0, -777.0,             ,,\n");
}

// Big enough that the files are written in several pieces: on standard
// output each one still comes whole, after the other.
TEST(OziWriter, BigContentsOnStandardOutputDoNotInterleave) {
    core::Store store;
    core::Route* r = store.new_route();
    r->number = 1;
    store.route_list.push_back(r);
    // The waypoints are in the list and in the route, so both files are long and both use the
    // numbers 1 to 3000.
    for (int i = 0; i < 3000; ++i) r->points.push_back(add_waypoint(store, ("WP" + std::to_string(i)).c_str(), 1, 2));
    for (int n = 0; n < 2; ++n) {
        core::Track* t = store.new_track();
        t->number = n;
        for (int i = 0; i < 3000; ++i) t->points.push_back(store.new_waypoint());
        store.track_list.push_back(t);
    }
    Written out;
    write(out, store, WriteRequest{});
    const std::string plt_header = "OziExplorer Track Point File Version 2.1\n";
    std::size_t rte = out.out.find("OziExplorer Route File Version 1.0\n");
    std::size_t plt = out.out.find(plt_header);
    // These are ASSERTs because the pieces below are cut at these positions, which makes sense
    // only if the parts were found in this order.
    ASSERT_EQ(out.out.find("OziExplorer Waypoint File Version 1.1\n"), 0u);
    ASSERT_NE(rte, std::string::npos);
    ASSERT_GT(plt, rte);
    std::string waypoints = out.out.substr(0, rte);
    std::string routes = out.out.substr(rte, plt - rte);
    std::string tracks = out.out.substr(plt);
    // Four header lines, one R line and 3000 W lines.
    EXPECT_EQ(std::count(routes.begin(), routes.end(), '\n'), 4 + 1 + 3000);
    // The search starts at 1 to pass the first track's header at position 0.
    std::size_t second = tracks.find(plt_header, 1);
    ASSERT_NE(second, std::string::npos);
    // Four header lines, then the settings line and the point count, then 3000 points.
    EXPECT_EQ(std::count(tracks.begin(), tracks.begin() + static_cast<long>(second), '\n'), 4 + 2 + 3000);
    EXPECT_EQ(std::count(tracks.begin() + static_cast<long>(second), tracks.end(), '\n'), 4 + 2 + 3000);
    // A waypoint line among the routes, or a W line among the waypoints below, would mean that
    // pieces of two files were mixed.
    EXPECT_EQ(routes.find("\n3000,"), std::string::npos);
    EXPECT_EQ(std::count(waypoints.begin(), waypoints.end(), '\n'), 4 + 3000);
    EXPECT_EQ(waypoints.find("\nW,"), std::string::npos);
    EXPECT_EQ(line_of(waypoints, 5 + 2999).substr(0, 12), "3000,WP2999,");
}

// When the file may not be replaced or cannot be opened, the contents go to standard output
// instead, and the run still counts as written.
TEST(OziWriter, ExistingFilesAndFilesThatCannotBeOpened) {
    core::Store store;
    add_waypoint(store, "ALPHA", 1, 2);
    {
        Written out;
        out.dir.write("x.wpt", "old\n");
        std::vector<std::string> asked;
        WriteRequest req;
        req.file = out.dir.file("x");
        req.ask = [&](std::string_view q) {
            // Stored as a string, since the view need not stay valid after the callback returns.
            // Comparing the whole list also proves that the question came just once.
            asked.emplace_back(q);
            return core::Answer::no;
        };
        write(out, store, req);
        EXPECT_EQ(asked, std::vector<std::string>{"<" + out.dir.file("x.wpt") + "> exists, overwrite? "});
        EXPECT_EQ(out.file("x.wpt"), "old\n");
        // 38 characters are the first header line with its newline.
        EXPECT_EQ(out.out.substr(0, 38), "OziExplorer Waypoint File Version 1.1\n");
        // A second output of the same store writes every waypoint again.
        req.ask = [](std::string_view) { return core::Answer::yes; };
        write(out, store, req);
        EXPECT_EQ(out.file("x.wpt").substr(0, 38), "OziExplorer Waypoint File Version 1.1\n");
        EXPECT_EQ(line_of(out.file("x.wpt"), 5).substr(0, 8), "1,ALPHA,");
        EXPECT_EQ(out.out, "");
    }
    {
        Written out;
        WriteRequest req;
        // The directory does not exist and is not created, so opening fails and gives a message
        // before the output falls back.
        req.file = out.dir.file("missing/x");
        write(out, store, req);
        EXPECT_EQ(out.err, "velmor: cannot open " + out.dir.file("missing/x.wpt") + "\n");
        EXPECT_EQ(out.out.substr(0, 38), "OziExplorer Waypoint File Version 1.1\n");
    }
}

TEST(OziWriter, WriteErrorIsFatalAndKeepsNothingHalfWritten) {
    core::Store store;
    add_waypoint(store, "ALPHA", 1, 2);
    testsupport::TempDir dir;
    // Linux opens /dev/full without complaint but fails writes to it for lack of space, so the
    // error comes from writing and not from opening.
    ASSERT_EQ(symlink("/dev/full", dir.file("x.wpt").c_str()), 0);
    testsupport::Capture err;
    core::Reporter rep(err.f);
    WriteRequest req;
    req.file = dir.file("x");
    req.ask = [](std::string_view) { return core::Answer::yes; };
    // Called directly and not through write(), so that the capture is still there to be read after
    // the exception.
    EXPECT_THROW(testsupport::write_selected(formats::ozi::write_ozi, core::Format::ozi, rep, store, req),
                 core::FatalExit);
    EXPECT_EQ(err.text(), "velmor: Fatal error\nvelmor: cannot write to " + dir.file("x.wpt") + "\n");
}

// Whole feet and metres beyond an int would be read back as other values:
// the writer refuses with a message and writes no file.
TEST(OziWriter, AltitudeAndProximityBeyondTheFieldEndTheRun) {
    for (int which = 0; which < 2; ++which) {
        core::Store store;
        core::Waypoint* w = add_waypoint(store, "HIGH", 1, 2);
        // Both values pass the largest 32-bit int, 2147483647: 1e12 m is about 3.28e12 feet, and
        // 3e9 is too large as it stands.
        if (which == 0)
            w->set_alt(1e12);
        else
            w->extra().proximity = 3e9;
        Written out;
        WriteRequest req;
        req.file = out.dir.file("x");
        // This error comes back as a status and not as an exception, unlike a failed write, so
        // write() can be used and still fills in the message.
        write(out, store, req, {}, formats::WriteStatus::failed);
        EXPECT_EQ(out.err, "velmor: Fatal error\nvelmor: proximity or altitude beyond the range of OziExplorer files\n")
            << which;
        EXPECT_FALSE(std::filesystem::exists(out.dir.file("x.wpt"))) << which;
    }
}

}  // namespace
