// SPDX-License-Identifier: MIT
// Files the writer produces read back to the same records.
#include <gtest/gtest.h>

#include <cmath>

#include "symbols/symbols.hpp"
#include "formats/ozi/reader.hpp"
#include "formats/ozi/writer.hpp"
#include "ozi_test_support.hpp"
#include "process.hpp"
#include "selection.hpp"

namespace {

using ozitest::ReadResult;

void write_store(core::Store& store, const std::string& base) {
    core::Reporter rep(stderr);
    formats::WriteOptions o;
    o.file = base;
    formats::ozi::write_ozi(rep, store, testsupport::selection(rep, store, core::Format::ozi), o);
}

// Demands a reading without any message. A failed ASSERT returns from this function only, so the
// calling test continues with whatever r holds.
void read_file(ReadResult& r, const std::string& path) {
    ozitest::read_text(r, testsupport::read_file(path), path);
    ASSERT_EQ(r.result, 0) << r.err;
    ASSERT_EQ(r.err, "");
}

TEST(OziRoundTrip, StoreToFilesAndBack) {
    core::Store store;
    auto waypoint = [&](const char* name, double lat, double lon) {
        core::Waypoint* w = testsupport::latlon_waypoint(store, name, lat, lon);
        store.waypoint_list.push_back(w);
        return w;
    };
    core::Waypoint* a = waypoint("Alpha", 47.123456, 8.654321);
    a->comment = "first, with comma";
    a->set_time(1593561600 + 37);  // summer: standard time differs from local time in Zurich
    a->symbol = 0;              // anchor
    a->display = 1;
    a->set_alt(100);
    a->extra().proximity = 250;
    core::Waypoint* b = waypoint("B", -33.5, -70.25);
    b->set_time(946728000);
    b->symbol = 8197;  // golf
    b->display = 3;
    b->set_alt(-12.5);
    core::Waypoint* c = waypoint("123", 0.000001, -0.000001);
    c->comment = "x";
    core::Route* r1 = store.new_route();
    r1->number = 1;
    r1->name = "Trip";
    r1->color = 10;
    r1->points = {b, a};
    core::Route* r2 = store.new_route();
    r2->number = 17;
    r2->points = {a, c};
    store.route_list = {r1, r2};
    for (int n = 0; n < 2; ++n) {
        core::Track* t = store.new_track();
        t->number = n;
        t->name = n ? "Second day" : "T";
        t->color = n ? 13 : 0;
        for (int i = 0; i < 5; ++i) {
            core::Waypoint* p = store.new_waypoint();
            p->lat = 46 + i * 0.001234567;
            p->lon = 7 - i * 0.007654321;
            p->set_alt(400 + i * 3.33);
            if (i != 3) p->set_time(1593561600 + n * 86400 * 180 + i * 17);
            p->new_segment = i == 0 || i == 2;
            t->points.push_back(p);
        }
        store.track_list.push_back(t);
    }

    testsupport::TempDir dir;
    write_store(store, dir.file("trip"));

    ReadResult wpt;
    read_file(wpt, dir.file("trip.wpt"));
    // The route points come first, numbered as the routes met them.
    ASSERT_EQ(wpt.store.waypoint_list.size(), 3u);
    const core::Waypoint* order[] = {b, a, c};
    for (int i = 0; i < 3; ++i) {
        const core::Waypoint& in = *order[i];
        const core::Waypoint& out = *wpt.store.waypoint_list[i];
        SCOPED_TRACE(in.name.str());
        EXPECT_EQ(out.ozi_number, i + 1);
        EXPECT_EQ(out.name.view(), in.name.view());
        EXPECT_EQ(out.comment.view(), in.comment.view());
        EXPECT_NEAR(out.lat, in.lat, 5e-7);
        EXPECT_NEAR(out.lon, in.lon, 5e-7);
        EXPECT_EQ(out.time, in.time);
        EXPECT_EQ(out.symbol, in.symbol);
        EXPECT_EQ(out.display, in.display);
        EXPECT_NEAR(out.alt, in.alt, 0.305);  // whole feet
        EXPECT_EQ(out.details().proximity, in.details().proximity);
    }
    EXPECT_TRUE(wpt.store.waypoint_list[0]->name_quoted == false);
    EXPECT_TRUE(wpt.store.waypoint_list[1]->comment_quoted);

    ReadResult rte;
    read_file(rte, dir.file("trip.rte"));
    ASSERT_EQ(rte.store.route_list.size(), 2u);
    EXPECT_EQ(rte.store.route_list[0]->number, 1);
    EXPECT_EQ(rte.store.route_list[0]->name, "Trip");
    EXPECT_EQ(rte.store.route_list[0]->color, 10);
    EXPECT_EQ(rte.store.route_list[1]->number, 17);
    EXPECT_EQ(rte.store.route_list[1]->name, "");
    // Without a colour the route got the default colour of its number.
    EXPECT_EQ(symbols::color_value(rte.store.route_list[1]->color), symbols::default_color_value(17));
    std::vector<std::pair<std::string, int>> points;
    for (const core::Route* r : rte.store.route_list)
        for (const core::Waypoint* w : r->points) points.emplace_back(w->name.str(), w->ozi_number);
    EXPECT_EQ(points, (std::vector<std::pair<std::string, int>>{{"B", 1}, {"Alpha", 2}, {"Alpha", 2}, {"123", 3}}));
    // Each route point line is a record of its own, with the values of its line.
    EXPECT_NE(rte.store.route_list[0]->points[1], rte.store.route_list[1]->points[0]);
    EXPECT_EQ(rte.store.route_list[1]->points[0]->comment, "first, with comma");

    for (int n = 0; n < 2; ++n) {
        SCOPED_TRACE(n);
        ReadResult plt;
        read_file(plt, dir.file(n ? "trip01.plt" : "trip00.plt"));
        ASSERT_EQ(plt.store.track_list.size(), 1u);
        const core::Track& in = *store.track_list[n];
        const core::Track& out = *plt.store.track_list[0];
        EXPECT_EQ(out.name.view(), in.name.view());
        EXPECT_EQ(out.color, n ? 13 : symbols::color_from_value(symbols::default_color_value(0)));
        ASSERT_EQ(out.points.size(), in.points.size());
        for (std::size_t i = 0; i < in.points.size(); ++i) {
            EXPECT_NEAR(out.points[i]->lat, in.points[i]->lat, 5e-7);
            EXPECT_NEAR(out.points[i]->lon, in.points[i]->lon, 5e-7);
            EXPECT_NEAR(out.points[i]->alt, in.points[i]->alt, 0.05 * 0.3048 + 1e-9);
            EXPECT_EQ(out.points[i]->time, in.points[i]->time);
            EXPECT_EQ(out.points[i]->new_segment, in.points[i]->new_segment);
        }
    }
}

// A file read and written again is the same file, up to the fields the
// program does not keep.
TEST(OziRoundTrip, OziExplorerFileThroughTheStore) {
    // The layout is the writer's own, padding included, since the comparison is byte for byte. The
    // date has to survive too: 0.5012037 of a day is 43303.9997 seconds, which must be taken as
    // 43304 to give the same seven decimals again. The empty date stays a field of blanks, and
    // 0xD1 passes through the comment unchanged.
    const std::string wpt =
        "OziExplorer Waypoint File Version 1.1\nWGS 84\nReserved 2\ngarmin\n"
        "5,ALPHA,  47.378177,   8.540192, 37145.5012037,  0, 1, 4,         0,     65535,MAIN\xD1 STATION, 0, 1,   12,"
        "   1339, 6, 0,17,0,10.0,2,,,\n"
        "9,B,  -1.000000,  -2.000000,             , 70, 1, 4,         0,     65535,, 0, 0,    0,    -57, 6, 0,17,0,"
        "10.0,2,,,\n";
    ReadResult r;
    ozitest::read_text(r, wpt);
    ASSERT_EQ(r.result, 0) << r.err;
    testsupport::TempDir dir;
    // The base already ends in .wpt here, and the file is still called again.wpt.
    write_store(r.store, dir.file("again.wpt"));
    EXPECT_EQ(dir.read("again.wpt"), wpt);
}

// Every second of a few years, sampled, survives the trip through the
// date field: seven decimals of a day are finer than half a second.
TEST(OziRoundTrip, DatesAreExactToTheSecond) {
    core::Store store;
    core::Track* t = store.new_track();
    t->name = "DATES";
    store.track_list.push_back(t);
    std::vector<std::int64_t> times;
    for (std::int64_t s = 631152000; s < 1893456000; s += 86400 * 7 + 3607) times.push_back(s);
    // Around the change to daylight saving time in Zurich on 2021-03-28.
    for (std::int64_t s = 1616893200 - 7200; s < 1616893200 + 7200; s += 599) times.push_back(s);
    for (std::int64_t s : times) {
        core::Waypoint* p = store.new_waypoint();
        p->set_time(s);
        t->points.push_back(p);
    }
    testsupport::TempDir dir;
    write_store(store, dir.file("dates"));
    ReadResult r;
    read_file(r, dir.file("dates.plt"));
    ASSERT_EQ(r.store.track_list[0]->points.size(), times.size());
    for (std::size_t i = 0; i < times.size(); ++i)
        ASSERT_EQ(r.store.track_list[0]->points[i]->time, times[i]) << i;
}

// -777 feet means no altitude: an altitude that would be written so reads
// back as one a step lower, never as none.
TEST(OziRoundTrip, AltitudesThatWouldReadAsNoneStayAltitudes) {
    constexpr double ft = 0.304800609601;
    core::Store store;
    core::Waypoint* w = testsupport::latlon_waypoint(store, "LOW", 31.5, 35.5);
    w->set_alt(-777.4 * ft);
    store.waypoint_list.push_back(w);
    core::Track* t = store.new_track();
    for (double feet : {-777.0, -776.96, -777.04}) {
        core::Waypoint* p = store.new_waypoint();
        p->set_alt(feet * ft);
        t->points.push_back(p);
    }
    store.track_list.push_back(t);
    testsupport::TempDir dir;
    write_store(store, dir.file("low"));
    ReadResult wpt, plt;
    read_file(wpt, dir.file("low.wpt"));
    read_file(plt, dir.file("low.plt"));
    EXPECT_NEAR(wpt.store.waypoint_list.at(0)->alt, -778 * ft, 1e-9);
    for (const core::Waypoint* p : plt.store.track_list.at(0)->points) EXPECT_NEAR(p->alt, -777.1 * ft, 1e-9);
}

}  // namespace

namespace {

// The layout fields of a waypoint line another program wrote (colours, map
// display format, font and symbol size) come out again as the file had
// them; lines with the defaults stay lines with the configured values.
TEST(OziRoundTrip, WaypointLayoutOfTheFileSurvives) {
    const std::string line =
        "   4,sk lift         ,  46.020800,   7.749100,36892.0000000,  8, 1, 3,  16777215,       255,1"
        "                       , 0, 5,  120,  10804, 8, 0,24,0,10.0,2,,,\r\n";
    ReadResult r;
    ozitest::read_text(r, "OziExplorer Waypoint File Version 1.1\r\nWGS 84\r\nReserved 2\r\ngarmin\r\n" + line +
                              "   5,plain,  46.0,   7.7,,  8, 1, 4,         0,     65535,x, 0, 0,    0,   -777, 6, 0,17\r\n");
    ASSERT_EQ(r.result, 0) << r.err;
    testsupport::TempDir dir;
    write_store(r.store, dir.file("again"));
    const std::string out = testsupport::read_file(dir.file("again.wpt"));
    EXPECT_NE(out.find(", 1, 3,  16777215,       255,1, 0,"), std::string::npos) << out;
    EXPECT_NE(out.find(", 8, 0,24,0,10.0,2,,,\n"), std::string::npos) << out;
    EXPECT_NE(out.find("5,plain,  46.000000,   7.700000,             ,  8, 1, 4,         0,     65535,x, 0,"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find(", 6, 0,17,0,10.0,2,,,\n"), std::string::npos) << out;
    // The other points pay for nothing.
    EXPECT_FALSE(r.store.waypoint_list[1]->has_extra());
}

}  // namespace
