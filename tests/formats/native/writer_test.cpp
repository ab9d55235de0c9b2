// SPDX-License-Identifier: MIT
#include "formats/native/writer.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <limits>

#include "native_test_util.hpp"
#include "process.hpp"
#include "selection.hpp"
#include "symbols/symbols.hpp"

namespace {

using formats::WriteOptions;
using testsupport::CapturedReporter;
using nativetest::latlon_point;

// Writes stores built by hand with the native writer and compares the text of the file, in full or
// in the parts that matter. Fixture holds the store, style, limits and captured messages; a test
// fills the store, and write() selects from it, writes out.txt in a temporary directory and
// returns what the file holds. Since write() deletes an older file and expects success, the tests
// of the overwrite question, refusals and write errors call write_native themselves. kNow fixes
// the header time, so whole outputs can be compared as text.
constexpr std::int64_t kNow = 1608647249;  // Tue Dec 22 14:27:29 2020 UTC

struct Fixture {
    core::Store store;
    // The style and the limits are copied into the options at each write(), so a test can change
    // them between two outputs of one store.
    core::OutputStyle style;
    core::NameLimits limits;
    CapturedReporter err;
    testsupport::TempDir dir;

    // Marks spelled as words, "47deg 30min"; QuotingRuleAndItsWarnings switches to the symbols.
    Fixture() { style.dms_marks.set_text(); }

    // Writes what a run with the options `o` selects.
    std::string write(WriteOptions p, const core::Options& o = {}) {
        p.file = dir.file("out.txt");
        // Lets one fixture write several times: an output left from before would raise the
        // overwrite question, and the callers of write() set no ask callback.
        std::remove(p.file->c_str());
        // A time the caller has set stays; kNow fills in just for a missing one.
        if (!p.now) p.now = kNow;
        p.style = style;
        p.limits = limits;
        // EXPECT and not ASSERT, as the fatal macros of GoogleTest return without a value and do
        // not compile in a function that returns a string.
        EXPECT_EQ(formats::native::write_native(err.rep, store, testsupport::selection(err.rep, store, core::Format::native, o), p),
                  formats::WriteStatus::written);
        return dir.read("out.txt");
    }
};

const char* const kConvertedHeader = ";velmor converted data\n;Tue Dec 22 14:27:29 2020\n;\n;\n;\n";

// Two routes sharing a waypoint, the waypoint list, a track in two segments.
void fill_store(core::Store& s) {
    core::Waypoint* home = latlon_point(s, "HOME", 47.5, 8.25, 410);
    home->comment = "BASE";
    // With write_symbols and write_display set, symbol 10 comes out as "house" and display 1 as S,
    // together "[house S]".
    home->symbol = 10;
    home->display = 1;
    core::Waypoint* pass = latlon_point(s, "PASS", 46.5, -8.5, 2106.4);
    pass->comment = "COL";
    // Comes out as "wpt_dot", the same text as for the hut below, whose symbol is left at its
    // default.
    pass->symbol = 99999;
    pass->display = 3;
    // Two edge cases in one record: the name begins with a digit and comes out in quotes, and the
    // latitude -0.5 has to keep its sign on zero degrees, "-0deg 30min".
    core::Waypoint* hut = latlon_point(s, "1HUT", -0.5, 123.25);
    hut->comment_quoted = true;  // empty comment, quoted
    hut->display = 0;
    // The list holds the same records as the routes below, not copies. That is what makes a line
    // such as "PASS;" possible in place of a second full line.
    for (core::Waypoint* w : {home, pass, hut}) s.waypoint_list.push_back(w);

    core::Route* r1 = s.new_route();
    r1->number = 1;
    r1->name = "TOUR";
    r1->points = {home, pass};
    core::Route* r2 = s.new_route();
    // Three digits, where route 1 is padded to "01".
    r2->number = 123;
    r2->name_quoted = true;
    r2->points = {pass, hut};
    s.route_list = {r1, r2};

    core::Track* t = s.new_track();
    t->name = "MORNING WALK";
    t->name_quoted = true;
    for (int i = 0; i < 3; ++i) {
        // A thousandth of a degree is 3.6 seconds of arc, so the three latitudes end in 0.00sec,
        // 3.60sec and 7.20sec.
        core::Waypoint* p = latlon_point(s, "", 47.0 + i / 1000.0, 8.0, 500 + i);
        p->set_time(kNow + i * 60);
        // True for the first and the third point, which gives [1], [0], [1] and so two segments.
        p->new_segment = i != 1;
        t->points.push_back(p);
    }
    s.track_list = {t};
}

TEST(NativeWriter, WholeStoreWithSharedWaypoint) {
    Fixture f;
    fill_store(f.store);
    // The two flags bring the bracket at the end of the waypoint lines; without them a line ends
    // after the comment, as Filters expects.
    f.store.flags.write_symbols = true;
    f.store.flags.write_display = true;
    // The count of route points is 4 because PASS counts in both routes, although its full line
    // stands just in the first and route 123 begins with "PASS;".
    EXPECT_EQ(f.write({}), std::string(kConvertedHeader) +
                               ";number of routes:      2\n"
                               ";number of routeponts:  4\n"
                               ";number of waypoints:   3\n"
                               ";number of tracks:      1\n"
                               ";number of trackpoints: 3\n"
                               ";\n"
                               "\nBEGIN ROUTE 01 TOUR\n\n"
                               " 47deg 30min  0.00sec    8deg 15min  0.00sec 410.0 WGS84   HOME BASE [house S];\n"
                               " 46deg 30min  0.00sec   -8deg 30min  0.00sec 2106.4 WGS84   PASS COL [wpt_dot C];\n"
                               "\nEND ROUTE\n\n"
                               "\nBEGIN ROUTE 123\n"
                               "\nPASS;\n"
                               " -0deg 30min  0.00sec  123deg 15min  0.00sec 0.0 WGS84 \"1HUT\" \"\" [wpt_dot X];\n"
                               "\nEND ROUTE\n\n"
                               // Every waypoint has its line, here a reference to its
                               // line in a route: the counts above match.
                               "\nHOME;\nPASS;\n\"1HUT\";\n\n"
                               "\nBEGIN TRACK \"MORNING WALK\"\n\n"
                               " 47deg  0min  0.00sec    8deg  0min  0.00sec 500.0 WGS84 14:27:29-2020/12/22 [1];\n"
                               " 47deg  0min  3.60sec    8deg  0min  0.00sec 501.0 WGS84 14:28:29-2020/12/22 [0];\n"
                               " 47deg  0min  7.20sec    8deg  0min  0.00sec 502.0 WGS84 14:29:29-2020/12/22 [1];\n"
                               "\nEND TRACK\n\n");
    // The second route has an empty quoted name: bare header, no warning.
    EXPECT_EQ(f.err.text(), "");
}

// A record appears in full once per output, every output of the same
// store alike; records that share a name each get a full line, as a
// reference would bring back the first of them.
TEST(NativeWriter, EachRecordWrittenInFullOnce) {
    Fixture f;
    fill_store(f.store);
    const std::string first = f.write({});
    // What has been written already must be remembered per output. If it stuck to the records, the
    // second output would hold references without any full line.
    EXPECT_EQ(f.write({}), first) << "a second output of the same store";

    // A receiver's route points are records of their own that repeat the
    // names of its waypoints, in any case.
    Fixture d;
    core::Waypoint* home = latlon_point(d.store, "HOME", 47.5, 8.25);
    // Differs from HOME in case and position. Route 02 must therefore open with the full line at
    // 1deg and not with "home;".
    core::Waypoint* again = latlon_point(d.store, "home", 1, 2);
    core::Waypoint* listed = latlon_point(d.store, "Home", 3, 4);
    core::Waypoint* other = latlon_point(d.store, "OTHER", 5, 6);
    for (core::Waypoint* w : {home, again, listed, other}) w->comment = "C";
    core::Route* r1 = d.store.new_route();
    r1->number = 1;
    r1->points = {home};
    core::Route* r2 = d.store.new_route();
    r2->number = 2;
    r2->points = {again, other};
    d.store.route_list = {r1, r2};
    // The record listed has not been written yet and gets a full line at 3deg, though its name has
    // appeared twice by then. The record other was written in route 02, so a reference follows.
    d.store.waypoint_list = {listed, other};
    const std::string out = d.write({});
    EXPECT_NE(out.find("\nBEGIN ROUTE 02\n\n  1deg"), std::string::npos) << out;
    EXPECT_NE(out.find(" 3deg  0min  0.00sec    4deg  0min  0.00sec 0.0 WGS84   Home C;\n"), std::string::npos) << out;
    EXPECT_NE(out.find("WGS84  OTHER C;\n"), std::string::npos) << out;
    EXPECT_NE(out.find("\nOTHER;\n"), std::string::npos) << out;
    // The first and the last place are the same, so the full line appears once; the check above
    // has made sure that it is there.
    EXPECT_EQ(out.find("OTHER C"), out.rfind("OTHER C")) << out;
}

// Symbol names are kept from waypoint to waypoint; numbers that meet in
// that memory must still each get their own name.
TEST(NativeWriter, SymbolNamesOfAlternatingNumbers) {
    Fixture f;
    // 10, 74 and 138 lie 64 apart, so they fall on one place in a table indexed by the number
    // modulo 64. Their order makes them displace each other and come back.
    const int numbers[] = {10, 74, 10, 138, -5, 99999, 74, 16, 10};
    std::string expected;
    for (int n : numbers) {
        core::Waypoint* w = latlon_point(f.store, ("S" + std::to_string(f.store.waypoint_list.size())).c_str(), 1, 2);
        w->symbol = n;
        w->comment = "C";
        f.store.waypoint_list.push_back(w);
        expected += "[" + std::string(symbols::symbol_name(n)) + "];";
    }
    f.store.flags.write_symbols = true;
    std::string out = f.write({}), got;
    // Takes from each line the text from its bracket to the line end, "[house];" for symbol 10,
    // then moves to that line end to look for the next one.
    for (std::size_t at = 0; (at = out.find(" [", at)) != std::string::npos; at = out.find('\n', at))
        got += out.substr(at + 1, out.find('\n', at) - at - 1);
    EXPECT_EQ(got, expected);
    // Were these two names alike, a mix-up of 10 and 74 would pass unnoticed above.
    EXPECT_NE(symbols::symbol_name(10), symbols::symbol_name(74));
}

TEST(NativeWriter, DownloadOfAnEmptyRouteList) {
    Fixture f;
    WriteOptions p;
    p.from_device = true;
    p.device_info = "eTrex Legend Software Version 3.70";
    // The header must show the device's time, 1970, and not the kNow that write() fills in. Zero
    // is a valid time here.
    p.device_time = 0;
    core::Options routes;
    routes.routes = true;
    // Asked for by the options, an empty route list leaves the line ";no routes".
    EXPECT_EQ(f.write(p, routes), ";velmor dumped data\n;Thu Jan  1 00:00:00 1970\n;eTrex Legend Software Version 3.70\n;\n;\n"
                                  ";no routes\n");
    // Without a selection, the sections of empty lists are left out entirely.
    p.device_info.clear();
    EXPECT_EQ(f.write(p), ";velmor dumped data\n;Thu Jan  1 00:00:00 1970\n;\n;\n;\n");
}

TEST(NativeWriter, QuotingRuleAndItsWarnings) {
    Fixture f;
    core::Waypoint* w = latlon_point(f.store, "AB", 8.5, 7.25);
    w->datum = f.store.names.intern("");  // empty, not marked: "invalid" with a warning
    f.store.waypoint_list = {w};
    core::Route* r = f.store.new_route();
    r->number = 5;  // no name, names not required: bare header
    r->points = {w};
    f.store.route_list = {r};
    f.style.dms_marks.set_symbols();
    std::string out = f.write({});
    // In the literal the blank after \xF8 ends the hex escape; a hex digit in its place would be
    // taken into it.
    EXPECT_NE(out.find("\nBEGIN ROUTE 05\n\n  8\xF8 30'  0.00\"    7\xF8 15'  0.00\" 0.0 invalid     AB \"\";\n"),
              std::string::npos)
        << out;
    // One warning each for the datum and the comment. The waypoint appears again in the waypoint
    // list, but there as a reference, which needs neither.
    EXPECT_EQ(f.err.text(),
              "velmor: WARNING: missing wrap for emty name\n"
              "velmor: WARNING: missing wrap for emty comment\n");

    // With names required, the same nameless route gets an empty pair of quotes in its header.
    f.limits.route_names_required = 1;
    out = f.write({});
    EXPECT_NE(out.find("\nBEGIN ROUTE 05 \"\"\n"), std::string::npos) << out;
}

TEST(NativeWriter, GridAndDecimalDegreeForms) {
    Fixture f;
    core::Waypoint* w = latlon_point(f.store, "GRID", 47.5, -8.25, 12.34);
    w->comment = "X";
    // The record now has two positions with an altitude each. The grid form prints 12 from the
    // 12.5 set here, the latitude form further down 12.3 from 12.34.
    core::GridPosition& gp = w->make_grid_position();
    // Grid coordinates are kept in metres and written in kilometres with three decimals: 500000
    // becomes "500.000" and 5262139.4567 becomes "5262.139".
    gp.easting = 500000;
    gp.northing = 5262139.4567;
    gp.alt = 12.5;
    gp.frame = f.store.names.frame({.datum = f.store.names.intern("WGS84"),
                                    .grid = f.store.names.intern("UTM"),
                                    .zone = f.store.names.intern("32T"),
                                    .zone_quoted = true});
    core::Waypoint* s = latlon_point(f.store, "SWISS", 0, 0);
    s->comment = "Y";
    core::GridPosition& sg = s->make_grid_position();
    sg.easting = 600000;
    sg.northing = 200000;
    // A frame with an empty zone: the line goes from the grid name straight to the waypoint name.
    sg.frame = f.store.names.frame(
        {.datum = f.store.names.intern("CH1903"), .grid = f.store.names.intern("SWISS"), .zone = core::Name()});
    f.store.waypoint_list = {w, s};
    WriteOptions p;
    p.form = formats::CoordForm::grid;
    EXPECT_EQ(f.write(p), std::string(kConvertedHeader) +
                              ";number of waypoints:   2\n;\n\n"
                              "500.000 5262.139 12 WGS84 UTM \"32T\"   GRID X;\n"
                              "600.000 200.000 0 CH1903 SWISS  SWISS Y;\n\n");
    f.style.dd_output = 1;
    p.form = formats::CoordForm::latlon;
    std::string out = f.write(p);
    EXPECT_NE(out.find(" 47.500000deg   -8.250000deg 12.3 WGS84   GRID X;\n"), std::string::npos) << out;
}

TEST(NativeWriter, Filters) {
    Fixture f;
    fill_store(f.store);
    core::Options o;
    o.route_number = 123;
    // Matches HOME, so the case of the name does not count. Route 01 is filtered out, which is why
    // HOME has not been written before and gets a full line.
    o.waypoint_name = "home";
    o.track_name = "no such";
    std::string out = f.write({}, o);
    // Route 123 holds PASS and 1HUT in full; the waypoint filter writes HOME.
    EXPECT_NE(out.find("\nBEGIN ROUTE 123\n\n 46deg"), std::string::npos) << out;
    EXPECT_EQ(out.find("BEGIN ROUTE 01"), std::string::npos);
    EXPECT_NE(out.find("\n 47deg 30min  0.00sec    8deg 15min  0.00sec 410.0 WGS84   HOME BASE;\n\n"),
              std::string::npos)
        << out;
    EXPECT_EQ(out.find("BEGIN TRACK"), std::string::npos);
    EXPECT_EQ(f.err.text(), "velmor: no such track: no such\n");

    // Clears the track name too, so the message about the missing track does not belong to this
    // output.
    o = {};
    o.route_number = 1;
    o.waypoint_name = "pass";  // written in route 01 already: a reference
    out = f.write({}, o);
    // The search starts behind the route, so the line found belongs to the waypoint list.
    EXPECT_NE(out.find("\nPASS;\n", out.find("END ROUTE")), std::string::npos) << out;

    // No route has this number, so none is written, and PASS gets its full line in the waypoint
    // list.
    o.route_number = 7;
    out = f.write({}, o);
    EXPECT_EQ(out.find("BEGIN ROUTE"), std::string::npos);
    EXPECT_NE(out.find("PASS COL;"), std::string::npos) << out;
    EXPECT_NE(f.err.text().find("velmor: no such route\n"), std::string::npos);
}

TEST(NativeWriter, OverwriteQuestion) {
    Fixture f;
    fill_store(f.store);
    f.dir.write("out.txt", "old\n");
    // Static, so that the lambda can reach it without a capture.
    static std::string asked;
    WriteOptions p;
    p.file = f.dir.file("out.txt");
    p.now = kNow;
    p.ask = [](std::string_view q) {
        asked = q;
        return core::Answer::yes;
    };
    // Called directly, because write() would delete the old file and no question would come up.
    formats::native::write_native(f.err.rep, f.store, testsupport::selection(f.err.rep, f.store, core::Format::native), p);
    EXPECT_EQ(asked, "<" + *p.file + "> exists, overwrite? ");
    // The 22 characters are the length of ";velmor converted data"; the old content is gone.
    EXPECT_EQ(f.dir.read("out.txt").substr(0, 22), ";velmor converted data");
}

TEST(NativeWriter, RefusalLeavesNoPartialFile) {
    Fixture f;
    fill_store(f.store);
    // A null point in the last section written, after routes and waypoints that are in order.
    f.store.track_list[0]->points.push_back(nullptr);
    f.dir.write("out.txt", "kept\n");
    WriteOptions p;
    p.file = f.dir.file("out.txt");
    // Overwriting is agreed to, so the old content survives because of the refusal and not because
    // of the answer.
    p.ask = [](std::string_view) { return core::Answer::yes; };
    EXPECT_EQ(formats::native::write_native(f.err.rep, f.store, testsupport::selection(f.err.rep, f.store, core::Format::native), p),
              formats::WriteStatus::failed);
    EXPECT_EQ(f.err.text(), "velmor: linked list error\n");
    EXPECT_TRUE(f.err.rep.failed);
    EXPECT_EQ(f.dir.read("out.txt"), "kept\n");
}

TEST(NativeWriter, WriteErrorIsFatal) {
    Fixture f;
    fill_store(f.store);
    WriteOptions p;
    // A Linux device that can be opened but fails each write with "no space left". It exists,
    // hence the answer to the overwrite question.
    p.file = "/dev/full";
    p.ask = [](std::string_view) { return core::Answer::yes; };
    EXPECT_THROW(formats::native::write_native(f.err.rep, f.store, testsupport::selection(f.err.rep, f.store, core::Format::native), p),
                 core::FatalExit);
    EXPECT_EQ(f.err.text(), "velmor: Fatal error\nvelmor: cannot write to /dev/full\n");
}

TEST(NativeWriter, TimesAreUtc) {
    EXPECT_EQ(formats::native::header_time(kNow), "Tue Dec 22 14:27:29 2020\n");
    // One second before 1970 must step back into the day before, not round towards zero.
    EXPECT_EQ(formats::native::header_time(-1), "Wed Dec 31 23:59:59 1969\n");
    struct Case {
        std::int64_t t;
        const char* text;
    } cases[] = {
        {0, "00:00:00-1970/01/01"},
        {-1, "23:59:59-1969/12/31"},
        {951782400, "00:00:00-2000/02/29"},
        {2147483647, "03:14:07-2038/01/19"},
        {4102444800, "00:00:00-2100/01/01"},
        {-55270224000, "08:00:00-0218/07/23"},  // four digits, as the reader wants them
        {-62135596800, "00:00:00-0001/01/01"},
        {253402300799, "23:59:59-9999/12/31"},
        {253402300800, ""},  // the year 10000: no such text
        {-62135596801, ""},  // the year 0, which no other format has
    };
    for (const auto& c : cases) {
        std::string s;
        // An empty expected text stands for a refusal: the function returns false and leaves the
        // string as it was, here empty.
        EXPECT_EQ(formats::native::append_point_time(s, c.t), *c.text != 0) << c.t;
        EXPECT_EQ(s, c.text) << c.t;
    }

    // Track lines, whose date text is kept from point to point, across
    // days in both directions.
    Fixture f;
    core::Track* t = f.store.new_track();
    std::string expected;
    for (const auto& c : cases) {
        if (!*c.text) continue;
        // The same second, the next one, almost a day on, a day on and a day back. For time 0 that
        // is 1970/01/01 three times, then 1970/01/02 and 1969/12/31.
        for (std::int64_t dt : {0, 1, 86399, 86400, -86400}) {
            core::Waypoint* p = latlon_point(f.store, "", 1, 2);
            p->set_time(c.t + dt);
            t->points.push_back(p);
            std::string time;
            // Steps from the first or last valid day can leave the valid years, as 253402300799 +
            // 1 does. Such a point is taken out again, since a single one makes the writer refuse
            // the whole output.
            if (formats::native::append_point_time(time, p->time))
                expected += "  1deg  0min  0.00sec    2deg  0min  0.00sec 0.0 WGS84 " + time + " [0];\n";
            else
                t->points.pop_back();
        }
    }
    f.store.track_list = {t};
    core::Options tracks;
    tracks.tracks = true;
    std::string out = f.write({}, tracks);
    // Skips the track header and its blank line. The part compared ends before the line feed in
    // front of END TRACK, so it keeps the line end of the last point.
    std::size_t from = out.find("\n\n", out.find("BEGIN TRACK")) + 2;
    EXPECT_EQ(out.substr(from, out.find("\nEND TRACK") - from), expected);

    // The extremes a record can hold are years no file takes: an error.
    for (std::int64_t t : {std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max()}) {
        Fixture g;
        core::Track* x = g.store.new_track();
        x->points = {latlon_point(g.store, "", 1, 2)};
        x->points[0]->set_time(t);
        g.store.track_list = {x};
        WriteOptions p;
        p.file = g.dir.file("out.txt");
        EXPECT_EQ(formats::native::write_native(g.err.rep, g.store, testsupport::selection(g.err.rep, g.store, core::Format::native, tracks), p),
                  formats::WriteStatus::failed)
            << t;
        EXPECT_EQ(g.err.text(), "velmor: Fatal error\nvelmor: time beyond the years 0001 to 9999\n") << t;
        EXPECT_TRUE(g.err.rep.failed);
        // The refusal comes without a file being left behind, not even an empty one.
        EXPECT_FALSE(std::filesystem::exists(*p.file)) << t;
    }
}

}  // namespace
