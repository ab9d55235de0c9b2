// SPDX-License-Identifier: MIT
#include "formats/wpplus/writer.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <ctime>
#include <functional>
#include <random>
#include <sstream>

#include "wpplus_support.hpp"

namespace {

constexpr auto form_latlon = formats::CoordForm::latlon;
constexpr auto form_utm = formats::CoordForm::grid;
using wpptest::all;
using testsupport::in_zurich;
using wpptest::write_text;

// The line that begins the output whatever is selected. Expected texts are built by putting
// records after it.
constexpr const char* header = "DATUM,WGS84,WGS84,0,0,0,0,0\n";

// The time is set even when it is 0, which therefore means the start of 1970 and not a missing
// time. A test that wants no time calls clear_time afterwards.
core::Waypoint* point(core::Store& s, const char* name, double lat, double lon, std::int64_t time,
                      const char* comment = "") {
    core::Waypoint* w = testsupport::latlon_waypoint(s, name, lat, lon);
    w->set_time(time);
    w->comment = comment;
    return w;
}

// The geographic position stays at 0, 0, so a grid line showing the right values can have taken
// them only from the grid position. The projected kind is added to the kinds that point left set.
core::Waypoint* grid_point(core::Store& s, const char* name, const char* zone, double northing, double easting,
                           std::int64_t time) {
    core::Waypoint* w = point(s, name, 0, 0, time);
    core::GridPosition& gp = w->make_grid_position();
    gp.frame =
        s.names.frame({.datum = s.names.intern("WGS84"), .grid = s.names.intern("UTM"), .zone = s.names.intern(zone)});
    gp.northing = northing;
    gp.easting = easting;
    w->coord_kind |= core::COORD_PROJ;
    return w;
}

// 2020-09-13 12:26:40 UTC, summer time in Zurich.
constexpr std::int64_t t_summer = 1600000000;  // summer time in Zurich: left out of the files

TEST(WpplusWriter, LinesOfSingleRecords) {
    // Selects the expected hour. The files carry standard time, so 12:26:40 UTC in September is
    // 13:26:40 in Zurich, not the 14:26:40 of the summer clock; otherwise the expected hour is
    // that of UTC.
    const bool z = in_zurich();
    // One store content and the exact text expected for it. A case that gives no warnings asserts
    // that there are none, since the empty default is compared too.
    struct Case {
        const char* what;
        formats::CoordForm form;
        std::function<void(core::Store&)> fill;
        std::string lines;  // after the datum header
        std::string warnings = "";
    } cases[] = {
        // Texts as the reader takes them back: a comma would end the field.
        {"short name padded to six, comma in comment as a space", form_latlon,
         [](core::Store& s) { s.waypoint_list.push_back(point(s, "ABC", 47.505, 8.5, t_summer, "hello, world")); },
         std::string("WP,D,ABC   , 47.50500, 8.50000,09/13/2020,") + (z ? "13" : "12") + ":26:40,hello  world\n",
         "velmor: WARNING: 1 characters that ISO-8859-1 or the WP+ file cannot hold transliterated or replaced\n"},
        {"long name cut to six, clamped, time 0 is 1970", form_latlon,
         [](core::Store& s) { s.waypoint_list.push_back(point(s, "SOUTHPOLE", -91, 181, 0)); },
         std::string("WP,D,SOUTHP,-90.00000, 180.00000,01/01/1970,") + (z ? "01" : "00") + ":00:00,\n",
         "velmor: WARNING: 1 names, comments or route names cut to the 6, 20 and 20 characters of the WP+ file\n"},
        {"name kept as it is, comment cut to twenty, blanks dropped", form_latlon,
         [](core::Store& s) {
             // The first twenty characters end inside the word "than", which leaves "a comment
             // longer tha". The name has three characters and is padded, so the warning counts one
             // text, the comment.
             s.waypoint_list.push_back(point(s, "A B", 1, 2, 0, "a comment longer than twenty "));
         },
         std::string("WP,D,A B   , 1.00000, 2.00000,01/01/1970,") + (z ? "01" : "00") + ":00:00,a comment longer tha\n",
         "velmor: WARNING: 1 names, comments or route names cut to the 6, 20 and 20 characters of the WP+ file\n"},
        {"no time: the fields say so", form_latlon,
         [](core::Store& s) {
             // Time 0 would be written as 01/01/1970, as the cases above show. Clearing it is what
             // gives the zero date and time.
             core::Waypoint* w = point(s, "T", 1, 2, 0);
             w->clear_time();
             s.waypoint_list.push_back(w);
         },
         "WP,D,T     , 1.00000, 2.00000,00/00/0000,00:00:00,\n"},
        {"names in the file's character set; six characters, not bytes", form_latlon,
         [](core::Store& s) { s.waypoint_list.push_back(point(s, "Z\xC3\xBCrich\xC3\xA9", 1, 2, 0, "\xD0\x96")); },
         std::string("WP,D,Z\xFCrich, 1.00000, 2.00000,01/01/1970,") + (z ? "01" : "00") + ":00:00,ZH\n",
         "velmor: WARNING: 1 characters that ISO-8859-1 or the WP+ file cannot hold transliterated or replaced\n"
         "velmor: WARNING: 1 names, comments or route names cut to the 6, 20 and 20 characters of the WP+ file\n"},
        {"values that round to zero keep their sign", form_latlon,
         [](core::Store& s) { s.waypoint_list.push_back(point(s, "ZERO12", 0.000004, -0.000004, t_summer)); },
         std::string("WP,D,ZERO12, 0.00000,-0.00000,09/13/2020,") + (z ? "13" : "12") + ":26:40,\n"},
        {"UTM waypoint, narrow values right-aligned", form_utm,
         [](core::Store& s) { s.waypoint_list.push_back(grid_point(s, "GRID", "32", 12.5, 0, t_summer)); },
         std::string("WP,UTM,GRID  ,32,   12.500,     0.000,09/13/2020,") + (z ? "13" : "12") + ":26:40,\n"},
        {"UTM waypoint, wide values", form_utm,
         [](core::Store& s) {
             // The northing lies exactly halfway between two values of three decimals and goes to
             // the even one, 6265556.062. Both numbers are longer than their minimum widths of 9
             // and 10, so no padding is seen apart from the blank in the sign's place.
             s.waypoint_list.push_back(grid_point(s, "FAR", "33H", 6265556.0625, 334786.875, t_summer));
         },
         std::string("WP,UTM,FAR   ,33H, 6265556.062, 334786.875,09/13/2020,") + (z ? "13" : "12") + ":26:40,\n"},
        {"route header and its points", form_latlon,
         [](core::Store& s) {
             // The second point has no comment, so its line ends with the comma after the time.
             core::Route* r = s.new_route();
             r->number = 7;
             r->name = "Road home";
             r->points = {point(s, "A1", 1, 2, t_summer, "first"), point(s, "B2", -1, -2, t_summer)};
             s.route_list.push_back(r);
         },
         std::string("RN,7,Road home\n") + "RP,D,A1    , 1.00000, 2.00000,09/13/2020," + (z ? "13" : "12") +
             ":26:40,first\n" + "RP,D,B2    ,-1.00000,-2.00000,09/13/2020," + (z ? "13" : "12") + ":26:40,\n"},
        {"track points: the first starts a segment, a later one keeps its flag", form_latlon,
         [](core::Store& s) {
             core::Track* t = s.new_track();
             t->points = {point(s, "", 46, 7, t_summer), point(s, "", 46.5, 7.5, t_summer + 1),
                          point(s, "", 47, 8, t_summer + 2)};
             // Just the third point is flagged, yet the expected flags are 1, 0, 1: the writer
             // marks the first point of a track by itself.
             t->points[2]->new_segment = true;
             s.track_list.push_back(t);
         },
         std::string("TP,D, 46.00000, 7.00000,09/13/2020,") + (z ? "13" : "12") + ":26:40,1\n" +
             "TP,D, 46.50000, 7.50000,09/13/2020," + (z ? "13" : "12") + ":26:41,0\n" +
             "TP,D, 47.00000, 8.00000,09/13/2020," + (z ? "13" : "12") + ":26:42,1\n"},
        {"UTM track points use each their own zone", form_utm,
         [](core::Store& s) {
             // The zones differ from point to point, and each line must show its own. The time is
             // noon UTC on 1 January 2020, a winter date, so Zurich is one hour ahead here as
             // well.
             core::Track* t = s.new_track();
             t->points = {grid_point(s, "", "31", 5000000, 700000, 1577880000),
                          grid_point(s, "", "32", 5000000, 300000, 1577880000)};
             s.track_list.push_back(t);
         },
         std::string("TP,UTM,31, 5000000.000, 700000.000,01/01/2020,") + (z ? "13" : "12") + ":00:00,1\n" +
             "TP,UTM,32, 5000000.000, 300000.000,01/01/2020," + (z ? "13" : "12") + ":00:00,0\n"},
    };
    // Each case gets a fresh store, so nothing carries over from the one before.
    for (const Case& c : cases) {
        core::Store s;
        c.fill(s);
        auto res = write_text(s, all(c.form));
        EXPECT_EQ(res.out, header + c.lines) << c.what;
        EXPECT_EQ(res.err, c.warnings) << c.what;
    }
}

TEST(WpplusWriter, EmptyStoreGivesTheHeaderAlone) {
    core::Store s;
    EXPECT_EQ(write_text(s, all()).out, header);
}

// The store is filled with the track first and the route last, the reverse of the expected order
// at both ends, so the order in the file must come from the writer.
TEST(WpplusWriter, SectionsInOrderRoutesWaypointsTracks) {
    core::Store s;
    core::Track* t = s.new_track();
    t->points = {point(s, "", 1, 1, 0)};
    s.track_list.push_back(t);
    s.waypoint_list.push_back(point(s, "W", 1, 1, 0));
    core::Route* r = s.new_route();
    r->number = 1;
    s.route_list.push_back(r);
    std::string out = write_text(s, all()).out;
    // The newline before each tag ties the match to the start of a line. It is there even for the
    // first record, because the datum header precedes it. The route has no name, which leaves
    // "RN,1," with nothing after the comma.
    auto rn = out.find("\nRN,1,\n"), wp = out.find("\nWP,"), tp = out.find("\nTP,");
    ASSERT_NE(rn, std::string::npos);
    EXPECT_LT(rn, wp);
    EXPECT_LT(wp, tp);

    auto req = all();
    // With routes and tracks switched off, their records must vanish while the waypoint stays.
    req.select.routes = req.select.tracks = false;
    out = write_text(s, req).out;
    EXPECT_EQ(out.find("RN,"), std::string::npos);
    EXPECT_EQ(out.find("TP,"), std::string::npos);
    EXPECT_NE(out.find("WP,"), std::string::npos);
}

// The number 3 and the name beta, in two spellings, occur twice, to show that a filter takes the
// first match and not all of them.
TEST(WpplusWriter, Filters) {
    core::Store s;
    for (int n : {3, 5, 3}) {
        core::Route* r = s.new_route();
        r->number = n;
        // The list is empty only in the first round, so the two routes numbered 3 get different
        // names and the output tells which was chosen.
        r->name = n == 3 && s.route_list.empty() ? "first three" : "other";
        s.route_list.push_back(r);
    }
    s.waypoint_list = {point(s, "ALPHA", 1, 1, 0), point(s, "BETA", 2, 2, 0), point(s, "beta", 3, 3, 0)};
    core::Track* t1 = s.new_track();
    t1->name = "Morning";
    t1->points = {point(s, "", 1, 1, 0)};
    core::Track* t2 = s.new_track();
    t2->name = "Evening";
    t2->points = {point(s, "", 2, 2, 0), point(s, "", 3, 3, 0)};
    s.track_list = {t1, t2};

    auto req = all();
    // The spellings differ from those in the store in case alone: "Beta" must find BETA, the
    // earlier of two candidates, and "EVENING" must find Evening.
    req.select.route_number = 3;
    req.select.waypoint_name = "Beta";
    req.select.track_name = "EVENING";
    auto res = write_text(s, req);
    EXPECT_EQ(res.err, "");
    std::istringstream lines(res.out);
    std::vector<std::string> got;
    // Cuts away the date and what follows, since the hour depends on the time zone. Where there is
    // no date, as in the header and the RN line, find gives npos and substr keeps the whole line.
    for (std::string l; std::getline(lines, l);) got.push_back(l.substr(0, l.find(",01/01/1970")));
    EXPECT_EQ(got, (std::vector<std::string>{"DATUM,WGS84,WGS84,0,0,0,0,0", "RN,3,first three",
                                             "WP,D,BETA  , 2.00000, 2.00000", "TP,D, 2.00000, 2.00000",
                                             "TP,D, 3.00000, 3.00000"}));
    // The first point of a track is written with flag 1, but that must not be stored in the point
    // itself.
    EXPECT_FALSE(t2->points[0]->new_segment);  // the store is left as it was

    // None of the three filters matches now. The header is still written, and there is one message
    // for each kind, in the order of the sections.
    req.select.route_number = 4;
    req.select.waypoint_name = "GAMMA";
    req.select.track_name = "Noon";
    res = write_text(s, req);
    EXPECT_EQ(res.out, header);
    EXPECT_EQ(res.err,
              "velmor: no such route\n"
              "velmor: no such waypoint: GAMMA\n"
              "velmor: no such track: Noon\n");
}

// Runs `f`; returns what it wrote to standard output.
template <class F>
std::string standard_output_of(F f) {
    // Captures until the end of this function, so the text has to be fetched before returning.
    testsupport::StdoutCapture out;
    f();
    return out.text();
}

// Stand in for the user at the overwrite question. record_question also keeps the question in
// asked, where the test can compare it.
core::Answer answer_yes(std::string_view) { return core::Answer::yes; }
core::Answer answer_no(std::string_view) { return core::Answer::no; }
std::string asked;
core::Answer record_question(std::string_view q) {
    asked = q;
    return core::Answer::none;  // neither yes nor no
}

// Three runs meet the same existing file, and the answers that keep it come first, so its old text
// is still there to check. The reporter is shared, so the last line covers the messages of all
// three.
TEST(WpplusWriter, ExistingFileOnlyReplacedAfterYes) {
    testsupport::TempDir dir;
    core::Store s;
    s.waypoint_list.push_back(point(s, "NEW", 1, 2, 0));
    testsupport::CapturedReporter cap;
    auto req = all();
    req.file = dir.file("keep.wpp");

    dir.write("keep.wpp", "old\n");
    req.ask = answer_no;
    std::string out = standard_output_of([&] { wpptest::write(cap.rep, s, req); });
    EXPECT_EQ(dir.read("keep.wpp"), "old\n");
    // rfind with position 0 can match only at the start, so this says that the output begins with
    // the header. A refused overwrite sends the records to standard output instead of dropping
    // them.
    EXPECT_EQ(out.rfind(header, 0), 0u);
    EXPECT_NE(out.find("WP,D,NEW"), std::string::npos);

    // An answer that is neither yes nor no must count as a refusal and leave the file alone.
    req.ask = record_question;
    out = standard_output_of([&] { wpptest::write(cap.rep, s, req); });
    EXPECT_EQ(asked, "<" + dir.file("keep.wpp") + "> exists, overwrite? ");
    EXPECT_EQ(dir.read("keep.wpp"), "old\n");

    // After a yes the records go to the file and nothing to standard output.
    req.ask = answer_yes;
    out = standard_output_of([&] { wpptest::write(cap.rep, s, req); });
    EXPECT_EQ(out, "");
    EXPECT_EQ(dir.read("keep.wpp").rfind(header, 0), 0u);
    EXPECT_EQ(cap.text(), "");
}

// The directory does not exist, so opening fails. The failure is reported, and the output, here
// the header of an empty store, goes to standard output.
TEST(WpplusWriter, UncreatableFileFallsBackToStandardOutput) {
    core::Store s;
    testsupport::CapturedReporter cap;
    auto req = all();
    req.file = "/nonexistent-dir/out.wpp";
    std::string out = standard_output_of([&] { wpptest::write(cap.rep, s, req); });
    EXPECT_EQ(out, header);
    EXPECT_EQ(cap.text(), "velmor: cannot open /nonexistent-dir/out.wpp\n");
}

TEST(WpplusWriter, WriteErrorIsFatal) {
    core::Store s;
    testsupport::CapturedReporter cap;
    auto req = all();
    // A Linux device that can be opened but fails writes as if the disk were full. It already
    // exists, so without the yes below the output would go to standard output and the error would
    // not arise.
    req.file = "/dev/full";
    req.ask = answer_yes;
    EXPECT_THROW(wpptest::write(cap.rep, s, req), core::FatalExit);
    EXPECT_EQ(cap.text(), "velmor: Fatal error\nvelmor: cannot write to /dev/full\n");
}

// The number layouts are printf's; compare with printf itself over many
// values, signs and magnitudes.
TEST(WpplusWriter, NumbersAsPrintfWritesThem) {
    // The fixed seed repeats the same values from run to run. Another standard library may draw
    // others, which does no harm because the expected text is computed from the points themselves.
    std::mt19937_64 rng(42);
    std::uniform_real_distribution<double> unit(-1, 1);
    std::uniform_int_distribution<int> mag(-8, 8);
    core::Store s;
    core::Track* t = s.new_track();
    s.track_list.push_back(t);
    for (int i = 0; i < 2000; ++i) {
        // Scales run from 1e-8 to 1e8, so the grid values below reach from numbers that round to
        // zero, with either sign, up to about 1e11, far wider than the columns.
        double scale = std::pow(10.0, mag(rng));
        // The times step by 604891 seconds, a week and 91 seconds, so 2000 points run from 1970
        // into 2008 and pass through both seasons and many times of day.
        core::Waypoint* w = grid_point(s, "", "32", unit(rng) * scale * 1e3, unit(rng) * scale * 1e3,
                                       static_cast<std::int64_t>(i) * 86413 * 7);
        // Latitude stays within 89 degrees and longitude within 179, so the writer's clamping at
        // 90 and 180 never alters a value that printf is given unclamped.
        w->lat = unit(rng) * 89;
        w->lon = unit(rng) * std::min(scale, 179.0);
        t->points.push_back(w);
    }
    for (formats::CoordForm form : {form_latlon, form_utm}) {
        std::string expected = header;
        // Starts anew for each form, because each write begins the track again with flag 1.
        bool first = true;
        for (const core::Waypoint* w : t->points) {
            // Local standard time: UTC moved by the zone's standard offset
            // (`timezone`, seconds west), which these zones always kept.
            tzset();
            // In Zurich timezone is -3600, so 1600000000 becomes 1600003600, which gmtime_r splits
            // into 13:26:40. localtime_r would add the summer hour and disagree with the files.
            std::time_t tt = static_cast<std::time_t>(w->time - timezone);
            std::tm tm;
            gmtime_r(&tt, &tm);
            char line[256];
            // The blank in the format reserves a place for the sign, so positive and negative
            // numbers line up. For degrees the width of 7 never pads, as even zero takes eight
            // characters with its blank; the grid widths of 9 and 10 do pad small values.
            if (form == form_latlon)
                std::snprintf(line, sizeof line, "TP,D,% 7.5Lf,% 7.5Lf,%02d/%02d/%04d,%02d:%02d:%02d,%1d\n",
                              static_cast<long double>(w->lat), static_cast<long double>(w->lon), tm.tm_mon + 1,
                              tm.tm_mday, tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec, first ? 1 : 0);
            else
                std::snprintf(line, sizeof line, "TP,UTM,%s,% 9.3Lf,% 10.3Lf,%02d/%02d/%04d,%02d:%02d:%02d,%1d\n",
                              w->grid_position().frame->zone.c_str(),
                              static_cast<long double>(w->grid_position().northing),
                              static_cast<long double>(w->grid_position().easting), tm.tm_mon + 1, tm.tm_mday,
                              tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec, first ? 1 : 0);
            expected += line;
            first = false;
        }
        EXPECT_EQ(write_text(s, all(form)).out, expected) << "form " << static_cast<int>(form);
    }
}

// The reader takes four digits of year: a time beyond them is an error, not
// some other time.
TEST(WpplusWriter, TimeBeyondFourDigitsOfYearIsRefused) {
    core::Store s;
    // The first number is midnight UTC on 1 January 10000. Two days more keep the local time in
    // that year in any time zone, so the result does not depend on where the test runs.
    s.waypoint_list.push_back(point(s, "FAR", 1, 2, 253402300800LL + 2 * 86400));  // January 10000
    const auto res = wpptest::write_text(s, wpptest::all());
    // This error comes back as a status, not as the exception of a failed write, so write_text
    // returns normally and the empty output can be checked.
    EXPECT_EQ(res.status, formats::WriteStatus::failed);
    EXPECT_EQ(res.err, "velmor: Fatal error\nvelmor: time beyond the years 0001 to 9999\n");
    EXPECT_EQ(res.out, "");
}

}  // namespace
