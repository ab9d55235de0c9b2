// SPDX-License-Identifier: MIT
#include "formats/ozi/reader.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "symbols/symbols.hpp"
#include "ozi_test_support.hpp"
#include "process.hpp"

namespace {

using ozitest::ReadResult;
using ozitest::read_text;

// Reads OziExplorer waypoint, route and track files and checks the records, flags and messages
// that result. read_text puts the store, the captured messages and the result (0, -1 or 255) into
// a ReadResult, a new one for each read, so nothing carries over between cases. Fixture files
// cover whole files, run_cases goes through single body lines set behind one of the three headers
// below, and the last test cuts and alters the fixtures byte by byte. ft turns the feet of the
// files into the metres of the store.
constexpr double ft = 0.304800609601;

// The path starts at the source tree, so the tests do not depend on the directory they are run
// from.
std::string fixture(const std::string& name) {
    return testsupport::read_file(testsupport::source_dir() + "/tests/formats/ozi/fixtures/" + name);
}

// The instant whose local wall-clock time is that of the UTC time stamp:
// Zurich keeps summer time in September.
// Summer and winter alike: the files keep standard time.
std::int64_t local(std::int64_t utc) { return utc - ozitest::zurich_offset(); }

const std::string wpt_header = "OziExplorer Waypoint File Version 1.1\r\nWGS 84\r\nReserved 2\r\ngarmin\r\n";
const std::string rte_header = "OziExplorer Route File Version 1.0\nWGS 84\nReserved 1\nReserved 2\n";
const std::string plt_header = "OziExplorer Track Point File Version 2.1\nWGS 84\nAltitude is in Feet\nReserved 3\n";

TEST(OziReader, OziExplorerWaypointFile) {
    ReadResult r;
    read_text(r, fixture("oziexplorer.wpt"), "oziexplorer.wpt");
    ASSERT_EQ(r.result, 0) << r.err;
    EXPECT_EQ(r.err, "");  // names and comments are kept as the file has them
    EXPECT_TRUE(r.recognised);
    EXPECT_TRUE(r.store.flags.symbols_seen);
    EXPECT_TRUE(r.store.flags.display_seen);
    ASSERT_EQ(r.store.waypoint_list.size(), 4u);

    // What one line of the fixture must become, with the values as the store keeps them and not as
    // the file spells them.
    struct Expect {
        int number;
        const char* name;
        // Set in these rows for names with a blank and for names made of digits, not for the plain
        // "A". The comments follow the same pattern, and there a comma goes with the mark as well.
        bool name_quoted;
        double lat, lon;
        // 0 stands for a point without a time.
        std::int64_t time;
        // A symbol number of the store. The plain 18 in the third row is the store's default for
        // an empty field; it is unrelated to the OziExplorer code 18 in the first row, which goes
        // through symbol_from_ozi.
        int symbol;
        const char* comment;
        bool comment_quoted;
        int display;
        std::optional<double> proximity;  // 0 in the file: off
        std::optional<double> alt;        // -777 in the file: none
    };
    const Expect expect[] = {
        {1, "ZURICH HB", true, 47.378177, 8.540192, local(1000209704), symbols::symbol_from_ozi(18),
         "Main station, platform 3", true, 2, {}, 1339 * ft},
        {2, "007", true, 46.94809, 7.44744, local(1000274400), symbols::symbol_from_ozi(0), "Bern, old town", true, 1,
         50, {}},
        {3, "A", false, -33.856784, 151.215297, 0, 18, "", false, 3, {}, 164 * ft},
        {4, "sk lift", true, 46.0208, 7.7491, local(978307200), symbols::symbol_from_ozi(8), "1", true, 2, 120,
         10804 * ft},
    };
    for (std::size_t i = 0; i < std::size(expect); ++i) {
        const Expect& e = expect[i];
        const core::Waypoint& w = *r.store.waypoint_list[i];
        SCOPED_TRACE(e.name);
        EXPECT_EQ(w.ozi_number, e.number);
        EXPECT_EQ(w.name, e.name);
        EXPECT_EQ(w.name_quoted, e.name_quoted);
        // Exact comparison: the decimal text in the file has to give the same double as the
        // literal in the table. The altitude below has gone through a multiplication and is
        // compared with a tolerance.
        EXPECT_EQ(w.lat, e.lat);
        EXPECT_EQ(w.lon, e.lon);
        EXPECT_EQ(w.time, e.time);
        EXPECT_EQ(w.symbol, e.symbol);
        EXPECT_EQ(w.comment, e.comment);
        EXPECT_EQ(w.comment_quoted, e.comment_quoted);
        EXPECT_EQ(w.display, e.display);
        EXPECT_EQ(w.details().proximity, e.proximity);
        // Stops here when the presence of an altitude is wrong, as the value would then say
        // nothing.
        ASSERT_EQ(w.has_alt, e.alt.has_value());
        if (e.alt) {
            EXPECT_DOUBLE_EQ(w.alt, *e.alt);
        }
        // The database's short name, where the header line has "WGS 84" with a blank.
        EXPECT_EQ(w.datum, "WGS84");
        EXPECT_EQ(w.coord_kind, core::COORD_LATLON);
    }
}

TEST(OziReader, ShortAndEmptyTrailingFields) {
    ReadResult r;
    read_text(r, fixture("short_fields.wpt"));
    ASSERT_EQ(r.result, 0) << r.err;
    ASSERT_EQ(r.store.waypoint_list.size(), 4u);
    // The four records are one line each of the fixture, with fewer fields filled than in the file
    // above.
    const auto& w = r.store.waypoint_list;
    EXPECT_EQ(w[0]->name, "NORTH");
    EXPECT_EQ(w[0]->symbol, 0);  // OziExplorer 35: anchor
    EXPECT_EQ(w[0]->comment, "Harbour");
    EXPECT_EQ(w[0]->time, local(946684800));
    EXPECT_DOUBLE_EQ(w[0]->alt, 33 * ft);
    EXPECT_EQ(w[0]->display, 2);
    // Every optional field empty: the defaults.
    EXPECT_EQ(w[1]->time, 0);
    EXPECT_EQ(w[1]->symbol, 18);
    // The default for a missing display field. It differs from the 2 that an unknown format code
    // gives, see "display formats" in WaypointLines.
    EXPECT_EQ(w[1]->display, 3);
    EXPECT_EQ(w[1]->alt, 0);
    EXPECT_EQ(w[2]->name, "EAST");
    EXPECT_EQ(w[2]->lon, 99.9);
    EXPECT_EQ(w[3]->time, local(946706400));
    EXPECT_EQ(w[3]->display, 1);
}

TEST(OziReader, OziExplorerRouteFile) {
    ReadResult r;
    read_text(r, fixture("oziexplorer.rte"));
    ASSERT_EQ(r.result, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // Route points belong to their routes; reading a route file adds nothing to the waypoint list.
    EXPECT_TRUE(r.store.waypoint_list.empty());
    ASSERT_EQ(r.store.route_list.size(), 2u);
    const core::Route& r1 = *r.store.route_list[0];
    const core::Route& r2 = *r.store.route_list[1];
    EXPECT_EQ(r1.number, 1);
    EXPECT_EQ(r1.name, "ALPS CROSSING");
    EXPECT_TRUE(r1.name_quoted);
    // The file's colour value goes through the same conversion as in the track file; the second
    // route has 0, which stays 0.
    EXPECT_EQ(r1.color, symbols::color_from_value(255));
    EXPECT_EQ(r2.number, 2);
    EXPECT_EQ(r2.name, "B");
    EXPECT_EQ(r2.color, 0);
    ASSERT_EQ(r1.points.size(), 3u);
    ASSERT_EQ(r2.points.size(), 2u);
    EXPECT_EQ(r1.points[0]->name, "CHUR");
    EXPECT_EQ(r1.points[0]->ozi_number, 11);
    EXPECT_EQ(r1.points[0]->comment, "Start");
    EXPECT_EQ(r1.points[0]->time, local(978350400));
    EXPECT_EQ(r1.points[1]->display, 1);
    EXPECT_EQ(r1.points[2]->name, "ST MORITZ");
    EXPECT_EQ(r1.points[2]->comment, "End, lake");
    EXPECT_EQ(r1.points[2]->display, 3);
    EXPECT_EQ(r1.points[2]->alt, 0);
    // A route point of an earlier point's name is a record of its own with
    // the values of its line.
    EXPECT_EQ(r2.points[0]->name, r1.points[1]->name);
    // Compares the pointers: the names are equal, the records must not be one and the same.
    EXPECT_NE(r2.points[0], r1.points[1]);
    EXPECT_EQ(r2.points[0]->lat, 40);
    EXPECT_EQ(r2.points[1]->name, "C");
    EXPECT_EQ(r2.points[1]->ozi_number, 21);
}

TEST(OziReader, OziExplorerTrackFile) {
    ReadResult r;
    read_text(r, fixture("oziexplorer.plt"));
    ASSERT_EQ(r.result, 0) << r.err;
    EXPECT_EQ(r.err, "");
    ASSERT_EQ(r.store.track_list.size(), 1u);
    const core::Track& t = *r.store.track_list[0];
    // Tracks get their numbers from their place in the file, counted from 0.
    EXPECT_EQ(t.number, 0);
    EXPECT_EQ(t.name, "ACTIVE LOG");
    EXPECT_TRUE(t.name_quoted);
    EXPECT_EQ(t.color, symbols::color_from_value(255));
    ASSERT_EQ(t.points.size(), 4u);
    // 978350400 is noon of 1 January 2001 in UTC. With Zurich's zone in effect, local() takes off
    // 3600 seconds, which gives the instant when clocks there show noon.
    const std::int64_t noon = local(978350400);
    // The last point has no time and keeps 0.
    const std::int64_t times[] = {noon, noon + 1, noon + 3600, 0};
    // The first point starts a segment and the third one again, so the track has two segments of
    // two points.
    const bool segments[] = {true, false, true, false};
    const double alts[] = {1929.1 * ft, 1932.0 * ft, 0, 12.5 * ft};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(t.points[i]->time, times[i]);
        EXPECT_EQ(t.points[i]->new_segment, segments[i]);
        EXPECT_DOUBLE_EQ(t.points[i]->alt, alts[i]);
        // Points of a track carry no name; the name belongs to the track alone.
        EXPECT_TRUE(t.points[i]->name.empty());
        EXPECT_EQ(t.points[i]->datum, "WGS84");
    }
    EXPECT_EQ(t.points[3]->lat, 46.861);
}

// A file of each kind with one body line; the line decides.
struct Case {
    // Shown in the trace of a failure, to tell which row of the table it was.
    const char* what;
    std::string text;
    std::string err;  // complete diagnostics
    // Looks at the store after a successful read. Rows without it have their messages and result
    // checked, nothing more.
    std::function<void(const core::Store&)> check = nullptr;
};

// Reads each text under the name in.txt, which the expected messages repeat, and compares the
// diagnostics in full, so an additional warning fails the case as well. Each text must be
// recognised as OziExplorer's, even where the read fails later on.
void run_cases(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ReadResult r;
        read_text(r, c.text, "in.txt");
        EXPECT_EQ(r.err, c.err);
        // The expected text also tells the expected result. Errors that end the read name the
        // file, as parse_error() does, and give -1. Warnings such as "empty route (ignored)" do
        // not name it, and the read still returns 0.
        bool failed = c.err.find("while processing OziExplorer file in.txt\n") != std::string::npos;
        EXPECT_EQ(r.result, failed ? -1 : 0);
        EXPECT_TRUE(r.recognised);
        // Left out after a failed read, because the checks index into lists that may then be
        // empty.
        if (c.check && r.result == 0) c.check(r.store);
    }
}

// The line counts from 1 and includes the header, so parse_error(5) means the first body line.
std::string parse_error(int line) {
    return "velmor: parse error in line " + std::to_string(line) + " while processing OziExplorer file in.txt\n";
}

TEST(OziReader, WaypointLines) {
    const std::string h = wpt_header;
    // Each row is a header with one to three body lines. The fields in front are number, name,
    // latitude, longitude, time and symbol; those behind them may be empty or missing.
    run_cases({
        {"a number as name is a name, quoted for native files", h + "1,123,1.5,2.5\r\n", "",
         [](const core::Store& s) {
             EXPECT_EQ(s.waypoint_list[0]->name, "123");
             EXPECT_TRUE(s.waypoint_list[0]->name_quoted);
         }},
        {"one-character name and description", h + "1,a,1.5,2.5,,,,,,,d\r\n", "",
         [](const core::Store& s) {
             EXPECT_EQ(s.waypoint_list[0]->name, "a");
             EXPECT_EQ(s.waypoint_list[0]->comment, "d");
         }},
        {"one-digit name", h + "1,7,1.5,2.5\r\n", "",
         [](const core::Store& s) { EXPECT_EQ(s.waypoint_list[0]->name, "7"); }},
        {"latitude without decimals", h + "1,AB,45,2.5\r\n", parse_error(5)},
        {"0xD1 in the name is a comma", h + "1,A\xD1" "B,1.5,2.5\r\n", "",
         [](const core::Store& s) {
             // The literal above is split after \xD1 because the B that follows is a hex digit and
             // would otherwise become part of the escape.
             EXPECT_EQ(s.waypoint_list[0]->name, "A,B");
             EXPECT_TRUE(s.waypoint_list[0]->name_quoted);
         }},
        {"ends after any field", h + "1,AB,1.5,2.5,\n2,CD,1.5,2.5,1.5,\n3,EF,1.5,2.5,1.5,3\n", "",
         [](const core::Store& s) { EXPECT_EQ(s.waypoint_list.size(), 3u); }},
        {"24 fields", h + "1,AB,1.5,2.5,,,,,,,,,,,,,,,,,,,,\n", ""},
        {"25 fields", h + "1,AB,1.5,2.5,,,,,,,,,,,,,,,,,,,,,\n", parse_error(5)},
        {"empty line", h + "1,AB,1.5,2.5\r\n\r\n2,CD,1.5,2.5\r\n", parse_error(6)},
        {"blank line at the end", h + "1,AB,1.5,2.5\r\n   \r\n", parse_error(6)},
        {"last line without line end", h + "1,AB,1.5,2.5", parse_error(5)},
        {"no name: a point without one, as the writer writes it", h + "1,,1.5,2.5\n2,  ,3.5,4.5\n", "",
         [](const core::Store& s) {
             ASSERT_EQ(s.waypoint_list.size(), 2u);
             EXPECT_EQ(s.waypoint_list[0]->name, "");
             // The line after the nameless one is read in full too, so an empty name does not
             // shift the fields.
             EXPECT_EQ(s.waypoint_list[1]->lat, 3.5);
         }},
        {"one character where a number belongs", h + "1,AB,1.5,2.5,x\n", parse_error(5)},
        {"text where a number belongs", h + "1,AB,1.5,2.5,1.5,two\n", parse_error(5)},
        {"delim stands for an empty field", h + "1,AB,1.5,2.5,delim,35\n", "",
         [](const core::Store& s) {
             EXPECT_EQ(s.waypoint_list[0]->time, 0);
             // Code 35 becomes symbol 0, as in the fixture with short fields. That it arrives here
             // shows that "delim" took up exactly the one field of the time.
             EXPECT_EQ(s.waypoint_list[0]->symbol, 0);
         }},
        {"symbol code without entry", h + "1,AB,1.5,2.5,,999\n", "",
         [](const core::Store& s) { EXPECT_EQ(s.waypoint_list[0]->symbol, -1); }},
        {"display formats", h + "1,AB,1.0,1.5,,,,,,,,,0\n2,CD,1.0,1.5,,,,,,,,,2\n3,EF,1.0,1.5,,,,,,,,,9\n", "",
         [](const core::Store& s) {
             // Code 0 becomes 2, code 2 becomes 3, and 9, which stands for no known format, is
             // read like 0.
             EXPECT_EQ(s.waypoint_list[0]->display, 2);
             EXPECT_EQ(s.waypoint_list[1]->display, 3);
             EXPECT_EQ(s.waypoint_list[2]->display, 2);
             EXPECT_TRUE(s.flags.display_seen);
             // The symbol fields of these lines are empty; a default symbol does not count as one
             // seen in the file.
             EXPECT_FALSE(s.flags.symbols_seen);
         }},
        {"one name, two records", h + "1,AB,1.5,2.5\n2,AB,3.5,4.5\n", "",
         [](const core::Store& s) {
             ASSERT_EQ(s.waypoint_list.size(), 2u);
             // Records are not merged by name: the second line keeps its own position and number.
             EXPECT_NE(s.waypoint_list[0], s.waypoint_list[1]);
             EXPECT_EQ(s.waypoint_list[1]->lat, 3.5);
             EXPECT_EQ(s.waypoint_list[1]->ozi_number, 2);
         }},
        {"names and comments in ISO-8859-1, kept as they are", h + "1,Ab\xE4,1.5,2.5,,,,,,,x\xE4y\n", "",
         [](const core::Store& s) {
             // The store holds UTF-8, so the single byte 0xE4 becomes the two bytes 0xC3 0xA4, and
             // the character stays the same.
             EXPECT_EQ(s.waypoint_list[0]->name, "Ab\xC3\xA4");
             EXPECT_EQ(s.waypoint_list[0]->comment, "x\xC3\xA4y");
         }},
        {"altitude -777 is none, 0 is 0 ft", h + "1,AB,1.5,2.5,,,,,,,,,,,-777\n2,CD,1.5,2.5,,,,,,,,,,,0\n", "",
         [](const core::Store& s) {
             EXPECT_FALSE(s.waypoint_list[0]->has_alt);
             // has_alt is what tells an altitude of 0 from none at all, since alt is 0 for a point
             // without one as well.
             EXPECT_TRUE(s.waypoint_list[1]->has_alt);
             EXPECT_EQ(s.waypoint_list[1]->alt, 0);
         }},
        {"numbers with exponent and sign", h + "-1,AB,+1.5e-1,-2.5E1\n", "",
         [](const core::Store& s) {
             // The number of a waypoint may be negative, and a leading plus is accepted, as the
             // latitude shows.
             EXPECT_EQ(s.waypoint_list[0]->ozi_number, -1);
             EXPECT_EQ(s.waypoint_list[0]->lat, 0.15);
             EXPECT_EQ(s.waypoint_list[0]->lon, -25.0);
         }},
        {"latitude beyond a double", h + "1,AB,1.0e999,2.5\n", parse_error(5)},
        {"number beyond an int", h + "2147483648,AB,1.5,2.5\n", parse_error(5)},
        {"underflow reads as zero", h + "1,AB,1.0e-400,-2.5e-999\n", "",
         [](const core::Store& s) {
             EXPECT_EQ(s.waypoint_list[0]->lat, 0);
             // The text has a minus sign, and EXPECT_EQ accepts both 0.0 and -0.0 here.
             EXPECT_EQ(s.waypoint_list[0]->lon, 0);
         }},
        {"no body", wpt_header, "", [](const core::Store& s) { EXPECT_TRUE(s.waypoint_list.empty()); }},
        {"datum line with a comma", "OziExplorer Waypoint File Version 1.1\nWGS 84,x\nA\nB\n", parse_error(2)},
        {"one-character datum", "OziExplorer Waypoint File Version 1.1\nW\nA\nB\n", parse_error(2)},
        {"header alone", "OziExplorer Waypoint File Version 1.1\n", parse_error(2)},
    });
}

// The receiver's limits apply at the upload, not here: with one that
// takes six characters connected, the names stay whole and apart.
TEST(OziReader, NamesStayWholeWhateverTheReceiverLimit) {
    ReadResult r;
    // Cut to six characters both names would be "ABCDEF" and no longer differ. Cut to three, the
    // comment would be "COM".
    r.limits.waypoint_name = 6;
    r.limits.waypoint_comment = 3;
    read_text(r, wpt_header + "1,ABCDEFGH,1.5,2.5,,,,,,,COMMENT\n2,ABCDEFXX,1.5,2.5\n");
    ASSERT_EQ(r.result, 0);
    EXPECT_EQ(r.err, "");
    ASSERT_EQ(r.store.waypoint_list.size(), 2u);
    EXPECT_EQ(r.store.waypoint_list[0]->name, "ABCDEFGH");
    EXPECT_EQ(r.store.waypoint_list[0]->comment, "COMMENT");
    EXPECT_EQ(r.store.waypoint_list[1]->name, "ABCDEFXX");
}

TEST(OziReader, RouteLines) {
    const std::string h = rte_header;
    // A point of route 1. Its fourth field is the waypoint's number, followed by name, latitude
    // and longitude.
    const std::string w1 = "W,1,1,1,AB,1.5,2.5\n";
    run_cases({
        {"negative route number", h + "R,-3,X1\nW,3,1,1,AB,1.5,2.5\n", "",
         [](const core::Store& s) { EXPECT_EQ(s.route_list[0]->number, 3); }},
        {"point of another route number", h + "R,1,X1\n" + w1 + "W,2,2,2,CD,1.5,2.5\n",
         "velmor: route points in route with different number in line 7 while processing OziExplorer file in.txt\n"},
        {"duplicate route number", h + "R,1,X1\n" + w1 + "R,1,X2\n" + w1,
         "velmor: duplicate route number in line 7 while processing OziExplorer file in.txt\n"},
        {"blank lines between the lines, as other programs write them",
         h + "\nR,1,X1\n\nW,1,1,1,AB,1.5,2.5\r\n  \r\nW,1,2,2,CD,3.5,4.5\n\n", "",
         [](const core::Store& s) {
             // Empty lines and lines of blanks are skipped here, while in a waypoint file the same
             // lines are errors.
             ASSERT_EQ(s.route_list.size(), 1u);
             EXPECT_EQ(s.route_list[0]->points.size(), 2u);
         }},
        {"empty route", h + "R,1,X1\nR,2,X2\nW,2,1,1,AB,1.5,2.5\n", "velmor: empty route (ignored)\n",
         [](const core::Store& s) {
             ASSERT_EQ(s.route_list.size(), 1u);
             // The empty route is dropped with a warning and the read goes on, so route 2 is the
             // first in the list.
             EXPECT_EQ(s.route_list[0]->number, 2);
         }},
        {"point before any route", h + w1, parse_error(5)},
        {"route number without an absolute value", h + "R,-2147483648,X1\n" + w1,
         "velmor: route number out of range in line 5 while processing OziExplorer file in.txt\n"},
        {"lone W needs no route number", h + "R,1\nW,1,,7,AB,1.5,2.5\n", "",
         [](const core::Store& s) {
             EXPECT_EQ(s.route_list[0]->name, "");
             // The 7 comes from the fourth field; the third one, left empty, is not needed.
             EXPECT_EQ(s.route_list[0]->points[0]->ozi_number, 7);
         }},
        {"route line of six fields", h + "R,1,X1,D,255,9\n" + w1, parse_error(5)},
        {"text in field 0", h + "RX,1,X1\n", parse_error(5)},
        {"numbers as route and point names", h + "R,1,12,34\nW,1,1,1,56,1.5,2.5,,,,,,,78\n", "",
         [](const core::Store& s) {
             EXPECT_EQ(s.route_list[0]->name, "12");
             // Names made of digits are kept as text in all three places: route name, point name
             // and comment.
             EXPECT_EQ(s.route_list[0]->points[0]->name, "56");
             EXPECT_EQ(s.route_list[0]->points[0]->comment, "78");
         }},
        {"16 fields", h + "R,1\nW,1,1,1,AB,1.5,2.5,,,,,,,,,1\n", "",
         [](const core::Store& s) { EXPECT_EQ(s.route_list[0]->points[0]->display, 1); }},
        {"17 fields", h + "R,1\nW,1,1,1,AB,1.5,2.5,,,,,,,,,1,\n", parse_error(6)},
        {"no routes", h, "", [](const core::Store& s) { EXPECT_TRUE(s.route_list.empty()); }},
    });
}

TEST(OziReader, RouteNamesRequired) {
    for (const auto& [text, err] : std::vector<std::pair<std::string, std::string>>{
             {"R,1\n", "route name(s) are required for this device in line 5"},
             {"R,1,AB\nW,1,1,1,AB,1.5,2.5\nR,2,ab\n", "duplicate route name in line 7"},
         }) {
        ReadResult r;
        // Without this limit a route without a name is read, as the case with "R,1" in RouteLines
        // shows.
        r.limits.route_names_required = 1;
        read_text(r, rte_header + text, "in.txt");
        EXPECT_EQ(r.result, -1);
        EXPECT_EQ(r.err, "velmor: " + err + " while processing OziExplorer file in.txt\n");
    }
}

TEST(OziReader, TrackLines) {
    const std::string h = plt_header;
    const std::string head = "0,2,255,TRACK,0,0,2,0\n1\n";
    const std::string point = "1.5,2.5,0,100,,,\n";
    // The first field decides what a line is: with a decimal point it is a track point, without
    // one the header of a new track. In the last case "1,2.5" is thus taken for a header. The
    // track before it has no points yet, so its warning comes first and the parse error of the
    // supposed header after it.
    run_cases({
        {"two tracks, numbered from 0", h + head + point + "0,2,0,OTHER,0,0,2,0\n2\n" + point + point, "",
         [](const core::Store& s) {
             ASSERT_EQ(s.track_list.size(), 2u);
             EXPECT_EQ(s.track_list[1]->number, 1);
             // Both points come from the same text. The first starts a segment because it is the
             // first of its track, whatever its line says.
             EXPECT_TRUE(s.track_list[1]->points[0]->new_segment);
             EXPECT_FALSE(s.track_list[1]->points[1]->new_segment);
         }},
        {"one-character track name", h + "0,2,255,t,0,0,2,0\n1\n" + point, "",
         [](const core::Store& s) { EXPECT_EQ(s.track_list[0]->name, "t"); }},
        // As the writer writes a track without a name.
        {"empty track name", h + "0,2,255, ,0,0,2,0\n1\n" + point + "0,2,255,,0,0,2,0\n1\n" + point, "",
         [](const core::Store& s) {
             ASSERT_EQ(s.track_list.size(), 2u);
             EXPECT_EQ(s.track_list[0]->name, "");
             // An empty name is marked as quoted, which lets the native writer accept it as
             // intended.
             EXPECT_TRUE(s.track_list[1]->name_quoted);
         }},
        {"track names of digits",
         h + "0,2,255,12,0,0,2,0\n1\n" + point + "0,2,255, 1.5 ,0,0,2,0\n1\n" + point +
             "0,2,255,1200000000000,0,0,2,0\n1\n" + point,
         "",
         [](const core::Store& s) {
             ASSERT_EQ(s.track_list.size(), 3u);
             EXPECT_EQ(s.track_list[0]->name, "12");
             // The blanks around the name are removed, and what is left stays text, though it
             // looks like a number.
             EXPECT_EQ(s.track_list[1]->name, "1.5");
             EXPECT_EQ(s.track_list[2]->name, "1200000000000");  // beyond an int, a name still
         }},
        {"two tracks of one name", h + head + point + head + point, "",
         [](const core::Store& s) { EXPECT_EQ(s.track_list.size(), 2u); }},
        {"empty track", h + head + "0,2,0,OTHER,0,0,2,0\n0\n" + point, "velmor: empty track (ignored)\n",
         [](const core::Store& s) {
             ASSERT_EQ(s.track_list.size(), 1u);
             // The dropped track has used up number 0, so the one that is kept has number 1. Its
             // count line says 0, yet the point behind it is read.
             EXPECT_EQ(s.track_list[0]->number, 1);
         }},
        {"seven fields, the last one empty", h + head + "1.5,2.5,,,,,\n", ""},
        {"six fields", h + head + "1.5,2.5,0,100,,\n", parse_error(7)},
        {"five fields", h + head + "1.5,2.5,0,100,\n", parse_error(7)},
        // Other programs add fields after the time: read and left.
        {"eight and nine fields", h + head + "1.5,2.5,0,100,,,,\n1.5,2.5,0,100,40000.5,06-Jul-09, 12:00:00,0,abc\n", "",
         [](const core::Store& s) {
             // Two points are read although the count line in head says 1: the count does not
             // limit them.
             ASSERT_EQ(s.track_list[0]->points.size(), 2u);
             EXPECT_TRUE(s.track_list[0]->points[1]->has_time);
         }},
        {"point count missing", h + "0,2,255,TRACK,0,0,2,0\n", parse_error(6)},
        {"latitude without decimals starts a header", h + head + "1,2.5,0,100,,,\n",
         "velmor: empty track (ignored)\n" + parse_error(7)},
    });
}

TEST(OziReader, OtherFilesAreLeftAloneQuietly) {
    for (const std::string& text : {std::string(""), std::string("; velmor file\n"),
                                   std::string("OziExplorer Waypoint File Version 1\n"),
                                   std::string("OziExplorer Waypoint File Version 1.1"),
                                   std::string("OziExplorer Map Data File Version 2.2\n"),
                                   std::string(" OziExplorer Waypoint File Version 1.1\n")}) {
        ReadResult r;
        read_text(r, text);
        // The result is -1 as for a broken file; the empty diagnostics and recognised tell the two
        // apart.
        EXPECT_EQ(r.result, -1) << text;
        EXPECT_EQ(r.err, "") << text;
        EXPECT_FALSE(r.recognised) << text;
    }
}

TEST(OziReader, DatumLineGoesThroughTheDatumDatabase) {
    ReadResult r;
    // The datum line has blanks on both sides of the name, which must not keep it from being
    // found. The points get the database's short name, ED50.
    read_text(r, "OziExplorer Track Point File Version 2.1\n European 1950   \nx\ny\n0,2,255,TR,0,0,2,0\n1\n"
                 "1.5,2.5,0,1,,,\n");
    ASSERT_EQ(r.result, 0) << r.err;
    EXPECT_EQ(r.store.track_list[0]->points[0]->datum, "ED50");
}

// Every cut of a real file and every single-byte change either reads or
// is refused with a message; none may crash or read out of bounds.
TEST(OziReader, MalformedFilesNeverCrash) {
    // Characters that mean something to the reader: separators, line ends, signs, digits, exponent
    // letters, the letters of the R and W lines and the byte that stands for a comma.
    const char* bytes = ",\r\n -.0123456789AeEdRW\xD1";
    for (const char* name : {"oziexplorer.wpt", "oziexplorer.rte", "oziexplorer.plt", "short_fields.wpt"}) {
        std::string good = fixture(name);
        // The assertions return from this lambda and not from the test, so the loops below go on
        // after a failure and report further texts.
        auto check = [&](const std::string& text) {
            ReadResult r;
            read_text(r, text);
            // A changed file may still be valid; its content is not compared then.
            if (r.result == 0) return;
            // read_text turns the FatalExit of the datum database into this result. A cut or
            // change in the second line can lead there.
            if (r.result == 255) {  // a datum name the database does not know
                ASSERT_NE(r.err.find("not found in database"), std::string::npos) << text;
                return;
            }
            ASSERT_EQ(r.result, -1);
            // A text whose first line is damaged is no OziExplorer file any more and is turned
            // down without a message.
            if (r.recognised) {
                ASSERT_NE(r.err.find("while processing OziExplorer file"), std::string::npos) << text;
            }
        };
        // Starts with the empty text and ends one byte short of the whole file.
        for (std::size_t n = 0; n < good.size(); ++n) check(good.substr(0, n));
        for (std::size_t i = 0; i < good.size(); i += 3) {
            for (const char* b = bytes; *b; ++b) {
                // A new copy for each change, so that just one byte differs from the good file.
                std::string t = good;
                t[i] = *b;
                check(t);
            }
        }
    }
}

}  // namespace
