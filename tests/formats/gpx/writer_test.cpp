// SPDX-License-Identifier: MIT
// What the GPX writer makes of the store: schema-valid documents for every
// record family, each field where it belongs, coordinates that keep the
// receiver's semicircles.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <random>

#include "download/record_fields.hpp"
#include "gpx_test_support.hpp"
#include "numtext/read.hpp"

namespace {

using gpxtest::write_text;

// One record of every family with every field the store can hold.
struct FullStore {
    // The records hang off this store, and home and bare are shortcuts to two of them, so tests
    // can alter a point after construction. They are usable only as long as the store lives.
    core::Store store;
    core::Waypoint* home;
    core::Waypoint* bare;

    FullStore() {
        home = testsupport::latlon_waypoint(store, "HOME", 47.5, 8.25);
        home->comment = "Caf\xC3\xA9 <&> \"quoted\"";
        home->set_alt(412.5);
        home->set_time(1700000000);
        home->symbol = 10;  // residence
        home->display = 3;
        core::WaypointExtra& x = home->extra();
        x.proximity = 150;
        x.temperature = -3.5;
        x.depth = 12;
        // One bit per category, counted from 1 in the file: 0x0005 has bits 0 and 2 set and is
        // written as Category 1 and Category 3.
        x.category = 0x0005;
        x.address = "Bahnhofstrasse 1";
        x.city = "Z\xC3\xBCrich";
        x.state = "ZH";
        x.country = "CH";
        bare = testsupport::latlon_waypoint(store, "BARE", -33.85, 151.2);
        bare->symbol = 191;  // marina: no Garmin name, velmor's own
        store.waypoint_list = {home, bare};

        core::Route* r = store.new_route();
        r->number = 3;
        r->name = "TOUR";
        r->color = 2;  // dark red
        // The route holds the same two records as the waypoint list, not copies. A change to home
        // therefore shows in both places, and its texts are written twice.
        r->points = {home, bare};
        store.route_list = {r};

        core::Track* t = store.new_track();
        t->number = 0;
        t->name = "RIDE";
        t->color = 17;  // transparent
        // The points differ on purpose. Segments start at 0 and 2, point 1 has no time, point 2
        // has no elevation, and only point 3 has sensor values. Point 0 has an elevation of 0,
        // which must not be mistaken for a missing one.
        for (int i = 0; i < 4; ++i) {
            core::Waypoint* p = testsupport::latlon_waypoint(store, "", 46.5 + i * 0.001, 7.25);
            p->new_segment = i == 0 || i == 2;
            if (i != 1) p->set_time(1764489600 + i * 60);
            if (i != 2) p->set_alt(i * 10);
            if (i == 3) {
                p->set_heart_rate(140);
                p->set_cadence(90);
                p->extra().temperature = 21.5;
                p->extra().depth = 2;
            }
            t->points.push_back(p);
        }
        store.track_list = {t};
    }
};

// Compares long stretches of the output literally, so the order of the elements and the line
// breaks are checked along with the values. The schema prescribes that order, and a new field has
// to be added to the matching fragment in its right place.
TEST(GpxWriter, EveryFieldGoesWhereTheSchemaWantsIt) {
    FullStore f;
    testsupport::WriteRequest req;
    // A fixed clock makes the metadata time predictable: this second is 2025-12-22T14:30:05Z.
    req.now = 1766413805;
    std::string text = write_text(f.store, req);
    // The bounds cover all record families together. The smallest latitude and largest longitude
    // come from BARE, the largest latitude from HOME, and the smallest longitude, 7.25, from the
    // track points alone.
    const char* fragments[] = {
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<gpx version=\"1.1\" creator=\"velmor ",
        "xmlns=\"http://www.topografix.com/GPX/1/1\"",
        "<metadata><time>2025-12-22T14:30:05Z</time><bounds minlat=\"-33.850000000\" minlon=\"7.250000000\" "
        "maxlat=\"47.500000000\" maxlon=\"151.200000000\"/></metadata>",
        "<wpt lat=\"47.500000000\" lon=\"8.250000000\"><ele>412.5</ele><time>2023-11-14T22:13:20Z</time>"
        "<name>HOME</name><cmt>Caf\xC3\xA9 &lt;&amp;&gt; &quot;quoted&quot;</cmt><sym>Residence</sym>"
        "<extensions><gpxx:WaypointExtension><gpxx:Proximity>150</gpxx:Proximity>"
        "<gpxx:Temperature>-3.5</gpxx:Temperature><gpxx:Depth>12</gpxx:Depth>"
        "<gpxx:DisplayMode>SymbolAndDescription</gpxx:DisplayMode>"
        "<gpxx:Categories><gpxx:Category>Category 1</gpxx:Category><gpxx:Category>Category 3</gpxx:Category>"
        "</gpxx:Categories><gpxx:Address><gpxx:StreetAddress>Bahnhofstrasse 1</gpxx:StreetAddress>"
        "<gpxx:City>Z\xC3\xBCrich</gpxx:City><gpxx:State>ZH</gpxx:State><gpxx:Country>CH</gpxx:Country>"
        "</gpxx:Address></gpxx:WaypointExtension></extensions></wpt>\n",
        // Nothing the record lacks: no ele, time, cmt or extensions.
        "<wpt lat=\"-33.850000000\" lon=\"151.200000000\"><name>BARE</name><sym>",
        "<rte><name>TOUR</name><number>3</number><extensions><gpxx:RouteExtension>"
        "<gpxx:IsAutoNamed>false</gpxx:IsAutoNamed><gpxx:DisplayColor>DarkRed</gpxx:DisplayColor>"
        "</gpxx:RouteExtension></extensions>\n<rtept lat=\"47.500000000\" lon=\"8.250000000\"><ele>412.5</ele>",
        "<trk><name>RIDE</name><number>0</number><extensions><gpxx:TrackExtension>"
        "<gpxx:DisplayColor>Transparent</gpxx:DisplayColor></gpxx:TrackExtension></extensions>\n<trkseg>\n"
        // An elevation of 0 is a value, written as any other.
        "<trkpt lat=\"46.500000000\" lon=\"7.250000000\"><ele>0</ele><time>2025-11-30T08:00:00Z</time></trkpt>\n"
        "<trkpt lat=\"46.501000000\" lon=\"7.250000000\"><ele>10</ele></trkpt>\n</trkseg>\n<trkseg>\n",
        "<trkpt lat=\"46.503000000\" lon=\"7.250000000\"><ele>30</ele><time>2025-11-30T08:03:00Z</time>"
        "<extensions><gpxtpx:TrackPointExtension><gpxtpx:atemp>21.5</gpxtpx:atemp><gpxtpx:depth>2</gpxtpx:depth>"
        "<gpxtpx:hr>140</gpxtpx:hr><gpxtpx:cad>90</gpxtpx:cad></gpxtpx:TrackPointExtension></extensions></trkpt>\n"
        "</trkseg>\n</trk>\n</gpx>\n",
    };
    for (const char* f : fragments) EXPECT_NE(text.find(f), std::string::npos) << f << "\n--- in ---\n" << text;
    // The fragment for BARE above stops at the opening sym tag, and this line checks the name
    // inside it. Garmin has no name for this symbol, so velmor's own spelling is written.
    EXPECT_NE(text.find("<name>BARE</name><sym>marina</sym>"), std::string::npos);
}

TEST(GpxSchema, EveryRecordFamilyAndEdgeValueValidates) {
    // The flags choose which record lists enter the selection. The last row selects nothing, and
    // even that must give a complete, valid document.
    struct Case {
        const char* what;
        bool waypoints, routes, tracks;
    } cases[] = {
        {"all", 1, 1, 1}, {"waypoints", 1, 0, 0}, {"routes", 0, 1, 0}, {"tracks", 0, 0, 1}, {"nothing", 0, 0, 0},
    };
    for (const Case& c : cases) {
        // The store is always full and only the selection varies, so a family that is left out is
        // really being filtered and not merely missing.
        FullStore f;
        formats::Selection sel;
        sel.waypoints = c.waypoints;
        sel.routes = c.routes;
        sel.tracks = c.tracks;
        if (c.waypoints) sel.waypoint_list.assign(f.store.waypoint_list.begin(), f.store.waypoint_list.end());
        if (c.routes) sel.route_list.assign(f.store.route_list.begin(), f.store.route_list.end());
        if (c.tracks) sel.track_list.assign(f.store.track_list.begin(), f.store.track_list.end());
        formats::WriteOptions o;
        testsupport::TempDir dir;
        o.file = dir.file("out.gpx");
        // Rows without waypoints run with a time of 0, so both a real clock value and zero are
        // checked against the schema.
        o.now = c.waypoints ? 1766413805 : 0;
        testsupport::CapturedReporter rep;
        SCOPED_TRACE(c.what);
        ASSERT_EQ(formats::gpx::write_gpx(rep.rep, f.store, sel, o), formats::WriteStatus::written);
        EXPECT_SCHEMA_VALID(dir.read("out.gpx"));
    }

    // Values at the edges of the schema's types: the poles, the date line
    // from both sides, control characters, every display colour and mode.
    core::Store s;
    // GPX 1.1 allows longitudes from -180 up to but not including 180. Exactly 180 therefore has
    // to be written as -180, and so does 179.9999999999, which would round up to 180 at nine
    // decimals. The 181 lies past the date line, and the last pair holds negative zeros.
    const double edges[][2] = {{90, 180}, {-90, -180}, {0, 179.9999999999}, {0, 181}, {-0.0, -0.0}};
    for (auto [lat, lon] : edges) s.waypoint_list.push_back(testsupport::latlon_waypoint(s, "EDGE", lat, lon));
    // Three control characters with three outcomes: the tab stays, the bell cannot exist in XML
    // and becomes a question mark, and the carriage return becomes a character reference, since a
    // parser would turn a bare one into a newline.
    s.waypoint_list[0]->comment = "tab\tbell\a cr\r \xC3\xBF";
    for (int d = 0; d <= 3; ++d) {
        core::Waypoint* w = testsupport::latlon_waypoint(s, "MODE", 1, 1);
        w->display = static_cast<std::uint8_t>(d);
        // Pairs the display modes with symbol numbers at the extremes, -1 and 0x7FFF, to see that
        // such numbers still give a valid file.
        w->symbol = d == 0 ? -1 : 0x7FFF;
        s.waypoint_list.push_back(w);
    }
    for (int colour = 0; colour <= 18; ++colour) {
        core::Route* r = s.new_route();
        r->number = colour;
        r->color = colour;
        // Every route reuses the first waypoint, whose comment has the bell. With colours 0 to 18
        // that makes 19 copies plus the waypoint itself, the 20 in the expected warning. Changing
        // the loop's range changes that count.
        r->points = {s.waypoint_list[0]};
        s.route_list.push_back(r);
        core::Track* t = s.new_track();
        t->color = colour;
        t->points = {testsupport::latlon_waypoint(s, "", 1, 1)};
        t->points[0]->set_cadence(254);  // the extension's largest
        s.track_list.push_back(t);
    }
    // The bell of the comment shared by the waypoint and 19 routes.
    std::string text = write_text(s, {}, "velmor: WARNING: 20 characters that XML cannot carry replaced by '?'\n");
    EXPECT_NE(text.find("lon=\"-180.000000000\""), std::string::npos) << text;
    EXPECT_NE(text.find("<cmt>tab\tbell? cr&#13; \xC3\xBF</cmt>"), std::string::npos) << text;
    EXPECT_NE(text.find("<gpxtpx:cad>254</gpxtpx:cad>"), std::string::npos);
    EXPECT_SCHEMA_VALID(text);
}

// Zero is a value and absent is none; what the track point extension
// cannot hold is left out with one warning for the file.
TEST(GpxWriter, ZerosAreWrittenAndValuesBeyondTheExtensionAreCountedOnce) {
    core::Store s;
    core::Track* t = s.new_track();
    // Adds one point to the track and lets the caller fill it in, so each call below reads as one
    // trkpt of the expected text.
    auto point = [&](auto set) {
        core::Waypoint* p = testsupport::latlon_waypoint(s, "", 1, 1);
        set(*p);
        t->points.push_back(p);
    };
    // Everything is set to zero. All of it must be written except the heart rate, which the
    // extension does not allow to be 0, while a cadence of 0 is allowed.
    point([](core::Waypoint& p) {
        p.set_alt(0);
        p.set_time(0);
        p.set_heart_rate(0);  // below the extension's range
        p.set_cadence(0);
        p.extra().temperature = 0;
        p.extra().depth = 0;
    });
    // A point with nothing set is the reference: no child elements at all.
    point([](core::Waypoint&) {});
    // Both values are too large, 255 being one above the largest cadence. With nothing left to
    // write, the point must look like the empty one before it, without an empty extensions
    // element.
    point([](core::Waypoint& p) {
        p.set_heart_rate(300);
        p.set_cadence(255);
    });
    s.track_list.push_back(t);
    testsupport::TempDir dir;
    testsupport::WriteRequest req;
    req.file = dir.file("out.gpx");
    testsupport::CapturedReporter rep;
    gpxtest::write(rep.rep, s, req);
    // The three are the heart rates 0 and 300 and the cadence 255, counted over the whole file and
    // reported in one line.
    EXPECT_EQ(rep.text(),
              "velmor: WARNING: 3 heart rates or cadences beyond what the GPX track point extension holds left out\n");
    std::string text = dir.read("out.gpx");
    EXPECT_NE(text.find("<trkpt lat=\"1.000000000\" lon=\"1.000000000\"><ele>0</ele><time>1970-01-01T00:00:00Z</time>"
                        "<extensions><gpxtpx:TrackPointExtension><gpxtpx:atemp>0</gpxtpx:atemp><gpxtpx:depth>0</gpxtpx:depth>"
                        "<gpxtpx:cad>0</gpxtpx:cad></gpxtpx:TrackPointExtension></extensions></trkpt>\n"
                        "<trkpt lat=\"1.000000000\" lon=\"1.000000000\"></trkpt>\n"
                        "<trkpt lat=\"1.000000000\" lon=\"1.000000000\"></trkpt>\n"),
              std::string::npos)
        << text;
    EXPECT_SCHEMA_VALID(text);
}

// A receiver position in semicircles, written and read back as text,
// gives the same semicircles when it is uploaded.
TEST(GpxCoordinates, ReceiverSemicirclesSurviveTheText) {
    // Runs one value through the full path: semicircles to degrees, degrees to text, text to
    // degrees, and back to semicircles. It succeeds only if the same integer returns and the text
    // has its point plus nine digits, ten characters from the point to the end.
    auto survives = [](std::int64_t s, double limit) {
        double deg = download::semicircles_to_degrees(s);
        std::string text;
        formats::gpx::put_coordinate(text, deg, limit);
        double back = 0;
        if (numtext::read_decimal(text, back) != numtext::Status::ok) return false;
        return download::field_semicircles(back, limit) == s &&
               text.size() - text.find('.') == 10;  // nine decimals
    };
    // Plain rounding to nine decimals loses 3 semicircles (2.51457e-7
    // degrees reads back as 2.99); the edges of both ranges.
    const std::int64_t fixed[] = {0, 1, 3, -3, 7, -7, 1073741823, -1073741824, 2147483647, -2147483647, -2147483648};
    for (std::int64_t s : fixed) {
        // 180 degrees are 2^31 semicircles, so 90 degrees are 2^30 = 1073741824. Values inside
        // that range are tried as latitudes and the others as longitudes, whose limit is 180.
        double limit = s >= -1073741824 && s <= 1073741823 ? 90 : 180;
        EXPECT_TRUE(survives(s, limit)) << s;
    }
    // The constant seed gives the same sequence on every run, so a failure can be reproduced.
    std::mt19937_64 rng(12);
    // Both ends are included. The latitudes reach +90 degrees exactly, while the longitudes stop
    // one semicircle short of +180, the largest value a signed 32-bit integer holds.
    std::uniform_int_distribution<std::int64_t> lat(-1073741824, 1073741824), lon(-2147483648LL, 2147483647);
    int lost = 0;
    for (int i = 0; i < 200000; ++i) {
        // Losses are counted and checked once at the end, so a broken conversion gives one number
        // instead of up to 400000 failure lines.
        lost += !survives(lat(rng), 90);
        lost += !survives(lon(rng), 180);
    }
    EXPECT_EQ(lost, 0);

    // Values that are already nine-decimal texts stay exactly that.
    for (const char* t : {"47.123456789", "-8.000000001", "0.000000000", "179.999999999"}) {
        double v = 0;
        ASSERT_EQ(numtext::read_decimal(t, v), numtext::Status::ok);
        std::string out;
        // The digits may be adjusted to save a semicircle, but that must not touch a value that
        // was nine decimals to begin with, or coordinates from other sources would drift with each
        // writing.
        formats::gpx::put_coordinate(out, v, 180);
        EXPECT_EQ(out, t);
    }
}

TEST(GpxWriter, FileNamesFiltersAndTheOverwriteQuestion) {
    // The ending is added when the last path component has none. A dot in a directory name does
    // not count, nor does one that starts the name or ends it, while an ending such as .xml is
    // left as it is.
    const struct {
        const char* base;
        const char* name;
    } names[] = {
        {"trip", "trip.gpx"},         {"trip.gpx", "trip.gpx"},       {"trip.xml", "trip.xml"},
        {"dir.v2/trip", "dir.v2/trip.gpx"}, {".hidden", ".hidden.gpx"}, {"trip.", "trip..gpx"},
    };
    for (const auto& n : names) EXPECT_EQ(formats::gpx::output_name(n.base), n.name) << n.base;

    FullStore f;
    testsupport::TempDir dir;
    dir.write("out.gpx", "keep me");
    testsupport::WriteRequest req;
    req.file = dir.file("out");
    req.select.waypoint_name = "bare";  // names compare ignoring case
    // No route has this number. That gives a message but does not stop the run, so the selected
    // waypoint and track are still written.
    req.select.route_number = 99;
    req.select.track_name = "RIDE";
    std::string asked;
    // Keeps the question for the check below. The string is captured by reference and has to
    // outlive the request's use of this function.
    req.ask = [&asked](std::string_view q) {
        asked = q;
        return core::Answer::no;
    };
    testsupport::CapturedReporter rep;
    // Declined: the file stays, the data goes to standard output.
    testsupport::StdoutCapture out;
    gpxtest::write(rep.rep, f.store, req);
    std::string text = out.text();
    // The question shows the completed name: the request said out, and the file that would be
    // overwritten is out.gpx.
    EXPECT_EQ(asked, "<" + dir.file("out.gpx") + "> exists, overwrite? ");
    EXPECT_EQ(dir.read("out.gpx"), "keep me");
    EXPECT_EQ(rep.text(), "velmor: no such route\n");
    EXPECT_NE(text.find("<name>BARE</name>"), std::string::npos) << text;
    // HOME is also a point of the route, so its absence shows that the route was really left out
    // along with the waypoint.
    EXPECT_EQ(text.find("<name>HOME</name>"), std::string::npos) << text;
    EXPECT_EQ(text.find("<rte>"), std::string::npos) << text;
    EXPECT_NE(text.find("<trk><name>RIDE</name>"), std::string::npos) << text;

    req.ask = [](std::string_view) { return core::Answer::yes; };
    // An empty selection means everything, so this second run writes the route that the first one
    // filtered out.
    req.select = {};
    gpxtest::write(rep.rep, f.store, req);
    EXPECT_NE(dir.read("out.gpx").find("<rte>"), std::string::npos);
}

// A value GPX cannot hold as it is ends the run before a byte is written,
// wherever the point stands: a time beyond xsd:dateTime's four-digit years,
// a latitude beyond a pole, a longitude that is no number. The first and
// last second that fit are written, and a longitude beyond 180 degrees as
// its meridian.
TEST(GpxWriter, ValuesGpxCannotHoldAreRefusedAndWriteNothing) {
    using Set = std::function<void(core::Waypoint&)>;
    // Each limit is tried from both sides: the last value that fits and the first that does not,
    // one second apart for the times. The longitude 541 is 181 after one full turn and -179 after
    // two, which is the same meridian.
    const struct {
        const char* what;
        Set set;
        const char* result;  // a fragment of the file, or the message that ends the run
        bool written;
    } cases[] = {
        {"first second", [](core::Waypoint& w) { w.set_time(-62135596800); }, "<time>0001-01-01T00:00:00Z</time>", true},
        {"last second", [](core::Waypoint& w) { w.set_time(253402300799); }, "<time>9999-12-31T23:59:59Z</time>", true},
        {"before the year 1", [](core::Waypoint& w) { w.set_time(-62135596801); }, "time beyond the years 0001 to 9999", false},
        {"the year 10000", [](core::Waypoint& w) { w.set_time(253402300800); }, "time beyond the years 0001 to 9999", false},
        {"the earliest time", [](core::Waypoint& w) { w.set_time(-9223372036854775807 - 1); },
         "time beyond the years 0001 to 9999", false},
        {"a pole", [](core::Waypoint& w) { w.lat = -90; }, "lat=\"-90.000000000\"", true},
        {"beyond the north pole", [](core::Waypoint& w) { w.lat = 90.5; }, "latitude 90.5 beyond 90 degrees", false},
        {"beyond the south pole", [](core::Waypoint& w) { w.lat = -1e300; }, "latitude -1e+300 beyond 90 degrees", false},
        {"no latitude", [](core::Waypoint& w) { w.lat = std::nan(""); }, "latitude nan beyond 90 degrees", false},
        {"longitude beyond 180", [](core::Waypoint& w) { w.lon = 541; }, "lon=\"-179.000000000\"", true},
        {"no longitude", [](core::Waypoint& w) { w.lon = -INFINITY; }, "longitude -inf is not finite", false},
    };
    for (const auto& c : cases) {
        for (int where = 0; where < 3; ++where) {
            SCOPED_TRACE(std::string(c.what) + " in list " + std::to_string(where));
            FullStore f;
            // Places the value in a waypoint, a route point or a track point in turn. The route
            // point is the shared home record, so it stands in the waypoint list as well.
            c.set(where == 0 ? *f.bare : where == 1 ? *f.store.route_list[0]->points[0] : *f.store.track_list[0]->points[1]);
            if (c.written) {
                std::string text = write_text(f.store);
                EXPECT_NE(text.find(c.result), std::string::npos) << text;
                EXPECT_SCHEMA_VALID(text);
                continue;
            }
            // To a file that exists, and to standard output.
            testsupport::TempDir dir;
            dir.write("out.gpx", "keep me");
            for (bool to_file : {true, false}) {
                testsupport::WriteRequest req;
                if (to_file) req.file = dir.file("out.gpx");
                // The answer is yes, so the file staying untouched below is due to the refused
                // value and not to a declined question.
                req.ask = [](std::string_view) { return core::Answer::yes; };
                testsupport::CapturedReporter rep;
                testsupport::StdoutCapture out;
                EXPECT_EQ(gpxtest::write(rep.rep, f.store, req), formats::WriteStatus::failed);
                // Standard output must stay empty too: the values have to be checked before the
                // first byte goes out, because what is printed there cannot be taken back.
                EXPECT_EQ(out.text(), "");
                EXPECT_EQ(rep.text(), std::string("velmor: Fatal error\nvelmor: ") + c.result + "\n");
            }
            EXPECT_EQ(dir.read("out.gpx"), "keep me");
            // Exactly one entry means that the refused run left no temporary or half-written file
            // beside the old one.
            EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
        }
    }
}

// The receiver fields GPX and Garmin's extensions have no element for go
// into velmor's own extension, which the schema in tests/data checks
// strictly, and come back from the reader as they were.
TEST(GpxReceiverExtension, WrittenValidAndReadBack) {
    core::Store store;
    // Made without a position, unlike the points from latlon_waypoint, because only the receiver
    // fields matter here.
    core::Waypoint* w = store.new_waypoint();
    w->name = "SHED";
    w->color = 3;  // Dark_Green
    w->wpt_class = 65;
    w->symbol = 9000;  // no name for it: kept by its number
    w->extra().subclass = 7;
    w->extra().facility = "Shed & co";
    w->extra().cross_road = "Main St";
    w->extra().ete = 300;
    w->extra().link_ident = "  L1 ";  // blanks are part of the text
    store.waypoint_list = {w};
    core::Track* t = store.new_track();
    t->name = "LOG";
    // The value under test is 0, written as false. It must not be treated as an absent field, or
    // the track would come back with its default.
    t->display = 0;
    core::Waypoint* p = store.new_waypoint();
    p->lat = 46.5;
    p->new_segment = true;
    p->extra().distance = 1234.5;
    // Distance and sensor sit on a track point, so the extension is exercised at three levels:
    // waypoint, track header and track point.
    p->sensor = true;
    t->points = {p};
    store.track_list = {t};

    std::string text = write_text(store);
    // The whole element is compared, which fixes the order of its children, the escaping of the
    // ampersand and the blanks kept in the link. Color is written as a name, while a symbol
    // without a name goes out as its number.
    EXPECT_NE(text.find("<velmor:Receiver><velmor:Color>Dark_Green</velmor:Color><velmor:Class>65</velmor:Class>"
                        "<velmor:Subclass>7</velmor:Subclass><velmor:Facility>Shed &amp; co</velmor:Facility>"
                        "<velmor:CrossRoad>Main St</velmor:CrossRoad><velmor:ETE>300</velmor:ETE>"
                        "<velmor:Link>  L1 </velmor:Link><velmor:Symbol>9000</velmor:Symbol></velmor:Receiver>"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("<velmor:Receiver><velmor:Display>false</velmor:Display></velmor:Receiver>"), std::string::npos);
    EXPECT_NE(text.find("<velmor:Receiver><velmor:Distance>1234.5</velmor:Distance><velmor:Sensor>true</velmor:Sensor>"
                        "</velmor:Receiver>"),
              std::string::npos);
    EXPECT_EQ(gpxtest::schema_errors(text), "");

    gpxtest::ReadResult back;
    gpxtest::read_text(back, text);
    // An empty error text means that the reader took every element without a warning, so nothing
    // was skipped or cut on the way back.
    ASSERT_EQ(back.err, "");
    ASSERT_EQ(back.store.waypoint_list.size(), 1u);
    const core::Waypoint& b = *back.store.waypoint_list[0];
    EXPECT_EQ(b.color, 3);
    EXPECT_EQ(b.wpt_class, 65);
    EXPECT_EQ(b.symbol, 9000);
    EXPECT_EQ(b.details().subclass, 7);
    EXPECT_EQ(b.details().facility, "Shed & co");
    EXPECT_EQ(b.details().cross_road, "Main St");
    EXPECT_EQ(b.details().ete, 300u);
    EXPECT_EQ(b.details().link_ident, "  L1 ");
    ASSERT_EQ(back.store.track_list.size(), 1u);
    EXPECT_EQ(back.store.track_list[0]->display, 0);
    const core::Waypoint& q = *back.store.track_list[0]->points[0];
    EXPECT_EQ(q.details().distance, 1234.5);
    EXPECT_TRUE(q.sensor);

    // A value the field cannot take stops the reading, as a bad number does.
    std::string bad = text;
    // The 10 is the length of Dark_Green. The replacement is well-formed XML and no known colour
    // name, so what is refused is the value and not the markup.
    bad.replace(bad.find("Dark_Green"), 10, "Rouge");
    gpxtest::ReadResult refused;
    gpxtest::read_text(refused, bad);
    EXPECT_NE(refused.err.find("velmor:Color is not a colour name"), std::string::npos) << refused.err;
}

}  // namespace
