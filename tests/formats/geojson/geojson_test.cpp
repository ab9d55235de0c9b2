// SPDX-License-Identifier: MIT
// GeoJSON files: what the writer makes holds to RFC 7946 and reads back
// with every field, files of other programs read, bad files refused with
// their place.
#include <gtest/gtest.h>

#include <cmath>
#include <nlohmann/json.hpp>
#include <string>

#include "core/limits.hpp"
#include "data_files.hpp"
#include "fixtures.hpp"
#include "formats/geojson/reader.hpp"
#include "formats/geojson/writer.hpp"
#include "format_text.hpp"

namespace {

using Json = nlohmann::json;

using Read = testsupport::ReadText;

// The fixed name t.geojson ends up in the diagnostics, and the bad-file test looks for it there,
// so the two have to change together.
void read_text(Read& r, const std::string& text) {
    testsupport::read_format_text(r, core::Format::geojson, formats::geojson::read_geojson, text, "t.geojson");
}

std::string write_text(const core::Store& store) {
    return testsupport::write_format_text(store, core::Format::geojson, formats::geojson::write_geojson, "out.geojson");
}

// The rules of RFC 7946 a reader relies on; empty when `text` keeps them,
// else the first one broken.
std::string rfc7946_errors(const std::string& text) {
    Json j;
    // A parse failure comes back as text like any broken rule, so a test that compares the result
    // with "" shows the parser's message instead of ending in an exception.
    try {
        j = Json::parse(text);
    } catch (const Json::exception& e) {
        return std::string("no JSON: ") + e.what();
    }
    // value() gives "" when the member is absent, so a missing type fails here just as a wrong one
    // does.
    if (j.value("type", "") != "FeatureCollection") return "top level is no FeatureCollection";
    if (j.contains("crs")) return "a crs member (RFC 7946 has WGS 84 only)";
    if (!j.contains("features") || !j["features"].is_array()) return "no features array";
    double west = -180, south = -90, east = 180, north = 90;
    bool has_box = j.contains("bbox");
    if (has_box) {
        const Json& b = j["bbox"];
        if (!b.is_array() || (b.size() != 4 && b.size() != 6)) return "bbox of neither 4 nor 6 numbers";
        west = b[0];
        south = b[1];
        east = b[2];
        north = b[3];
        // Only latitude has to ascend. West above east is legal and means that the box crosses the
        // date line, so longitude gets no such check.
        if (south > north) return "bbox south above north";
    }
    // With west above east, a longitude is inside when it lies at or past west, or at or before
    // east. For a box from 179.5 to -179.25 both ends are inside and 0 is outside.
    auto in_box = [&](double lon, double lat) {
        bool lon_in = west <= east ? lon >= west && lon <= east : lon >= west || lon <= east;
        return lon_in && lat >= south && lat <= north;
    };
    // Gives the first fault of one position, or an empty string. The size and number checks have
    // to come before the conversions to double, which throw on a string. Longitude is first in the
    // array, while the waypoint helper of these tests takes latitude first.
    auto position = [&](const Json& p) -> std::string {
        if (!p.is_array() || p.size() < 2 || p.size() > 3) return "a position of neither 2 nor 3 numbers";
        for (const Json& n : p)
            if (!n.is_number()) return "a position with a non-number";
        double lon = p[0], lat = p[1];
        if (lon < -180 || lon > 180 || lat < -90 || lat > 90) return "a position out of range";
        if (has_box && !in_box(lon, lat)) return "a position outside the bbox";
        return {};
    };
    // Shared by LineString and by each line of a MultiLineString, so the minimum of two positions
    // holds for both.
    auto line = [&](const Json& l) -> std::string {
        if (!l.is_array() || l.size() < 2) return "a LineString of fewer than two positions";
        for (const Json& p : l)
            if (std::string e = position(p); !e.empty()) return e;
        return {};
    };
    for (const Json& f : j["features"]) {
        if (f.value("type", "") != "Feature") return "a member of features that is no Feature";
        // contains() is also true for a member whose value is null, so a null geometry or null
        // properties pass: both members have to be there, not to hold something.
        if (!f.contains("geometry") || !f.contains("properties")) return "a Feature without geometry or properties";
        const Json& g = f["geometry"];
        // A feature without a place has no positions to check. The skip also keeps the lookup of
        // "coordinates" below from running on a null value.
        if (g.is_null()) continue;
        const std::string type = g.value("type", "");
        const Json& c = g["coordinates"];
        std::string e;
        // Stays 0 for a Point, so a non-empty coordinateProperties array on a Point is reported as
        // being of another length.
        std::size_t count = 0;
        if (type == "Point") {
            e = position(c);
        } else if (type == "MultiPoint" || type == "LineString") {
            // Only a LineString needs two positions or more; a MultiPoint may hold one. The loop
            // then checks the positions of either, and the test for an empty e keeps the first
            // fault found.
            if (type == "LineString") e = line(c);
            for (const Json& p : c)
                if (e.empty()) e = position(p);
            count = c.size();
        } else if (type == "MultiLineString") {
            for (const Json& l : c)
                if (e.empty()) e = line(l);
        } else {
            // Polygon and GeometryCollection are valid GeoJSON too, but the writer is held to
            // points and lines here, so another type, or none, counts as a fault.
            e = "geometry type " + type;
        }
        if (!e.empty()) return e;
        // Per-point values have one entry per position (per line of a
        // MultiLineString).
        if (f["properties"].contains("coordinateProperties"))
            for (const auto& [name, col] : f["properties"]["coordinateProperties"].items()) {
                // The values nest as the coordinates do: lines of 2 and 3 positions need
                // [[a,b],[c,d,e]]. The number of lines is compared first, so that col[i] stays
                // within the array.
                if (type == "MultiLineString") {
                    if (col.size() != c.size()) return "coordinateProperties " + name + " not one array per line";
                    for (std::size_t i = 0; i < c.size(); ++i)
                        if (col[i].size() != c[i].size()) return "coordinateProperties " + name + " of another length";
                } else if (col.size() != count) {
                    return "coordinateProperties " + name + " of another length";
                }
            }
    }
    return {};
}

// One record of every family with every field GeoJSON keeps, absent and
// zero values side by side.
struct FullStore {
    core::Store store;
    FullStore() {
        // The name holds a two-byte UTF-8 letter, quotes and a backslash, and the comment below
        // holds a tab and a newline, so the text has to survive JSON escaping in both directions.
        core::Waypoint* home = testsupport::latlon_waypoint(store, "Caf\xC3\xA9 \"A\"\\", 47.5, 8.25);
        home->comment = "tab\there, line\nnext";
        // Altitude 0 and time 0 are values that are present. Code that took zero for absent would
        // drop them, and the has_alt and has_time comparisons would show it.
        home->set_alt(0);
        home->set_time(0);
        home->symbol = 10;
        home->display = 3;
        home->color = 2;
        core::WaypointExtra& x = home->extra();
        x.proximity = 150;
        x.temperature = 0;
        x.depth = 12.25;
        x.ete = 90;
        x.category = 5;
        x.address = "Bahnhofstrasse 1";
        x.city = "Z\xC3\xBCrich";
        x.state = "ZH";
        x.country = "CH";
        x.facility = "Gate";
        // Apart from name, position and symbol nothing is set here, so a field that the round trip
        // makes up shows as a difference.
        core::Waypoint* bare = testsupport::latlon_waypoint(store, "BARE", -33.85, 151.2);
        bare->symbol = 191;
        store.waypoint_list = {home, bare};

        core::Route* r = store.new_route();
        r->number = 3;
        r->name = "TOUR";
        r->color = 2;
        // The route points at the same two objects as the waypoint list. They carry a symbol, a
        // color and an address, which the comparison of route points leaves out.
        r->points = {home, bare};
        store.route_list = {r};

        core::Track* t = store.new_track();
        t->number = 0;
        t->name = "RIDE";
        for (int i = 0; i < 4; ++i) {
            core::Waypoint* p = testsupport::latlon_waypoint(store, "", 46.5 + i * 0.001, 7.25);
            // Points 0 and 2 start segments, which makes two segments of two points. The values
            // below are set on some points only, such as the time that point 1 lacks, so each
            // column of values has gaps that must stay at the right point.
            p->new_segment = i == 0 || i == 2;
            if (i != 1) p->set_time(1764489600 + i * 60);
            if (i == 0) p->set_alt(-12.5);
            // A heart rate of 0 that is present, beside points that have none.
            if (i == 2) p->set_heart_rate(0);
            // 300 does not fit into eight bits, so a narrowing to one byte on the way would change
            // it.
            if (i == 3) p->set_cadence(300);
            if (i == 3) p->extra().temperature = -3.5;
            t->points.push_back(p);
        }
        // A segment of one point, and a track of one: no LineString holds
        // them.
        core::Track* lone = store.new_track();
        lone->number = 4;
        core::Waypoint* p = testsupport::latlon_waypoint(store, "", 10, -179.5);
        p->new_segment = true;
        lone->points = {p};
        // A track without points still has a number and a name. It must come back at its own place
        // in the list, because the tracks are compared by index.
        core::Track* empty = store.new_track();
        empty->number = 5;
        empty->name = "EMPTY";
        store.track_list = {t, lone, empty};
    }
};

// Compares without tolerance, so a coordinate that loses digits in the text is a failure. The
// checks do not stop at the first difference; one run reports each field that differs.
void expect_same_point(const core::Waypoint& a, const core::Waypoint& b, bool route_point) {
    EXPECT_EQ(a.lat, b.lat);
    EXPECT_EQ(a.lon, b.lon);
    EXPECT_EQ(a.has_alt, b.has_alt);
    // The value counts only when the flag is set; behind a cleared flag the two sides may differ.
    // Time is treated in the same way.
    if (a.has_alt) EXPECT_EQ(a.alt, b.alt);
    EXPECT_EQ(a.has_time, b.has_time);
    if (a.has_time) EXPECT_EQ(a.time, b.time);
    EXPECT_EQ(a.name.view(), b.name.view());
    EXPECT_EQ(a.comment.view(), b.comment.view());
    EXPECT_EQ(a.has_heart_rate, b.has_heart_rate);
    // Unlike altitude and time, heart rate and cadence are compared even when absent, so both
    // sides must hold the same number then too.
    EXPECT_EQ(a.heart_rate, b.heart_rate);
    EXPECT_EQ(a.has_cadence, b.has_cadence);
    EXPECT_EQ(a.cadence, b.cadence);
    EXPECT_EQ(a.new_segment, b.new_segment);
    EXPECT_EQ(a.details().temperature, b.details().temperature);
    // For points of routes and tracks the comparison ends here. A difference in symbol, display,
    // color or the remaining extra fields is looked for on waypoints alone.
    if (route_point) return;
    EXPECT_EQ(a.symbol, b.symbol);
    EXPECT_EQ(a.display, b.display);
    EXPECT_EQ(a.color, b.color);
    const core::WaypointExtra &x = a.details(), &y = b.details();
    EXPECT_EQ(x.proximity, y.proximity);
    EXPECT_EQ(x.depth, y.depth);
    EXPECT_EQ(x.ete, y.ete);
    EXPECT_EQ(x.category, y.category);
    EXPECT_EQ(x.address.view(), y.address.view());
    EXPECT_EQ(x.city.view(), y.city.view());
    EXPECT_EQ(x.state.view(), y.state.view());
    EXPECT_EQ(x.country.view(), y.country.view());
    EXPECT_EQ(x.facility.view(), y.facility.view());
}

TEST(GeoJson, WrittenFileKeepsTheRulesAndReadsBackWhole) {
    FullStore full;
    const std::string text = write_text(full.store);
    // The rules are checked on the text itself, since a reader could accept a file that breaks
    // them and the round trip would still succeed.
    EXPECT_EQ(rfc7946_errors(text), "") << text;
    Read r;
    read_text(r, text);
    ASSERT_EQ(r.result, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const core::Store& a = full.store;
    const core::Store& b = r.store;
    // The sizes are asserted before the loops, because a shorter list would make the indexing
    // below run past its end.
    ASSERT_EQ(b.waypoint_list.size(), a.waypoint_list.size());
    for (std::size_t i = 0; i < a.waypoint_list.size(); ++i)
        expect_same_point(*a.waypoint_list[i], *b.waypoint_list[i], false);
    ASSERT_EQ(b.route_list.size(), 1u);
    EXPECT_EQ(b.route_list[0]->number, 3);
    EXPECT_EQ(b.route_list[0]->name.view(), "TOUR");
    EXPECT_EQ(b.route_list[0]->color, 2);
    ASSERT_EQ(b.route_list[0]->points.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) expect_same_point(*a.route_list[0]->points[i], *b.route_list[0]->points[i], true);
    // Covers the track of two segments, the single point and the empty track. As new_segment is
    // among the compared fields, the division into segments is checked as well.
    ASSERT_EQ(b.track_list.size(), a.track_list.size());
    for (std::size_t t = 0; t < a.track_list.size(); ++t) {
        const core::Track &x = *a.track_list[t], &y = *b.track_list[t];
        EXPECT_EQ(y.number, x.number);
        EXPECT_EQ(y.name.view(), x.name.view());
        ASSERT_EQ(y.points.size(), x.points.size()) << t;
        for (std::size_t i = 0; i < x.points.size(); ++i) expect_same_point(*x.points[i], *y.points[i], true);
    }
}

// A track much longer than the writer's buffer, with values per point.
TEST(GeoJson, LongTrackComesBackWhole) {
    core::Store s;
    core::Track* t = s.new_track();
    for (int i = 0; i < 20000; ++i) {
        // Latitudes run from 46 to 46.19999 in steps of 0.00001, so neighbouring points differ
        // only in the last digits.
        core::Waypoint* p = testsupport::latlon_waypoint(s, "", 46 + i * 1e-5, 7);
        p->new_segment = i == 0 || i == 10000;
        p->set_time(1700000000 + i);
        // Every third point has a heart rate, from 100 to 149. A column shifted by one point would
        // put values where none belong.
        if (i % 3 == 0) p->set_heart_rate(static_cast<std::uint16_t>(100 + i % 50));
        t->points.push_back(p);
    }
    s.track_list = {t};
    const std::string text = write_text(s);
    EXPECT_EQ(rfc7946_errors(text), "");
    Read r;
    read_text(r, text);
    ASSERT_EQ(r.result, 0) << r.err;
    const core::PointList& back = r.store.track_list.at(0)->points;
    ASSERT_EQ(back.size(), t->points.size());
    // ASSERT ends the test at the first point that differs and prints its index, instead of
    // reporting thousands of points after one shift.
    for (std::size_t i = 0; i < back.size(); ++i) {
        ASSERT_EQ(back[i]->time, t->points[i]->time) << i;
        ASSERT_EQ(back[i]->has_heart_rate, t->points[i]->has_heart_rate) << i;
        ASSERT_EQ(back[i]->heart_rate, t->points[i]->heart_rate) << i;
        ASSERT_EQ(back[i]->new_segment, t->points[i]->new_segment) << i;
    }
}

// A box around points on both sides of the date line goes across it, west
// above east, instead of around the world.
TEST(GeoJson, BoundingBoxCrossesTheAntimeridian) {
    core::Store s;
    s.waypoint_list = {testsupport::latlon_waypoint(s, "W", -16, 179.5), testsupport::latlon_waypoint(s, "E", -17, -179.25)};
    const std::string text = write_text(s);
    EXPECT_EQ(rfc7946_errors(text), "");
    // The order is west, south, east, north. From 179.5 to -179.25 is 1.25 degrees across the date
    // line and 358.75 the other way round, so the narrow box has the larger number in the west.
    // The JSON comparison goes by value, so -17 and -17.0 are equal.
    Json box = Json::parse(text)["bbox"];
    EXPECT_EQ(box, Json::parse("[179.5,-17,-179.25,-16]")) << text;
}

// Files of other programs: what each kind of object becomes.
TEST(GeoJson, ReadsWhatOthersWrite) {
    struct Case {
        const char* text;
        // The last number counts the points of the first route or, where the case expects no
        // route, of the first track. In the GeometryCollection case the lines of 2 and 3 positions
        // become one track of 5 points.
        std::size_t waypoints, routes, tracks, first_line_points;
    } cases[] = {
        {R"({"type":"Point","coordinates":[8.5,47.25,400]})", 1, 0, 0, 0},
        {R"({"type":"LineString","coordinates":[[8,47],[8.1,47.1]]})", 0, 0, 1, 2},
        {R"({"type":"Feature","properties":{"name":"two"},"geometry":{"type":"MultiPoint","coordinates":[[1,2],[3,4]]}})",
         2, 0, 0, 0},
        {R"({"type":"FeatureCollection","features":[{"type":"Feature","properties":null,"geometry":
            {"type":"GeometryCollection","geometries":[{"type":"Point","coordinates":[1,2]},
            {"type":"MultiLineString","coordinates":[[[1,2],[2,3]],[[4,5],[5,6],[6,7]]]}]}}]})",
         1, 0, 1, 5},
        {R"({"type":"FeatureCollection","features":[{"type":"Feature","properties":{"kind":"route"},
            "geometry":{"type":"LineString","coordinates":[[1,2],[2,3],[3,4]]}},
            {"type":"Feature","properties":{"x":1},"geometry":null}]})",
         0, 1, 0, 3},
    };
    for (const Case& c : cases) {
        Read r;
        read_text(r, c.text);
        ASSERT_EQ(r.result, 0) << c.text << r.err;
        EXPECT_EQ(r.store.waypoint_list.size(), c.waypoints) << c.text;
        EXPECT_EQ(r.store.route_list.size(), c.routes) << c.text;
        EXPECT_EQ(r.store.track_list.size(), c.tracks) << c.text;
        const auto& lines = c.routes ? r.store.route_list : r.store.track_list;
        if (!lines.empty()) EXPECT_EQ(lines[0]->points.size(), c.first_line_points) << c.text;
    }
    // Elevation and the segment starts of a MultiLineString.
    Read r;
    // Cases 3 and 0 are picked by their place in the array, so a case inserted before them would
    // move these checks to another text.
    read_text(r, cases[3].text);
    const core::PointList& pts = r.store.track_list.at(0)->points;
    // The first line has two positions, so the second one starts at index 2.
    EXPECT_TRUE(pts[0]->new_segment && !pts[1]->new_segment && pts[2]->new_segment);
    Read p;
    read_text(p, cases[0].text);
    EXPECT_TRUE(p.store.waypoint_list.at(0)->has_alt);
    // The third number of a position is the altitude.
    EXPECT_EQ(p.store.waypoint_list.at(0)->alt, 400);
}

// Times as web map tools keep them: a coordinateProperties "times" array,
// or the older "coordTimes" property; nulls and bad texts are no time.
TEST(GeoJson, PerPointTimesOfOtherTools) {
    // Both first entries mean 10:00:00 UTC, which is 1714557600: 09:59:59.5Z rounds up to it, and
    // 12:00:00 at +02:00 is two hours ahead of it.
    for (const char* props : {R"({"coordinateProperties":{"times":["2024-05-01T09:59:59.5Z",null,"no time"]}})",  // to the nearest second
                              R"({"coordTimes":["2024-05-01T12:00:00+02:00",null,"no time"]})"}) {
        Read r;
        read_text(r, std::string(R"({"type":"Feature","geometry":{"type":"LineString","coordinates":[[1,2],[2,3],[3,4]]},"properties":)") +
                         props + "}");
        // A null or an unreadable time costs the point its time but does not fail the file.
        ASSERT_EQ(r.result, 0) << r.err;
        const core::PointList& pts = r.store.track_list.at(0)->points;
        EXPECT_TRUE(pts[0]->has_time) << props;
        EXPECT_EQ(pts[0]->time, 1714557600) << props;
        EXPECT_FALSE(pts[1]->has_time || pts[2]->has_time) << props;
    }
}

// Malformed files: the place of a syntax error; a file that parses and
// cannot be read names the feature. Nothing is kept of either.
TEST(GeoJson, BadFilesSayWhereAndWhy) {
    struct Case {
        const char* text;
        const char* message;
    } cases[] = {
        {"{\"type\":\"Point\",\n  \"coordinates\":[1,2],]}",
         "GeoJSON error in line 2 column 23: unexpected ']'"},
        {"{\"type\":\"Point\",\"coordinates\":[1,2]", "GeoJSON error in line 1 column 36"},
        {R"({"type":"FeatureCollection","features":[{"type":"Feature","geometry":{"type":"Point","coordinates":[1,2]}},
            {"type":"Feature","properties":{"name":"Lake"},"geometry":{"type":"Polygon","coordinates":[[[0,0],[1,0],[1,1],[0,0]]]}}]})",
         "feature 2 (\"Lake\"): a Polygon; velmor reads points and lines, no areas while processing GeoJSON file t.geojson"},
        {R"({"type":"Point","coordinates":[1,91]})", "feature 1: latitude 91.000000 beyond 90 degrees"},
        {R"({"type":"Point","coordinates":["1",2]})", "feature 1: a position whose longitude or latitude is no number"},
        {R"({"type":"Point","coordinates":[1e999,2]})", "number overflow parsing '1e999' while processing"},
        {R"({"features":[]})", "no GeoJSON object"},
    };
    for (const Case& c : cases) {
        Read r;
        read_text(r, c.text);
        EXPECT_EQ(r.result, -1) << c.text;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.text << "\n" << r.err;
        // In the Lake case feature 1 is a good Point that comes before the Polygon. It must not
        // stay in the store once feature 2 fails.
        EXPECT_TRUE(r.store.waypoint_list.empty()) << c.text;
    }
}

TEST(GeoJson, RecognisedByContent) {
    // The first text has a UTF-8 byte order mark, a blank and a newline before the brace, all of
    // which have to be passed over. An array, XML and an empty input are refused.
    for (auto [text, yes] : {std::pair{"\xEF\xBB\xBF \n{\"type\":1}", true}, std::pair{"<?xml?>", false},
                             std::pair{"[1,2]", false}, std::pair{"", false}}) {
        testsupport::FilePtr in = testsupport::text_input(text);
        EXPECT_EQ(formats::geojson::looks_like_geojson(in.get()), yes) << text;
    }
}

}  // namespace
