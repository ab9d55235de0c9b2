// SPDX-License-Identifier: MIT
#include "formats/native/reader.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "formats/native/writer.hpp"
#include "native_test_util.hpp"
#include "loaded.hpp"
#include "process.hpp"
#include "selection.hpp"

namespace {

using testsupport::CapturedReporter;

// Checks the native reader by feeding it text, and the reader and writer together by writing a
// store, reading the file back and comparing the records or the bytes. Read holds what one reading
// needs and leaves behind: run() fills the store from a string, and the tests then look at the
// store, the captured messages, the result and the status. write() is the way back, from a store
// to the bytes of a file. Store and messages stay in a Read between calls, so a second run() adds
// to what the first one loaded; tests that want a fresh start make a new Read.
struct Read {
    core::Store store;
    core::NameLimits limits;
    CapturedReporter err;
    int result = 0;
    formats::ReadResult::Status status = formats::ReadResult::Status::read;

    // The text goes in through a FILE, as a real input would. The status is kept apart from the
    // result because loaded() turns the ReadResult into the 0 or -1 that the tests compare, and -1
    // does not tell a foreign file from a broken native one. The name "in.txt" turns up again in
    // the expected messages.
    int run(const std::string& text) {
        testsupport::FilePtr f = testsupport::text_input(text);
        const formats::ReadResult r = formats::native::read_native(formats::ReadInput{err.rep, store, limits, f.get(), "in.txt"});
        status = r.status;
        result = testsupport::loaded(err.rep, core::Format::native, r, "in.txt");
        return result;
    }
    // True for a native file that failed as well as for one that was read, so it has to be checked
    // along with the result.
    bool recognised() const { return status != formats::ReadResult::Status::not_this_format; }
};

// Returns the bytes written, for comparing whole files. The messages of the writer must equal the
// warnings argument, so by default a single unexpected warning fails the calling test.
std::string write(const core::Store& s, const core::OutputStyle& style, formats::CoordForm form,
                  const std::string& warnings = "") {
    testsupport::TempDir dir;
    CapturedReporter err;
    formats::WriteOptions p;
    p.file = dir.file("out.txt");
    // A fixed time, so that two writes of one round trip get the same options and can be compared
    // byte by byte.
    p.now = 0;
    p.form = form;
    p.style = style;
    formats::native::write_native(err.rep, s, testsupport::selection(err.rep, s, core::Format::native), p);
    EXPECT_EQ(err.text(), warnings);
    return dir.read("out.txt");
}

// A store as a file read gives it: upper-case names, the points of routes
// outside the waypoint list, the first track point starting a segment.
void fill(core::Store& s) {
    // Gives a point both a geographic and a grid position, so that one store can be written in
    // either coordinate form. The grid figures are made up from the degrees and are no projection
    // of them: ZERMATT gets easting 400000 + 46020.7 = 446020.7 and northing 5000000 + 7749.1 =
    // 5007749.1.
    auto point = [&](const char* name, double lat, double lon, double alt) {
        core::Waypoint* w = nativetest::latlon_point(s, name, lat, lon, alt);
        core::GridPosition& gp = w->make_grid_position();
        gp.easting = 400000 + lat * 1000;
        gp.northing = 5000000 + lon * 1000;
        // The two positions hold different altitudes: 1608.3 stays in the geographic one, the grid
        // one gets 1608.
        gp.alt = std::round(alt);
        // The zone depends on the longitude so that both kinds of grid line occur: PEAK at 9.6586
        // has an empty zone, the other points have "32T". zone_quoted is set for both, as the
        // reader sets it for a missing zone too.
        gp.frame = s.names.frame({.datum = s.names.intern("WGS84"),
                                  .grid = s.names.intern("UTM"),
                                  .zone = s.names.intern(lon < 9 ? "32T" : ""),
                                  .zone_quoted = true});
        w->coord_kind = core::COORD_LATLON | core::COORD_PROJ;
        return w;
    };
    core::Waypoint* a = point("ZERMATT", 46.0207, 7.7491, 1608.3);
    a->comment = "VILLAGE";
    a->symbol = 10;
    // Southern and western coordinates and a name that starts with a digit, next to the plain
    // values of the first point.
    core::Waypoint* b = point("3-HUT", -45.99, -7.70, 2883);
    b->comment = "HUT ON THE RIDGE";
    b->comment_quoted = true;
    b->display = 3;
    core::Waypoint* c = point("PEAK", 45.9763, 9.6586, 4478);
    // The comment stays empty but is marked as quoted. A full line needs a comment field to be
    // accepted, so an empty one has to be there as an empty quoted string.
    c->comment_quoted = true;
    c->display = 0;
    c->symbol = 16;
    core::Route* r1 = s.new_route();
    r1->number = 1;
    r1->name = "MATTERHORN";
    r1->points = {a, b, c};
    core::Route* r2 = s.new_route();
    r2->number = 2;
    // A route header without a name reads back as an empty name with name_quoted set, so the store
    // is given the same state here.
    r2->name_quoted = true;
    // The same records as in the first route, not copies, so that the file has to express a
    // waypoint used twice.
    r2->points = {c, a};
    s.route_list = {r1, r2};
    // At -0.5 the whole degrees are zero, so in degrees and minutes the sign has to survive on a
    // zero.
    core::Waypoint* d = point("LAKE", 46.0, -0.5, 0);
    d->comment = "STELLISEE";
    s.waypoint_list = {d};
    core::Track* t = s.new_track();
    t->number = 1;
    t->name = "ASCENT";
    // Four points 17 seconds apart make two segments of two points each, starting at i = 0 and i =
    // 2. The altitudes 1600, 1607.25, 1614.5 and 1621.75 have fractions that must come through the
    // file.
    for (int i = 0; i < 4; ++i) {
        core::Waypoint* p = point("", 46.0 + i * 0.00123, 7.75 + i * 0.0002, 1600 + i * 7.25);
        p->set_time(1593590400 + i * 17);
        p->new_segment = i == 0 || i == 2;
        t->points.push_back(p);
    }
    s.track_list = {t};
    s.flags.write_symbols = s.flags.write_display = true;
}

// Compares the second file with the first, not the second store with the original one. Rounding in
// the first write is therefore allowed, but reading and writing again must not change a byte more.
TEST(NativeReader, RoundTripsAreByteIdentical) {
    struct Case {
        const char* form_name;
        formats::CoordForm form;
        int dd;
        bool text_marks;
    } cases[] = {
        {"DMS symbols", formats::CoordForm::latlon, 0, false},
        {"DMS text", formats::CoordForm::latlon, 0, true},
        {"DD", formats::CoordForm::latlon, 1, false},
        {"grid", formats::CoordForm::grid, 0, false},
    };
    for (const auto& c : cases) {
        core::Store s;
        fill(s);
        core::OutputStyle style;
        style.dd_output = c.dd;
        if (c.text_marks) style.dms_marks.set_text();
        std::string first = write(s, style, c.form);
        Read r;
        ASSERT_EQ(r.run(first), 0) << c.form_name << "\n" << r.err.text();
        EXPECT_EQ(r.err.text(), "") << c.form_name;
        // The flags that ask for symbols and display modes are set again on the store that was
        // read, since the second file must have the same bracket fields as the first. What reading
        // itself sets are the two seen flags checked below.
        r.store.flags.write_symbols = r.store.flags.write_display = true;
        EXPECT_EQ(write(r.store, style, c.form), first) << c.form_name;
        EXPECT_TRUE(r.store.flags.symbols_seen && r.store.flags.display_seen);

        // The same file with CR LF line ends and without its last one.
        std::string crlf;
        for (char ch : first) crlf += ch == '\n' ? "\r\n" : std::string(1, ch);
        // Takes off the last CR LF, two bytes, so that the last record ends at the end of the
        // file.
        crlf.resize(crlf.size() - 2);
        Read dos;
        ASSERT_EQ(dos.run(crlf), 0) << c.form_name << "\n" << dos.err.text();
        dos.store.flags.write_symbols = dos.store.flags.write_display = true;
        // The expected bytes are those of the LF file: a CR left in a last field would show up
        // here.
        EXPECT_EQ(write(dos.store, style, c.form), first) << c.form_name;
    }
}

// Long names and comments, one of them longer than any receiver takes,
// over enough records to fill several blocks of the store's texts: kept
// whole.
TEST(NativeReader, LongTextsOfManyRecordsReadBackWhole) {
    std::string file;
    std::vector<std::pair<std::string, std::string>> want;
    for (int i = 0; i < 800; ++i) {
        std::string name = "W" + std::to_string(i);
        // Lengths run from 10 to 255. The longest start, "W799", has 4 characters, so resize()
        // pads and does not cut, and the number keeps the names distinct.
        name.resize(static_cast<std::size_t>(10 + i % 246), static_cast<char>('A' + i % 26));
        // Lengths are max_text, max_text - 1 and max_text - 2 in turn. Record 7 gets max_text - 1
        // + 40, which is 39 beyond the limit.
        std::string comment(core::max_text - i % 3 + (i == 7 ? 40 : 0), static_cast<char>('A' + i % 26));
        file += "1deg 2deg 0 WGS84 " + name + " " + comment + ";\n";
        want.emplace_back(name, comment);
    }
    Read r;
    ASSERT_EQ(r.run(file), 0) << r.err.text();
    ASSERT_EQ(r.store.waypoint_list.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        ASSERT_EQ(r.store.waypoint_list[i]->name.view(), want[i].first) << i;
        ASSERT_EQ(r.store.waypoint_list[i]->comment.view(), want[i].second) << i;
    }
}

// A record made after the reading may repeat a name of the file: it stays
// a record of its own, in the file and when read back.
TEST(NativeReader, NameAddedAfterReadingStaysARecordOfItsOwn) {
    Read later;
    ASSERT_EQ(later.run("1deg 2deg 0 WGS84 A C;\n"), 0) << later.err.text();
    // References match names without regard to case, so "a" clashes with the "A" of the file when
    // the written file is read.
    core::Waypoint* added = nativetest::latlon_point(later.store, "a", 1, 1);
    added->comment_quoted = true;
    later.store.waypoint_list.push_back(added);
    const std::string out = write(later.store, core::OutputStyle{}, formats::CoordForm::latlon);
    Read back;
    ASSERT_EQ(back.run(out), 0) << out;
    EXPECT_EQ(back.err.text(), "") << out;
    ASSERT_EQ(back.store.waypoint_list.size(), 2u) << out;
    EXPECT_EQ(back.store.waypoint_list[0]->name, "A");
    // The lower case shows that the line was read as a full record: a reference would have given
    // the first one, named "A", again.
    EXPECT_EQ(back.store.waypoint_list[1]->name, "a");
    EXPECT_EQ(back.store.waypoint_list[1]->lat, 1);
}

// Receiver texts with punctuation, names that are keywords and datum names
// with spaces are written so that the file reads back to the same records.
TEST(NativeReader, TextsTheReaderCannotTakeBareAreQuotedAndReadBack) {
    core::Store s;
    core::Waypoint* a = nativetest::latlon_point(s, "END", 46.5, 7.5, 0);
    // comment_quoted is left false here, yet quotes are expected in the file: the writer has to
    // see for itself that the text needs them.
    a->comment = "HUT, 2000M. (OPEN)";
    a->datum = s.names.intern("European 1950");
    core::Waypoint* b = nativetest::latlon_point(s, "P.1", 46.6, 7.6, 0);
    b->comment_quoted = true;
    core::Waypoint* c = nativetest::latlon_point(s, "TRACK", 46.7, 7.7, 0);
    c->comment = "ROUTE";
    // Only begins with a keyword, so it is expected bare, while the comment "BEGIN" is a whole
    // keyword and needs quotes.
    core::Waypoint* d = nativetest::latlon_point(s, "BEGINS", 46.8, 7.8, 0);
    d->comment = "BEGIN";
    s.waypoint_list = {a, b, c, d};
    core::OutputStyle style;
    std::string first = write(s, style, formats::CoordForm::latlon);
    EXPECT_NE(first.find("\"END\" \"HUT, 2000M. (OPEN)\""), std::string::npos) << first;
    EXPECT_NE(first.find(" \"TRACK\" \"ROUTE\";"), std::string::npos) << first;
    EXPECT_NE(first.find(" BEGINS \"BEGIN\";"), std::string::npos) << first;
    EXPECT_NE(first.find("\"European 1950\""), std::string::npos) << first;
    Read r;
    ASSERT_EQ(r.run(first), 0) << r.err.text();
    ASSERT_EQ(r.store.waypoint_list.size(), 4u);
    EXPECT_EQ(r.store.waypoint_list[0]->name, "END");
    EXPECT_EQ(r.store.waypoint_list[2]->comment, "ROUTE");
    EXPECT_EQ(r.store.waypoint_list[3]->comment, "BEGIN");
    EXPECT_EQ(r.store.waypoint_list[0]->comment, "HUT, 2000M. (OPEN)");
    EXPECT_EQ(r.store.waypoint_list[0]->datum, "European 1950");
    // A name is kept as the file has it.
    EXPECT_EQ(r.store.waypoint_list[1]->name, "P.1");
    EXPECT_EQ(r.err.text(), "");
}

// A quote inside a text (an OziExplorer or WP+ comment, a receiver's
// comment bytes) is doubled in the quoted string and read back; a line end
// has no way into a line and is written as a space, with a warning.
TEST(NativeReader, QuotesAndLineEndsInTextsStillReadBack) {
    core::Store s;
    core::Waypoint* a = nativetest::latlon_point(s, "TV", 46.5, 7.5, 0);
    // Holds quotes and also a semicolon, which outside quotes would end the record.
    a->comment = "12\" SCREEN; SEE \"X\"";
    core::Waypoint* b = nativetest::latlon_point(s, "HUT", 46.6, 7.6, 0);
    // CR and LF count as two characters: the warning says 2, and two spaces stand between the
    // words when read back. The doubled quotes of the other texts are not counted.
    b->comment = "TWO\r\nLINES";
    b->comment_quoted = true;
    s.waypoint_list = {a, b};
    core::Route* r = s.new_route();
    r->number = 1;
    r->name = "SAY \"HI\"";
    r->name_quoted = true;
    r->points = {a};
    s.route_list = {r};
    core::OutputStyle style;
    std::string first = write(s, style, formats::CoordForm::latlon,
                              "velmor: WARNING: 2 characters that ISO-8859-1 or the file cannot hold "
                              "transliterated or replaced\n");
    // Three quotes at the end: the last quote of the name, doubled, and then the closing one.
    EXPECT_NE(first.find("BEGIN ROUTE 01 \"SAY \"\"HI\"\"\"\n"), std::string::npos) << first;
    Read back;
    ASSERT_EQ(back.run(first), 0) << first;
    ASSERT_EQ(back.store.route_list.size(), 1u);
    EXPECT_EQ(back.store.route_list[0]->name, "SAY \"HI\"");
    ASSERT_EQ(back.store.waypoint_list.size(), 2u);
    EXPECT_EQ(back.store.route_list[0]->points[0]->comment, "12\" SCREEN; SEE \"X\"");
    EXPECT_EQ(back.store.waypoint_list[0], back.store.route_list[0]->points[0]);  // by reference
    EXPECT_EQ(back.store.waypoint_list[1]->comment, "TWO  LINES");
}

// One file with the less usual spellings of a record. After datum and grid, three words are zone,
// name and comment, but two are name and comment, so NOZONE is a name and its zone is empty. Track
// points have neither name nor comment, so there a word after the grid is the zone.
TEST(NativeReader, RecordsTakeTheValuesOfTheFile) {
    Read r;
    ASSERT_EQ(r.run("; comment line\n"
                    "BEGIN ROUTE -3\n"
                    " -0deg 30min 0sec 8deg 15' 36\" 12.5 WGS84 abc \"Two Words\" [house S];\n"
                    "500.5 5200.25 12 CH1903 SWISS \"z 1\" GRIDWP C [70000 7];\n"
                    "0.5 0.25 3 CH1903 SWISS NOZONE C2 [\"wpt_dot\"];\n"
                    "END ROUTE\n"
                    "BEGIN TRACK\n"
                    "-1.5\xF8 -2deg 1.0e0 WGS84 23:59:59-69/12/31 [0];\n"
                    "-1deg -30min -2deg 30' 0 WGS84 00:00:01-2000/02/29 [1];\n"
                    "1 2 3 D G Z;\n"
                    "END TRACK\n"
                    "abc;\n"),
              0)
        << r.err.text();
    EXPECT_EQ(r.err.text(), "velmor: Invalid symbol (ignored): 70000\n");
    ASSERT_EQ(r.store.route_list.size(), 1u);
    const core::Route& route = *r.store.route_list[0];
    // The file says -3; the sign of a route number is dropped.
    EXPECT_EQ(route.number, 3);
    EXPECT_EQ(route.name, "");
    EXPECT_TRUE(route.name_quoted);
    ASSERT_EQ(route.points.size(), 3u);

    const core::Waypoint& a = *route.points[0];
    EXPECT_EQ(a.name, "abc");  // as written: no case is changed
    EXPECT_FALSE(a.name_quoted);
    EXPECT_EQ(a.comment, "Two Words");
    EXPECT_TRUE(a.comment_quoted);
    // Written as -0deg 30min: the minus must be taken from the text, as a zero integer would lose
    // it.
    EXPECT_DOUBLE_EQ(a.lat, -0.5);
    // 8 + 15/60 + 36/3600 = 8.26.
    EXPECT_DOUBLE_EQ(a.lon, 8.26);
    EXPECT_DOUBLE_EQ(a.alt, 12.5);
    EXPECT_EQ(a.datum, "WGS84");
    EXPECT_EQ(a.coord_kind, core::COORD_LATLON);
    EXPECT_EQ(a.symbol, 10);
    EXPECT_EQ(a.display, 1);

    const core::Waypoint& g = *route.points[1];
    EXPECT_EQ(g.coord_kind, core::COORD_PROJ);
    // Grid coordinates without a unit are kilometres in the file and metres in the store: 500.5
    // becomes 500500.
    EXPECT_DOUBLE_EQ(g.grid_position().easting, 500500);
    EXPECT_DOUBLE_EQ(g.grid_position().northing, 5200250);
    EXPECT_DOUBLE_EQ(g.grid_position().alt, 12);
    EXPECT_EQ(g.grid_position().frame->datum, "CH1903");
    EXPECT_EQ(g.grid_position().frame->grid, "SWISS");
    EXPECT_EQ(g.grid_position().frame->zone, "z 1");
    EXPECT_TRUE(g.grid_position().frame->zone_quoted);
    EXPECT_EQ(g.symbol, 18);   // out of range
    EXPECT_EQ(g.display, 2);   // mode out of range
    const core::Waypoint& n = *route.points[2];
    EXPECT_EQ(n.name, "NOZONE");
    EXPECT_EQ(n.grid_position().frame->zone, "");
    EXPECT_TRUE(n.grid_position().frame->zone_quoted);
    EXPECT_EQ(n.symbol, 18);

    ASSERT_EQ(r.store.track_list.size(), 1u);
    const core::Track& t = *r.store.track_list[0];
    EXPECT_EQ(t.number, 1);
    EXPECT_TRUE(t.name_quoted);
    ASSERT_EQ(t.points.size(), 3u);
    EXPECT_TRUE(t.points[0]->new_segment);  // first point of a track, [0] or not
    EXPECT_DOUBLE_EQ(t.points[0]->lat, -1.5);
    EXPECT_DOUBLE_EQ(t.points[0]->lon, -2);
    EXPECT_DOUBLE_EQ(t.points[0]->alt, 1);
    EXPECT_EQ(t.points[0]->time, -1);  // two-digit year 69 is 1969
    EXPECT_TRUE(t.points[1]->new_segment);
    EXPECT_DOUBLE_EQ(t.points[1]->lat, -1.5);  // negative degrees: minutes count away from zero
    EXPECT_DOUBLE_EQ(t.points[1]->lon, -2.5);
    // 2000/02/29 00:00:01 counted in UTC, on the leap day of a year divisible by 400.
    EXPECT_EQ(t.points[1]->time, 951782401);
    EXPECT_FALSE(t.points[2]->new_segment);
    EXPECT_EQ(t.points[2]->grid_position().frame->zone, "Z");
    EXPECT_EQ(t.points[2]->time, 0);

    // The top-level reference lists the route's waypoint again.
    ASSERT_EQ(r.store.waypoint_list.size(), 1u);
    // The same pointer, not an equal copy: "abc;" after the route adds the route's own record to
    // the list.
    EXPECT_EQ(r.store.waypoint_list[0], &a);
    EXPECT_TRUE(r.store.flags.symbols_seen);
    EXPECT_TRUE(r.store.flags.display_seen);
}

// With positive degrees, minutes and seconds keep their own sign: 10 - 30/60 = 9.5 and 5 - 36/3600
// = 4.99. With negative degrees they count away from zero whatever their sign.
TEST(NativeReader, PositiveDegreesWithNegativeMinutesReduceTheValue) {
    Read r;
    ASSERT_EQ(r.run("10deg -30min 5deg -0min -36sec 0 WGS84 A B;\n"), 0) << r.err.text();
    EXPECT_DOUBLE_EQ(r.store.waypoint_list[0]->lat, 9.5);
    EXPECT_DOUBLE_EQ(r.store.waypoint_list[0]->lon, 4.99);
    EXPECT_FALSE(r.store.flags.symbols_seen);
}

// 1.0e-400 is smaller than the smallest double and becomes zero, while 1.0e999 is a parse error.
// The negative one may come out as -0.0, which compares equal to 0.
TEST(NativeReader, UnderflowReadsAsZero) {
    Read r;
    ASSERT_EQ(r.run("1.0e-400deg -1.0e-400deg 1.0e-400 WGS84 A B;\n"), 0) << r.err.text();
    EXPECT_EQ(r.store.waypoint_list[0]->lat, 0);
    EXPECT_EQ(r.store.waypoint_list[0]->lon, 0);
    EXPECT_EQ(r.store.waypoint_list[0]->alt, 0);
}

// These inputs give a message but still load with result 0. The messages are compared as one text,
// so their order counts as well.
TEST(NativeReader, NonFatalReports) {
    struct Case {
        const char* what;
        std::string text;
        int name_limit;
        const char* messages;
    } cases[] = {
        {"unknown symbol name", "1deg 2deg 0 WGS84 A C [no_such_symbol N];\n", 255,
         "velmor: Invalid symbol (ignored): no_such_symbol\n"},
        {"empty route and track", "BEGIN ROUTE 1\nEND ROUTE\nBEGIN TRACK T\n;\nEND TRACK\n", 255,
         "velmor: empty route (ignored)\nvelmor: empty track (ignored)\n"},
        {"invalid track mode", "BEGIN TRACK\n1deg 2deg 0 WGS84 [2];\nEND TRACK\n", 255,
         "velmor: WARNING: invalid track mode\n"},
    };
    for (const auto& c : cases) {
        Read r;
        r.limits.route_waypoint_name = c.name_limit;
        EXPECT_EQ(r.run(c.text), 0) << c.what;
        EXPECT_EQ(r.err.text(), c.messages) << c.what;
    }
}

// A name is a label: full lines of one name are records of their own, each
// with its own values, and no name is cut, cleaned or upper-cased, whatever
// receiver is connected. A reference line means the first of its name.
TEST(NativeReader, NamesAreLabelsKeptAsWritten) {
    Read r;
    // Shorter than the 13 letters of ABCDEFGHIJKLM, which must stay whole all the same.
    r.limits.route_waypoint_name = 10;
    ASSERT_EQ(r.run("1deg 2deg 0 WGS84 A C;\n"
                    "BEGIN ROUTE 1 R\n3deg 4deg 0 WGS84 a C;\n5deg 6deg 0 WGS84 ABCDEFGHIJKLM C;\na;\nEND ROUTE\n"
                    "7deg 8deg 0 WGS84 \"A:B C\" C;\n"
                    "BEGIN TRACK T\n1deg 2deg 0 WGS84;\nEND TRACK\nBEGIN TRACK T\n3deg 4deg 0 WGS84;\nEND TRACK\n"),
              0)
        << r.err.text();
    EXPECT_EQ(r.err.text(), "");
    ASSERT_EQ(r.store.waypoint_list.size(), 2u);
    const core::Route& route = *r.store.route_list[0];
    ASSERT_EQ(route.points.size(), 3u);
    EXPECT_EQ(route.points[0]->name, "a");
    EXPECT_DOUBLE_EQ(route.points[0]->lat, 3);
    EXPECT_NE(route.points[0], r.store.waypoint_list[0]);
    EXPECT_EQ(route.points[1]->name, "ABCDEFGHIJKLM");
    EXPECT_EQ(route.points[2], r.store.waypoint_list[0]);  // "a;" means the first "A"
    EXPECT_EQ(r.store.waypoint_list[1]->name, "A:B C");
    ASSERT_EQ(r.store.track_list.size(), 2u);
    EXPECT_EQ(r.store.track_list[1]->name, "T");
    // Both tracks are called T and have no number in the file; they are numbered in the order of
    // the file.
    EXPECT_EQ(r.store.track_list[1]->number, 2);

    // Route numbers name routes in the file: the numbers a store held
    // before the file count too.
    Read second;
    ASSERT_EQ(second.run("BEGIN ROUTE 5\n1deg 2deg 0 WGS84 W C;\nEND ROUTE\n"), 0);
    // Uses the same Read on purpose: route 5 is still in its store from the first run.
    EXPECT_EQ(second.run("BEGIN ROUTE 5\n1deg 2deg 0 WGS84 X C;\nEND ROUTE\n"), -1);
    EXPECT_EQ(second.err.text(), "velmor: duplicate route number in line 4 while processing VELMOR file in.txt\n");
}

// Files that are not native: the reader gives up without a word so that
// the next reader can try.
TEST(NativeReader, GivesUpSilentlyBeforeRecognition) {
    // The ELF literal is split after \x7f because the E that follows is a hex digit and would
    // become part of the escape.
    const char* cases[] = {
        "",
        "ABC;\n1deg 2deg 0 WGS84 ABC C;\n",  // a reference first
        "OziExplorer Waypoint File Version 1.1\nWGS 84\n",
        "1,ABC,  47.500000,   8.250000,\n",
        "1deg 2deg 0 WGS84 A;\n",  // no comment
        "\x7f" "ELF\x02\x01\x01\0\0\0",
        "BEGIN WAYPOINTS\n",
        "BEGIN ROUTE x\n",
    };
    for (const char* text : cases) {
        Read r;
        std::string s = text;
        // Construction from a C string stops at the first zero byte, so this case is assigned
        // again with its full length of 10 bytes.
        if (text[0] == '\x7f') s.assign(text, 10);
        EXPECT_EQ(r.run(s), -1) << text;
        EXPECT_EQ(r.err.text(), "") << text;
        EXPECT_FALSE(r.recognised()) << text;
    }
    // The grammar accepts a file of comments alone: nothing to load.
    Read comments;
    EXPECT_EQ(comments.run("\n\n;only comments\n"), 0);
    EXPECT_TRUE(comments.store.waypoint_list.empty() && comments.store.route_list.empty());
}

// Once recognised, every error gives the error line and the reader fails.
TEST(NativeReader, ErrorsAfterRecognition) {
    // One full waypoint line is enough for recognition, so a case that starts with it tests an
    // error in a native file. Cases without it rely on a numbered route header or a track header.
    const std::string wp = "1deg 2deg 0 WGS84 A C;\n";
    struct Case {
        const char* what;
        std::string text;
        const char* message;
    } cases[] = {
        {"truncated line", wp + "1deg 2deg 0 WGS84 B\n", "parse error in line 3"},
        {"stray character inside a line", wp + "1deg 2deg 0 WGS84 B C ?;\n", "parse error in line 2"},
        {"stray character between records", wp + "?\n", "parse error in line 2"},
        {"number beyond a double between records", wp + "1.0e999deg 2deg 0 WGS84 B C;\n", "parse error in line 2"},
        {"bad number", wp + "1deg 2.x5deg 0 WGS84 B C;\n", "parse error in line 2"},
        {"unterminated quote", wp + "1deg 2deg 0 WGS84 B \"open comment;\n", "parse error in line 2"},
        {"line end inside quotes", wp + "1deg 2deg 0 WGS84 B \"a\nb\";\n", "parse error in line 2"},
        {"binary garbage", wp + std::string("1deg \0\x01\xff 2deg", 13) + "\n", "parse error in line 2"},
        {"route without end", "BEGIN ROUTE 1 R\n" + wp, "parse error in line 3"},
        {"route header junk", "BEGIN ROUTE 1 R junk\n", "parse error in line 1"},
        {"track point with a name", "BEGIN TRACK\n1deg 2deg 0 WGS84 A C;\nEND TRACK\n", "parse error in line 2"},
        {"unclosed bracket", wp + "1deg 2deg 0 WGS84 B C [house N N];\n", "parse error in line 2"},
        {"decimal beyond a double", wp + "1deg 1.0e999deg 0 WGS84 B C;\n", "parse error in line 2"},
        {"degrees and minutes beyond a double", wp + "1.79e308deg 1.79e308min 2deg 0 WGS84 B C;\n",
         "parse error in line 2"},
        {"integer beyond 64 bits", wp + "1deg 2deg 99999999999999999999 WGS84 B C;\n", "parse error in line 2"},
        {"symbol beyond 64 bits", wp + "1deg 2deg 0 WGS84 B C [99999999999999999999 N];\n", "parse error in line 2"},
        {"route number beyond int", "BEGIN ROUTE 2147483648\n" + wp + "END ROUTE\n",
         "route number out of range in line 4"},
        {"duplicate route number",
         "BEGIN ROUTE 1\n" + wp + "END ROUTE\nBEGIN ROUTE -1\nA;\nEND ROUTE\n", "duplicate route number in line 7"},
    };
    for (const auto& c : cases) {
        Read r;
        EXPECT_EQ(r.run(c.text), -1) << c.what;
        EXPECT_TRUE(r.recognised()) << c.what;
        EXPECT_EQ(r.err.text(), std::string("velmor: ") + c.message + " while processing VELMOR file in.txt\n")
            << c.what;
    }


    Read undefined;
    // A reference to an unknown name does not return -1 like the errors above: it throws, and its
    // message has no line number. The messages can still be read because they belong to the Read
    // object, which outlives the throw.
    EXPECT_THROW(undefined.run(wp + "nowhere;\n"), core::FatalExit);
    EXPECT_EQ(undefined.err.text(), "velmor: Fatal error\nvelmor: no such waypoint: nowhere\n");
}

TEST(NativeReader, ReceiverThatRequiresNames) {
    Read unnamed;
    unnamed.limits.route_names_required = 1;
    unnamed.limits.track_names_required = 1;
    EXPECT_EQ(unnamed.run("BEGIN ROUTE 1\n1deg 2deg 0 WGS84 A C;\nEND ROUTE\n"), -1);
    EXPECT_EQ(unnamed.err.text(),
              "velmor: route name(s) are required for this device in line 4 while processing VELMOR file in.txt\n");
    Read names;
    names.limits.route_names_required = 1;
    EXPECT_EQ(names.run("BEGIN ROUTE 1 A\n1deg 2deg 0 WGS84 A C;\nEND ROUTE\n"
                        "BEGIN ROUTE 2 a\nA;\nEND ROUTE\n"),
              -1);
    EXPECT_EQ(names.err.text(), "velmor: duplicate route name in line 7 while processing VELMOR file in.txt\n");
}

// A file written from a receiver with long names, read while one with short
// names is connected: the names stay whole (the upload fits them), and the
// references find their waypoints inside routes and outside.
TEST(NativeReader, ReferencesFindWaypointsWhateverTheReceiverLimits) {
    // The references cover three directions: from one route to a waypoint of an earlier one, from
    // a route to a waypoint outside, and from outside back into a route.
    const std::string text =
        "BEGIN ROUTE 1 UP\n46deg 7deg 0 WGS84 HOERNLI HUT;\nEND ROUTE\n"
        "BEGIN ROUTE 2 DOWN\nHOERNLI;\nEND ROUTE\n"
        "47deg 8deg 0 WGS84 SCHWARZSEE LAKE;\n"
        "BEGIN ROUTE 3 LAKE\nSCHWARZSEE;\nHOERNLI;\nEND ROUTE\n"
        "HOERNLI;\n";
    Read r;
    // HOERNLI has 7 letters, too long for 6 and short enough for 8. If names were cut on reading,
    // the route would hold HOERNL and the reference outside would still ask for HOERNLI and miss
    // it.
    r.limits.route_waypoint_name = 6;
    r.limits.waypoint_name = 8;
    ASSERT_EQ(r.run(text), 0) << r.err.text();
    EXPECT_EQ(r.err.text(), "");
    ASSERT_EQ(r.store.route_list.size(), 3u);
    core::Waypoint* hut = r.store.route_list[0]->points[0];
    EXPECT_EQ(hut->name, "HOERNLI");
    EXPECT_EQ(r.store.route_list[1]->points[0], hut);
    ASSERT_EQ(r.store.route_list[2]->points.size(), 2u);
    EXPECT_EQ(r.store.route_list[2]->points[0]->name, "SCHWARZSEE");
    EXPECT_EQ(r.store.route_list[2]->points[1], hut);
    // SCHWARZSEE from its full line and the hut from the last reference; waypoints defined in
    // routes are not listed here by themselves.
    ASSERT_EQ(r.store.waypoint_list.size(), 2u);
    EXPECT_EQ(r.store.waypoint_list[1], hut);
}

}  // namespace
