// SPDX-License-Identifier: MIT
#include "formats/wpplus/reader.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <ctime>
#include <random>

#include "terrakit/datum.hpp"
#include "wpplus_support.hpp"

namespace {

using namespace std::string_literals;
using wpptest::read_text;

constexpr const char* header = "DATUM,WGS84,WGS84,0,0,0,0,0\n";
constexpr const char* error_tail = " while processing WP+ file test.wpp\n";

// Gives the whole diagnostic, bell and line end included, so that tests can compare for equality.
// The file name in error_tail has to match the one read_text passes in its ReadInput.
std::string error_line(const char* what, int line) {
    return std::string("velmor: ") + what + " in line " + std::to_string(line) + error_tail;
}

// Input without a record is a success, not a refusal: status 0, no message, nothing stored. The
// last text mixes blanks, a tab and both kinds of line end.
TEST(WpplusReader, EmptyAndBlankFilesLoadNothing) {
    for (const char* text : {"", "\n", " \t\n\r\n\n"}) {
        core::Store s;
        auto res = read_text(s, text);
        EXPECT_EQ(res.status, 0) << '"' << text << '"';
        EXPECT_EQ(res.err, "");
        EXPECT_TRUE(s.waypoint_list.empty() && s.route_list.empty() && s.track_list.empty());
    }
}

TEST(WpplusReader, WaypointFieldsAndLocalTime) {
    core::Store s;
    auto res = read_text(s, std::string(header) +
                                "WP,D,ABC   , 47.50500,-8.50000,09/13/2020,12:26:40,hello, world\n"
                                "Waypoint , UTM , North1 , 32T , 5262000.5 , 463000.25 ,01/01/2020,00:00:00,\r\n");
    ASSERT_EQ(res.status, 0) << res.err;
    EXPECT_EQ(res.err, "");
    EXPECT_TRUE(res.recognised);
    ASSERT_EQ(s.waypoint_list.size(), 2u);
    const core::Waypoint& a = *s.waypoint_list[0];
    EXPECT_EQ(a.name, "ABC");
    EXPECT_FALSE(a.name_quoted);
    EXPECT_DOUBLE_EQ(a.lat, 47.505);
    EXPECT_DOUBLE_EQ(a.lon, -8.5);
    EXPECT_EQ(a.datum, "WGS84");
    EXPECT_EQ(a.coord_kind, core::COORD_LATLON);
    EXPECT_EQ(a.comment, "hello");  // what follows a further comma is ignored
    EXPECT_FALSE(a.comment_quoted);
    // Local standard time: Zurich is an hour ahead, summer or winter.
    EXPECT_EQ(a.time, testsupport::in_zurich() ? 1600000000 - 3600 : 1600000000);
    EXPECT_EQ(a.symbol, 18);
    EXPECT_EQ(a.display, 2);

    const core::Waypoint& b = *s.waypoint_list[1];
    EXPECT_EQ(b.name, "North1");
    EXPECT_EQ(b.grid_position().frame->grid, "UTM");
    EXPECT_FALSE(b.grid_position().frame->grid_quoted);
    EXPECT_EQ(b.grid_position().frame->datum, "WGS84");
    EXPECT_DOUBLE_EQ(b.grid_position().northing, 5262000.5);
    EXPECT_DOUBLE_EQ(b.grid_position().easting, 463000.25);
    EXPECT_EQ(b.coord_kind, core::COORD_PROJ);
    EXPECT_TRUE(b.comment.empty());
    EXPECT_TRUE(b.comment_quoted);
    EXPECT_EQ(b.time, testsupport::in_zurich() ? 1577833200 : 1577836800);
}

// The type word decides how the digits after the point are read. As DM, 47.3030 is 47 degrees and
// 30.30 minutes, so 47 + 30.30 / 60 = 47.505; as D the same text is 47.303. As DMS, 8.301530 is 8
// degrees, 30 minutes and 15.30 seconds. The sign applies to the whole value, so -47.3030 gives
// -47.505 and not -46.495.
TEST(WpplusReader, CoordinateNotations) {
    struct Case {
        const char* type;
        const char* lat;
        double expected;  // NAN: the line is refused
    } cases[] = {
        {"D", "47.3030", 47.303},
        {"D", "+1.5e1", 15},
        {"DM", "47.3030", 47.505},
        {"DM", "-47.3030", -47.505},
        {"DM", "-0.3000", -0.5},  // the sign of a zero degree count still counts
        {"DM", "47.30", 47.5},
        {"DM", "47", 47},
        {"DMS", "8.301530", 8 + 30 / 60.0 + 15.3 / 3600},
        {"DMS", "-8.301530", -(8 + 30 / 60.0 + 15.3 / 3600)},
        {"DMS", "8.3015", 8 + 30 / 60.0 + 15 / 3600.0},
        {"DM", "47.3", NAN},      // minutes need both digits
        {"DMS", "8.301", NAN},    // seconds need both digits
        {"DM", "47.30e1", NAN},   // an exponent has no place in minutes
        {"D", "47.", NAN},
        {"D", ".5", NAN},
        {"D", "4x", NAN},
        {"D", "1.0e999", NAN},  // beyond a double
        {"D", "1.0e-400", 0},   // underflow
        {"D", "inf", NAN},
        {"D", "nan", NAN},
    };
    for (const Case& c : cases) {
        core::Store s;
        // A first record, so that a refused line gives its error line.
        std::string text = std::string("WP,D,FIRST,0,0,01/01/2000,00:00:00,\n") + "WP," + c.type + ",P," + c.lat +
                           ",10,01/01/2000,00:00:00,\n";
        auto res = read_text(s, text);
        // NAN compares unequal to itself, so the marker for a refused line has to be tested with
        // isnan.
        if (std::isnan(c.expected)) {
            EXPECT_EQ(res.status, -1) << c.type << ' ' << c.lat;
            EXPECT_EQ(res.err, error_line("parse error", 2)) << c.type << ' ' << c.lat;
            continue;
        }
        ASSERT_EQ(res.status, 0) << c.type << ' ' << c.lat << ": " << res.err;
        ASSERT_EQ(s.waypoint_list.size(), 2u);
        // The expected values are sums of fractions and may differ from the reader's in the last
        // bits, hence a tolerance instead of equality.
        EXPECT_NEAR(s.waypoint_list[1]->lat, c.expected, 1e-12) << c.type << ' ' << c.lat;
        // The notation covers the longitude as well.
        EXPECT_DOUBLE_EQ(s.waypoint_list[1]->lon, 10);
    }
}

// For UTM the zone number is normalized and the band letter kept only if it is a valid one: 56h
// becomes 56H, 032 becomes 32, and 56I or 32TT fall back to the bare number. A zone that does not
// begin with a number cannot be used at all. Zones of other grids are stored as written.
TEST(WpplusReader, GridZones) {
    struct Case {
        const char* grid;
        const char* zone;
        const char* stored_grid;
        const char* stored_zone;  // nullptr: "invalid UTM grid zone"
        bool zone_quoted;
    } cases[] = {
        {"UTM", "32", "UTM", "32", true},
        {"UTM", "32T", "UTM", "32T", true},  // the band letter tells the hemisphere
        {"UTM", "56h", "UTM", "56H", true},
        {"UTM", "56I", "UTM", "56", true},   // no band of that letter
        {"UTM", "32TT", "UTM", "32", true},
        {"UTM", "032", "UTM", "32", true},
        {" UTM ", "5", "UTM", "5", true},
        {"UTM", "T32", "UTM", nullptr, false},
        {"BNG", "TQ", "BNG", "TQ", false},
        {"Swiss grid", "1A", "Swiss grid", "1A", true},
    };
    for (const Case& c : cases) {
        // Both record types are tried because their fields are laid out differently: a waypoint
        // has its name between grid and zone, a track point has no name. The arguments of the
        // format call serve both.
        for (const char* line : {"WP,%s,P,%s,1000,2000,01/01/2000,00:00:00,\n", "TP,%s,%s,1000,2000,01/01/2000,00:00:00,1\n"}) {
            core::Store s;
            std::string text = core::format(line, c.grid, c.zone);
            if (!c.stored_zone) {
                // A bad UTM zone leaves the reader by an exception, not by status -1, so callers
                // of the reader have to expect both ways out.
                EXPECT_THROW(read_text(s, text), core::FatalExit) << text;
                continue;
            }
            auto res = read_text(s, text);
            ASSERT_EQ(res.status, 0) << text << res.err;
            const core::Waypoint* w = text[0] == 'W' ? s.waypoint_list.at(0) : s.track_list.at(0)->points.at(0);
            EXPECT_EQ(w->grid_position().frame->grid, c.stored_grid) << text;
            EXPECT_EQ(w->grid_position().frame->zone, c.stored_zone) << text;
            // In these cases the zones that begin with a digit are marked as quoted, and TQ is
            // not.
            EXPECT_EQ(w->grid_position().frame->zone_quoted, c.zone_quoted) << text;
            EXPECT_DOUBLE_EQ(w->grid_position().northing, 1000);
            EXPECT_DOUBLE_EQ(w->grid_position().easting, 2000);
        }
    }
}

TEST(WpplusReader, DatumLines) {
    struct Case {
        const char* lines;
        const char* datum;  // of the records
        int calls;
        const char* err;
    } cases[] = {
        {"DATUM,WGS84,WGS84,0,0,0,0,0\n", "WGS84", 0, ""},
        {"Datum \t,Other,x,-0.0,0,0e5,0,0\n", "WGS84", 0, ""},
        {"DATUM,Ours,Ours,251,0.14192702,-87,-98,-121\n", "_temporary_", 1, ""},
        {"DATUM,A,B,0,0,0,0,0\nDATUM,C,D,1,2,3,4,5\n", "WGS84", 0,
         "velmor: duplicate datum in WP+ file (ignored)\n"},
    };
    for (const Case& c : cases) {
        core::Store s;
        auto res = read_text(s, std::string(c.lines) + "WP,D,P,1,2,01/01/2000,00:00:00,\nTP,UTM,31,1,2,01/01/2000,00:00:00,0\n");
        ASSERT_EQ(res.status, 0) << c.lines << res.err;
        EXPECT_EQ(res.err, c.err) << c.lines;
        ASSERT_EQ(res.datums.size(), static_cast<std::size_t>(c.calls)) << c.lines;
        EXPECT_EQ(s.waypoint_list.at(0)->datum, c.datum) << c.lines;
        EXPECT_EQ(s.track_list.at(0)->points.at(0)->grid_position().frame->datum, c.datum) << c.lines;
        if (c.calls) {
            const auto& d = res.datums[0];
            EXPECT_EQ(d.da, 251);
            EXPECT_NEAR(static_cast<double>(d.df), 0.14192702e-4, 1e-18);
            EXPECT_EQ(d.dx, -87);
            EXPECT_EQ(d.dy, -98);
            EXPECT_EQ(d.dz, -121);
        }
    }
}

// Through the loader's entry, a datum line with shifts defines the
// library's temporary datum.
TEST(WpplusReader, DatumLineDefinesTheTemporaryDatum) {
    terrakit::Context geo;
    geo.data_dirs = {testsupport::source_dir() + "/data"};
    testsupport::CapturedReporter cap;
    geo.err = cap.cap.f;
    core::Store s;
    std::string text = "DATUM,Ours,Ours,251,0.14192702,-87,-98,-121\nWP,D,P,1,2,01/01/2000,00:00:00,\n";
    testsupport::FilePtr in = testsupport::text_input(text);
    core::NameLimits limits;
    ASSERT_TRUE(formats::wpplus::read_wpplus(formats::ReadInput{cap.rep, s, limits, in.get(), "test.wpp", &geo}).ok())
        << cap.text();
    const terrakit::Datum* wgs = terrakit::tk_find_datum(geo, "WGS84");
    const terrakit::Datum* tmp = terrakit::tk_find_datum(geo, "_temporary_");
    EXPECT_EQ(tmp->a, wgs->a - 251);
    EXPECT_NEAR(static_cast<double>(tmp->f), static_cast<double>(wgs->f - 0.14192702e-8L), 1e-15);
    EXPECT_EQ(tmp->dx, -87);
    EXPECT_EQ(tmp->dz, -121);
    EXPECT_EQ(s.waypoint_list.at(0)->datum, "_temporary_");
    EXPECT_EQ(cap.text(), "");
}

// A datum line whose figure or shift no conversion can use ends the read at
// its line, before any point is taken in it (such a flattening once made
// the grid conversions search forever).
TEST(WpplusReader, UnusableDatumLinesEndTheRun) {
    struct Case {
        const char* line;
        const char* message;
    } cases[] = {
        {"DATUM,X,X,0,335282,0,0,0", "semi-minor axis 6378137.05954152 m above the semi-major axis 6378137 m"},
        {"DATUM,X,X,6378137,0,0,0,0", "semi-major axis 0 m"},
        {"DATUM,X,X,0,-99999999,0,0,0", "semi-minor axis -21384.621973450503 m"},
    };
    for (const Case& c : cases) {
        terrakit::Context geo;
        geo.data_dirs = {testsupport::source_dir() + "/data"};
        testsupport::CapturedReporter cap;
        geo.err = cap.cap.f;
        core::Store s;
        std::string text = std::string(c.line) + "\nWP,UTM,32T,P,5000000,500000,01/01/2000,00:00:00,\n";
        testsupport::FilePtr in = testsupport::text_input(text);
        core::NameLimits limits;
        const formats::ReadResult r = formats::wpplus::read_wpplus(formats::ReadInput{cap.rep, s, limits, in.get(), "test.wpp", &geo});
        EXPECT_EQ(r.status, formats::ReadResult::Status::malformed) << c.line;
        testsupport::loaded(cap.rep, core::Format::wpplus, r, "test.wpp");
        EXPECT_TRUE(s.waypoint_list.empty()) << c.line;
        EXPECT_EQ(cap.text(),
                  std::string("velmor: invalid datum: ") + c.message + " in line 1 while processing WP+ file test.wpp\n");
        EXPECT_EQ(geo.temporary, nullptr) << c.line;
    }
}

// Track points are gathered into a single track however many waypoints or blank lines stand
// between them. The reader supplies its name and the number -1, as the format has no track header.
// After the segment digit the rest of the line is ignored, and the type words are accepted in
// short and long form.
TEST(WpplusReader, OneTrackAndTheWaypointsInAnyOrder) {
    core::Store s;
    auto res = read_text(s,
                         "TP,D,1,1,01/01/2000,00:00:00,1\n"
                         "WP,D,A,1,1,01/01/2000,00:00:00,\n"
                         "Trackpoint,D,2,2,01/01/2000,00:00:01,0\n"
                         "\n"
                         "WayPoint,D,B,2,2,01/01/2000,00:00:00,\n"
                         "TrackPoint,D,3,3,01/01/2000,00:00:02,1 and more\n");
    ASSERT_EQ(res.status, 0) << res.err;
    ASSERT_EQ(s.track_list.size(), 1u);
    const core::Track& t = *s.track_list[0];
    EXPECT_EQ(t.number, -1);
    EXPECT_EQ(t.name, "the track");
    EXPECT_TRUE(t.name_quoted);
    ASSERT_EQ(t.points.size(), 3u);
    EXPECT_TRUE(t.points[0]->new_segment);
    EXPECT_FALSE(t.points[1]->new_segment);
    EXPECT_TRUE(t.points[2]->new_segment);
    EXPECT_TRUE(t.points[0]->name.empty());
    EXPECT_TRUE(t.points[0]->name_quoted);
    EXPECT_DOUBLE_EQ(t.points[2]->lat, 3);
    ASSERT_EQ(s.waypoint_list.size(), 2u);
    EXPECT_EQ(s.waypoint_list[1]->name, "B");
}

// Every WP and RP line is a record of its own: names are labels, kept as
// the file has them, and route points keep their own values.
TEST(WpplusReader, NamesRoutesAndRecordsOfTheirOwn) {
    core::Store s;
    auto res = read_text(s,
                         "WP,D,LONGNAME,1,1,01/01/2000,00:00:00,a comment longer than twenty\n"
                         "WP,D,a.b,2,2,01/01/2000,00:00:00,\n"
                         "RN,-4,Scenic route that is long\n"
                         "RP,D,longna,9,9,01/01/2000,00:00:00,ignored\n"
                         "RP,D,NEW,3,3,01/01/2000,00:00:00,\n"
                         "RN,5,\n"
                         "RouteName,6\n,\n"
                         "RoutePoint,D,new,8,8,01/01/2000,00:00:00,\n"
                         "WP,D,NEW,4,4,01/01/2000,00:00:00,\n"
                         "WP,D,LONGNA,5,5,01/01/2000,00:00:00,\n");
    ASSERT_EQ(res.status, 0) << res.err;
    EXPECT_EQ(res.err, "");  // the line end inside the route header is no line of ours
    ASSERT_EQ(s.waypoint_list.size(), 4u);
    const core::Waypoint* longname = s.waypoint_list[0];
    EXPECT_EQ(longname->name, "LONGNAME");
    EXPECT_EQ(longname->comment, "a comment longer than twenty");
    EXPECT_TRUE(longname->comment_quoted);
    EXPECT_EQ(s.waypoint_list[1]->name, "a.b");
    EXPECT_TRUE(s.waypoint_list[1]->name_quoted);

    ASSERT_EQ(s.route_list.size(), 3u);
    const core::Route& r4 = *s.route_list[0];
    EXPECT_EQ(r4.number, 4);
    EXPECT_EQ(r4.name, "Scenic route that is long");
    EXPECT_TRUE(r4.name_quoted);
    ASSERT_EQ(r4.points.size(), 2u);
    EXPECT_EQ(r4.points[0]->name, "longna");
    EXPECT_DOUBLE_EQ(r4.points[0]->lat, 9);
    EXPECT_EQ(r4.points[0]->comment, "ignored");
    const core::Route& r5 = *s.route_list[1];
    EXPECT_EQ(r5.number, 5);
    EXPECT_TRUE(r5.name.empty());
    EXPECT_TRUE(r5.name_quoted);
    EXPECT_TRUE(r5.points.empty());  // a header without points is an empty route
    const core::Route& r6 = *s.route_list[2];
    ASSERT_EQ(r6.points.size(), 1u);
    EXPECT_NE(r6.points[0], r4.points[1]);
    EXPECT_DOUBLE_EQ(r6.points[0]->lat, 8);
    EXPECT_DOUBLE_EQ(s.waypoint_list[2]->lat, 4);
    EXPECT_EQ(s.waypoint_list[3]->name, "LONGNA");
}

// Local times across both changes of summer time (and every other day in
// UTC): local standard time knows no gap and no repeated hour, so each one
// is the one instant the zone's standard offset gives, summer or winter.
TEST(WpplusReader, LocalTimesAcrossSummerTimeChanges) {
    struct Field {
        int month, day, hour, minute;
    };
    std::vector<Field> fields;
    std::string text;
    for (int month : {3, 10})
        for (int day = 24; day <= 31; ++day)
            for (int hour = 0; hour < 24; ++hour)
                for (int minute = 0; minute < 60; minute += 15) {
                    fields.push_back({month, day, hour, minute});
                    text += core::format("TP,D,1,1,%02d/%02d/2020,%02d:%02d:07,0\n", month, day, hour, minute);
                }
    core::Store s;
    auto res = read_text(s, text);
    ASSERT_EQ(res.status, 0) << res.err;
    const auto& points = s.track_list.at(0)->points;
    ASSERT_EQ(points.size(), fields.size());
    tzset();
    // The zone's standard offset from the C library: `timezone` is seconds
    // west of UTC (the three zones kept theirs through 2020).
    const long standard_offset = -timezone;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const Field& f = fields[i];
        std::int64_t want = core::civil_seconds(2020, f.month, f.day, f.hour, f.minute, 7) - standard_offset;
        EXPECT_EQ(points[i]->time, want) << f.month << '/' << f.day << ' ' << f.hour << ':' << f.minute;
    }
}

// Errors before the first complete record make the reader give up quietly;
// after it they give the error line with the record count.
TEST(WpplusReader, MalformedFiles) {
    const std::string ok = "WP,D,A,1,1,01/01/2000,00:00:00,\n";
    struct Case {
        std::string text;
        int line;  // 0: gives up without a word
        const char* what = "parse error";
    } cases[] = {
        {"; a native comment\n", 0},
        {"Name,Lat,Lon\n1,2,3\n", 0},
        {"WP,D,A,1,1,01/01/2000,00:00:00\n", 0},  // no comma after the time
        {"DATUM,WGS84,WGS84,0,0,0,0\n", 0},
        {"RP,D,A,1,1,01/01/2000,00:00:00,\n", 0},  // a route point without a route
        {"\x01\x02\xff\xfe garbage", 0},
        {ok + "WP,D,B,1,1,01/01/2000,00:00:00\n", 2},
        {ok + "WP,D,B,1,1,1/1/2000,00:00:00,\n", 2},
        {ok + "WP,D,B,1,1,01/01/2000,0:00:00,\n", 2},
        {ok + "WP,,B,1,1,01/01/2000,00:00:00,\n", 2},
        {ok + "WP,D,B,1\n", 2},
        {ok + "TP,D,1,1,01/01/2000,00:00:00,2\n", 2},
        {ok + "TP,D,1,1,01/01/2000,00:00:00,\n", 2},
        {ok + "\n\nWPX,D,B,1,1,01/01/2000,00:00:00,\n", 4},
        {ok + " wp,D,B,1,1,01/01/2000,00:00:00,\n", 2},
        {ok + "RN,1.5,x\n", 2},
        {ok + "RN,99999999999,x\n", 2},
        {ok + "RN,-2147483648,x\n", 2},  // its absolute value is no int
        {ok + "WP,D,B,1.0e999,1,01/01/2000,00:00:00,\n", 2},
        {ok + "WP,D,B,1,1,01/01/2000,00:00:00,c\0d\n"s, 2},
        {ok + "DATUM,WGS84,WGS84,0,0,0,0,0\n", 2},  // the datum line comes first or not at all
        {"DATUM,WGS84,WGS84,0,0,0,0,0\nDATUM,WGS84,WGS84,0,0,0,0\n", 2},
        {ok + "RN,1,a\nRP,D,B,1,1,01/01/2000,00:00:00,\nRN,-1,b\n", 4, "duplicate route number"},
        {ok + "WP,D,B,1,1,01/01/2000,00:00:00", 2},  // ends inside the record
    };
    for (const Case& c : cases) {
        core::Store s;
        auto res = read_text(s, c.text);
        EXPECT_EQ(res.status, -1) << c.text;
        // Nothing but the error line: no line end of the file is copied out.
        EXPECT_EQ(res.err, c.line ? error_line(c.what, c.line) : "") << c.text;
        EXPECT_EQ(res.recognised, c.line != 0) << c.text;
    }
    // An empty name field is a point without a name, as the writer writes one.
    core::Store unnamed;
    auto res = read_text(unnamed, "WP,D,      ,1,1,01/01/2000,00:00:00,\n");
    ASSERT_EQ(res.status, 0) << res.err;
    ASSERT_EQ(unnamed.waypoint_list.size(), 1u);
    EXPECT_EQ(unnamed.waypoint_list[0]->name, "");
}

TEST(WpplusReader, LineEndsInsideARecordAreNotCounted) {
    core::Store s;
    auto res = read_text(s,
                         "WP,D,\n"
                         "A , 1\n"
                         ",2,01/01/2000,00:00:00,ok\n"
                         "WP,D,B,1,1,01/01/2000,00:00:00,\n"
                         "WP,D,C,1,1,01/01/2000,00:00:00\n");
    EXPECT_EQ(res.status, -1);
    EXPECT_EQ(res.err, error_line("parse error", 3));
    ASSERT_EQ(s.waypoint_list.size(), 2u);
    EXPECT_EQ(s.waypoint_list[0]->name, "A");
    EXPECT_DOUBLE_EQ(s.waypoint_list[0]->lon, 2);
    EXPECT_EQ(s.waypoint_list[0]->comment, "ok");
}

TEST(WpplusReader, LastLineWithoutLineEnd) {
    for (const char* text : {"WP,D,A,1,1,01/01/2000,00:00:00,comment", "TP,D,1,1,01/01/2000,00:00:00,1",
                             "DATUM,WGS84,WGS84,0,0,0,0,0"}) {
        core::Store s;
        auto res = read_text(s, text);
        EXPECT_EQ(res.status, 0) << text << res.err;
        EXPECT_TRUE(res.recognised) << text;
    }
}

// Changed copies of a valid file: every one is read or refused, none
// crashes or reads past its input.
TEST(WpplusReader, DamagedFilesNeverCrash) {
    const std::string good = std::string(header) +
                             "RN,1,route\n"
                             "RP,DM,A,47.3030,8.3015,01/01/2000,00:00:00,c\n"
                             "WP,UTM,B,32T,5262000.5,463000.25,01/01/2000,00:00:00,\n"
                             "TP,DMS,8.301530,-1.000000,01/01/2000,00:00:00,1\n";
    // Holds the characters the format gives a meaning, plus NUL and a byte outside ASCII. Because
    // of the inner NUL its length has to come from sizeof, less one for the terminator; strlen
    // would stop early.
    const char alphabet[] = ",\n\r .-+e0123456789DMSUTWPRNA/:\0\xff";
    // The fixed seed makes every run damage the file in the same way, so a failure can be
    // repeated.
    std::mt19937 rng(7);
    int read = 0;
    for (int i = 0; i < 3000; ++i) {
        std::string t = good;
        int edits = 1 + static_cast<int>(rng() % 4);
        for (int e = 0; e < edits; ++e) {
            std::size_t at = rng() % t.size();
            switch (rng() % 3) {
            case 0: t[at] = alphabet[rng() % (sizeof alphabet - 1)]; break;
            case 1: t.erase(at, 1 + rng() % 8); break;
            default: t.insert(at, 1, alphabet[rng() % (sizeof alphabet - 1)]);
            }
            // An empty text would make the next edit take a remainder by zero.
            if (t.empty()) t = "x";
        }
        core::Store s;
        try {
            auto res = read_text(s, t);
            EXPECT_TRUE(res.status == 0 || res.status == -1);
            read += res.status == 0;
        } catch (const core::FatalExit& e) {
            EXPECT_EQ(e.status, 255);  // "invalid UTM grid zone"
        }
    }
    // Guards the test itself: if every copy were refused, the loop would say little about the
    // paths that store records.
    EXPECT_GT(read, 0);
}

}  // namespace
