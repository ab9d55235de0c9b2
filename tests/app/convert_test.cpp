// SPDX-License-Identifier: MIT
// Datum and grid conversion of store records.
#include "app/convert.hpp"
#include "present/position_display.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "fixtures.hpp"
#include "terrakit/terrakit.hpp"

namespace {

// Runs app::convert_list on records built in a store and compares the stored coordinates, frames
// and messages with fixed values or with the library's own results. Each test gets a fresh
// fixture, in which the library context and the reporter write to the same memory stream. latlon()
// and gridpoint() make the records, a list of pointers hands them to the conversion, and the
// assertions read the same records afterwards because the conversion changes them in place. The
// last test goes through present::show_converted_position instead and reads its printed text from
// a second stream.
struct Conv : ::testing::Test {
    // Must stay ahead of rep, whose initialiser takes cap.f, and ahead of tk. Members are
    // destroyed in reverse order, so the stream outlives both of its users.
    testsupport::Capture cap;
    terrakit::Context tk;
    core::Reporter rep{cap.f};
    core::Store store;

    Conv() {
        tk.err = cap.f;
        tk.progname = "velmor";
        // The sweep test gives its reference context the same two limits. Its comparison is bit
        // for bit, and another limit could stop a search at different last bits.
        tk.eps_ch = tk.eps_tm = 1e-8L;
        testsupport::use_source_databases(tk);
    }
    std::string messages() { return cap.text(); }
    core::Waypoint* latlon(double lat, double lon, const char* datum, double alt = 0) {
        core::Waypoint* w = testsupport::latlon_waypoint(store, "", lat, lon, datum);
        w->set_alt(alt);
        return w;
    }
    // The three names are interned in the store and joined into one frame there, so the record
    // points to a frame that belongs to the store.
    core::Waypoint* gridpoint(double e, double n, const char* datum, const char* grid, const char* zone) {
        core::Waypoint* w = store.new_waypoint();
        core::GridPosition& gp = w->make_grid_position();
        gp.easting = e;
        gp.northing = n;
        gp.frame = store.names.frame(
            {.datum = store.names.intern(datum), .grid = store.names.intern(grid), .zone = store.names.intern(zone)});
        // Marks the grid position as the record's sole coordinates, so that a conversion starts
        // from it and not from lat and lon, which were not set here.
        w->coord_kind = core::COORD_PROJ;
        return w;
    }
};

using std::nullopt;
using std::optional;
using std::string;

TEST_F(Conv, LatLonToGridPicksEachPointsZone) {
    core::PointList points = {latlon(47.0, 8.9, "WGS84"), latlon(47.0, 9.1, "WGS84"), latlon(-33.9, 18.4, "WGS84")};
    app::convert_list(tk, rep, store, points, "WGS84", optional<string>("UTM"), nullopt);
    EXPECT_EQ(points[0]->grid_position().frame->zone, "32T");
    EXPECT_EQ(points[1]->grid_position().frame->zone, "32T");
    EXPECT_EQ(points[2]->grid_position().frame->zone, "34H");
    EXPECT_TRUE(points[2]->grid_position().frame->zone_quoted);
    EXPECT_FALSE(points[2]->grid_position().frame->grid_quoted);
    EXPECT_EQ(points[2]->grid_position().frame->grid, "UTM");
    EXPECT_EQ(points[2]->grid_position().frame->datum, "WGS84");
    // Southern zones count from a false northing of 10000000 m at the equator. Latitude -33.9 is
    // about 3.75 million metres south of it, which leaves about 6.25 million.
    EXPECT_GT(points[2]->grid_position().northing, 6000000);
    EXPECT_EQ(points[2]->coord_kind, core::COORD_LATLON);  // unchanged
    // A named zone holds every point, near its edge too.
    app::convert_list(tk, rep, store, points, "WGS84", optional<string>("UTM"), optional<string>("33"));
    // The records still count as latitude and longitude, so the second call starts from those
    // again. The zone was given as a bare number, and its letter comes from the latitude.
    EXPECT_EQ(points[0]->grid_position().frame->zone, "33T");
    EXPECT_EQ(messages(), "");
}

// Coordinates no file can hold (here a height beyond a double, from a
// shift that the library computes in extended precision) end the run with
// the record, before any writer sees them.
// The conversion keeps no variable per point and names a zone once per run
// of points in it: over a sweep that crosses zones, bands and hemispheres
// back and forth, and through a datum shift, it gives the library's
// variables' coordinates bit for bit and their zone texts.
TEST_F(Conv, GridConversionMatchesTheLibraryOverASweep) {
    struct Case {
        const char* datum;
        const char* grid;
        optional<string> zone;
        // A corner and the full extent in degrees: the first case covers latitudes -60 to 70 and
        // longitudes -179 to 179.
        double lat0, dlat, lon0, dlon;
    } cases[] = {
        {"WGS84", "UTM", nullopt, -60, 130, -179, 358},
        {"WGS84", "UTM", string("33"), -20, 40, 10, 10},
        {"OSGB36", "BNG", nullopt, 49.9, 10.8, -8, 9.8},
    };
    terrakit::Context ref;  // a second context, whose caches see another order
    testsupport::use_source_databases(ref);
    ref.eps_ch = ref.eps_tm = 1e-8L;
    for (const Case& c : cases) {
        core::PointList points;
        // 131 and 400 have no common factor, so k takes each value from 0 to 399 once: 0, 131,
        // 262, 393, 124 and so on.
        for (int i = 0; i < 400; ++i) {
            // A stride through a 20 × 20 raster, so that neighbours differ.
            int k = (i * 131) % 400;
            // Row k / 20 and column k % 20 run from 0 to 19, and dividing by 19 puts the last of
            // them on the far edge. For k = 131 they are 6 and 11, in the first case latitude
            // -18.95 and longitude 28.26. The height is k as well.
            points.push_back(latlon(c.lat0 + c.dlat * (k / 20) / 19, c.lon0 + c.dlon * (k % 20) / 19, "WGS84", k));
        }
        app::convert_list(tk, rep, store, points, c.datum, optional<string>(c.grid), c.zone);
        const terrakit::Datum* from = terrakit::tk_find_datum(ref, "WGS84");
        const terrakit::Datum* to = terrakit::tk_find_datum(ref, c.datum);
        const terrakit::Grid* g = terrakit::tk_find_grid(ref, c.grid);
        // Backwards, so that a result depending on the point converted before it would differ
        // between the two contexts.
        for (auto it = points.rbegin(); it != points.rend(); ++it) {
            const core::Waypoint& w = **it;
            terrakit::Lbh deg, p;
            // Relies on convert_list leaving lat, lon and alt as the WGS84 input when the target
            // is a grid, even one on another datum.
            deg.B = w.lat;
            deg.L = w.lon;
            deg.H = w.alt;
            terrakit::tk_lbh_deg2rad(ref, &deg, &p);
            if (from != to) terrakit::tk_datum_shift(ref, &p, &p, from, to);
            terrakit::Neh n;
            if (c.zone)
                terrakit::tk_lbh_to_grid_zone(ref, &p, &n, to, g, *c.zone);
            else
                terrakit::tk_lbh_to_grid(ref, &p, &n, to, g);
            const core::GridPosition& gp = w.grid_position();
            // The library computes in extended precision and the record holds doubles. The cast
            // rounds the reference once to that type, after which no tolerance is needed.
            EXPECT_EQ(gp.easting, static_cast<double>(n.E)) << c.grid << " " << w.lat << " " << w.lon;
            EXPECT_EQ(gp.northing, static_cast<double>(n.N)) << c.grid << " " << w.lat << " " << w.lon;
            EXPECT_EQ(gp.alt, static_cast<double>(n.H));
            EXPECT_EQ(gp.frame->zone, n.zone) << c.grid << " " << w.lat << " " << w.lon;
            EXPECT_EQ(gp.frame->zone_quoted, !n.zone.empty());
            EXPECT_EQ(gp.frame->datum, c.datum);
        }
    }
    EXPECT_EQ(messages(), "");
}

TEST_F(Conv, NonFiniteResultsNameTheRecord) {
    terrakit::tk_find_datum(tk, "WGS84");  // the shipped databases first
    // 1.5e305 km is 1.5e308 m, which still fits a double, whose limit is about 1.8e308. Both
    // offsets together put the point about 1.5e308 * sqrt(2) = 2.1e308 m away, so the height
    // overflows when it is stored as a double.
    terrakit::tk_parse_datum(tk, "DATUM: FAR ELLIPSOID: WGS84\n dx: 1.5e305 km\n dy: 1.5e305 km\n", "datum.cfg");
    core::Waypoint* named = latlon(47, 8, "FAR");
    named->name = "HUT";
    core::PointList points = {named};
    EXPECT_THROW(app::convert_list(tk, rep, store, points, "WGS84", nullopt, nullopt), core::FatalExit);
    EXPECT_EQ(cap.take(), "velmor: Fatal error\nvelmor: conversion of <HUT> gives no finite coordinates\n");

    // The same position without a name, this time on the way into a grid, where the result has to
    // be checked as well.
    core::PointList unnamed = {latlon(47, 8, "FAR")};
    EXPECT_THROW(app::convert_list(tk, rep, store, unnamed, "WGS84", optional<string>("UTM"), nullopt),
                 core::FatalExit);
    EXPECT_EQ(cap.take(), "velmor: Fatal error\nvelmor: conversion of a point without a name gives no finite coordinates\n");
}

// A point the library cannot convert is named by the conversion; a
// longitude outside every zone of the grid keeps the library's words.
TEST_F(Conv, PointsTheLibraryCannotConvert) {
    // UTM has zones 1 to 60. The record can be built all the same, because a frame takes its zone
    // as text.
    core::Waypoint* stray = gridpoint(500000, 5262139, "WGS84", "UTM", "99X");
    stray->name = "HUT";
    core::PointList points = {stray};
    EXPECT_THROW(app::convert_list(tk, rep, store, points, "WGS84", nullopt, nullopt), core::FatalExit);
    EXPECT_EQ(cap.take(), "velmor: Fatal error\nvelmor: conversion of <HUT>: grid UTM has no zone <99X>\n");

    core::PointList far = {latlon(-33.9, 18.4, "WGS84")};
    EXPECT_THROW(app::convert_list(tk, rep, store, far, "OSGB36", optional<string>("BNG"), nullopt), core::FatalExit);
    EXPECT_EQ(cap.take(), "velmor: fatal error\nvelmor: out of grid range\n");
    // The library has written the message itself, yet the reporter must also know that the run
    // failed.
    EXPECT_TRUE(rep.failed);
}

TEST_F(Conv, RecordsAlreadyInTheTargetStayExactly) {
    core::Waypoint* a = gridpoint(512345.678, 5234567.891, "WGS84", "UTM", "32T");
    core::Waypoint* b = gridpoint(400000.1, 100000.2, "OSGB36", "BNG", "");
    core::PointList pa = {a}, pb = {b};
    // No zone, the bare number and the number with its letter all agree with 32T, so none of them
    // may cause a new computation. Exact equality shows this, since a way through latitude and
    // longitude could change the last bits.
    for (const optional<string>& zone : {optional<string>(), optional<string>("32"), optional<string>("32T")}) {
        app::convert_list(tk, rep, store, pa, "WGS84", optional<string>("UTM"), zone);
        EXPECT_EQ(a->grid_position().easting, 512345.678);
        EXPECT_EQ(a->grid_position().northing, 5234567.891);
        EXPECT_EQ(a->grid_position().frame->zone, "32T");
    }
    app::convert_list(tk, rep, store, pb, "OSGB36", optional<string>("BNG"), nullopt);
    EXPECT_EQ(b->grid_position().easting, 400000.1);
    EXPECT_EQ(b->grid_position().northing, 100000.2);
    EXPECT_EQ(b->coord_kind, core::COORD_PROJ);
}

TEST_F(Conv, GridToLatLonAddsTheKindAndKeepsTheGrid) {
    // The Caister water tower of the Ordnance Survey's guide.
    core::Waypoint* w = gridpoint(651409.903, 313177.270, "OSGB36", "BNG", "");
    core::PointList points = {w};
    app::convert_list(tk, rep, store, points, "OSGB36", nullopt, nullopt);
    // The new kind is added to the old one, whereas the way into a grid leaves the kind at
    // COORD_LATLON, as the first test expects.
    EXPECT_EQ(w->coord_kind, core::COORD_LATLON | core::COORD_PROJ);
    EXPECT_NEAR(w->lat, 52 + 39 / 60.0 + 27.2531 / 3600, 1e-6);  // the searches' limit: 0.1 m
    // 1e-7 degrees of longitude is about 7 mm at this latitude.
    EXPECT_NEAR(w->lon, 1 + 43 / 60.0 + 4.5177 / 3600, 1e-7);
    EXPECT_EQ(w->datum, "OSGB36");
    EXPECT_EQ(w->grid_position().easting, 651409.903);
    EXPECT_EQ(w->grid_position().frame->grid, "BNG");
}

TEST_F(Conv, DatumShiftMatchesTheLibrary) {
    core::Waypoint* w = latlon(52.658, 1.716, "WGS84", 20);
    core::Waypoint* same = latlon(52.658, 1.716, "OSGB36", 20);
    core::PointList points = {w, same};
    app::convert_list(tk, rep, store, points, "OSGB36", nullopt, nullopt);
    terrakit::Lbh p, q;
    // The comparisons below are exact, so the factors have to be applied in an order that rounds
    // like the conversion does.
    p.B = 52.658 * terrakit::PI / 180;
    p.L = 1.716 * terrakit::PI / 180;
    p.H = 20;
    terrakit::tk_datum_shift(tk, &p, &q, terrakit::tk_find_datum(tk, "WGS84"), terrakit::tk_find_datum(tk, "OSGB36"));
    EXPECT_EQ(w->lat, static_cast<double>(q.B * 180 / terrakit::PI));
    EXPECT_EQ(w->lon, static_cast<double>(q.L * 180 / terrakit::PI));
    EXPECT_EQ(w->alt, static_cast<double>(q.H));
    EXPECT_EQ(w->datum, "OSGB36");
    // Already in the target datum, so not even a way to radians and back may touch its last bit.
    EXPECT_EQ(same->lat, 52.658);
}

TEST_F(Conv, QuotingAndRecordsWithoutCoordinates) {
    // A datum name that begins with a digit (an alias of a test database).
    tk.datum_path.reset();
    testsupport::TempDir dir;
    dir.write("datum.cfg", "DATUM: WGS84 a: 6378137\n1/f: 298.257223563\ndx: 0\nALIAS: \"1984\" WGS84\n");
    tk.datum_path = dir.file("datum.cfg");
    core::Waypoint* w = latlon(1, 2, "WGS84");
    core::Waypoint* none = store.new_waypoint();
    core::PointList points = {w, none};
    app::convert_list(tk, rep, store, points, "1984", nullopt, nullopt);
    // The record takes the datum name as the caller gave it, not the name that the alias stands
    // for.
    EXPECT_EQ(w->datum, "1984");
    EXPECT_TRUE(w->datum_quoted);
    app::convert_list(tk, rep, store, points, "WGS84", optional<string>("UTM"), nullopt);
    // A record without coordinates is reported and skipped, and the run goes on. The number
    // differs with the target: 2 without a grid, 1 with one.
    EXPECT_EQ(messages(), "velmor: invalid waypoint mode (2)\nvelmor: invalid waypoint mode (1)\n");
    EXPECT_EQ(none->coord_kind, 0);
}

TEST_F(Conv, ConvertedPositionDisplays) {
    testsupport::Capture out;
    core::OutputStyle style;
    style.out = out.f;
    style.dd_output = 1;
    style.dms_marks.set_text();
    // Matterhorn summit: about 617.05 / 91.67 km in the Swiss grid.
    present::show_converted_position(tk, rep, style, 45.976400, 7.658600, "CH1903", optional<string>("LV03"), nullopt);
    present::show_converted_position(tk, rep, style, 45.976400, 7.658600, "wgs84", nullopt, nullopt);
    std::string text = out.text();
    // The heading and its line end take 35 characters, "N:" two and the padding 15. That makes 52,
    // where atof starts to read the northing.
    EXPECT_EQ(text.substr(0, 52), "Current Position (CH1903) in LV03:\nN:               ");
    EXPECT_NEAR(std::atof(text.c_str() + 52), 91.67, 0.01) << text;
    EXPECT_NE(text.find("Current Position (wgs84):\nLatitude    45.976400deg\nLongitude    7.658600deg\n"),
              std::string::npos)
        << text;
}

}  // namespace
