// SPDX-License-Identifier: MIT
// GPX files into the store: every field the writer writes comes back, the
// forms other programs write are understood, and bad files are refused
// with their line and column.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "symbols/symbols.hpp"
#include "formats/gpx/fields.hpp"
#include "gpx_test_support.hpp"

namespace {

using gpxtest::document;
using gpxtest::read_text;
using gpxtest::ReadResult;

// Checks that the read succeeded with exactly one waypoint and hands that waypoint back. The
// checks are EXPECTs, so a failed read still returns here. An empty list gives a null pointer,
// which is why callers assert the result before they dereference it. The pointer belongs to the
// store inside r and must not outlive it.
core::Waypoint* only_waypoint(ReadResult& r) {
    EXPECT_EQ(r.result, 0) << r.err;
    EXPECT_EQ(r.store.waypoint_list.size(), 1u) << r.err;
    return r.store.waypoint_list.empty() ? nullptr : r.store.waypoint_list[0];
}

// Writes a store to text, reads the text into a fresh store and compares field by field. First
// come the waypoint fields one at a time, then one route and one track together for the header
// fields and track point values.
TEST(GpxReader, ExtensionFieldsComeBackFromTheWriter) {
    using Set = std::function<void(core::Waypoint&)>;
    using Same = std::function<bool(const core::Waypoint&)>;
    // Each row pairs a setter with the comparison that must hold after the round trip. Values are
    // compared with ==, so the written decimals have to read back as the very same double, 0.1
    // included.
    const struct {
        const char* field;
        Set set;
        Same same;
    } fields[] = {
        {"elevation", [](core::Waypoint& w) { w.set_alt(-12.25); }, [](const core::Waypoint& w) { return w.alt == -12.25; }},
        {"time", [](core::Waypoint& w) { w.set_time(-86399); }, [](const core::Waypoint& w) { return w.time == -86399; }},
        {"comment", [](core::Waypoint& w) { w.comment = "A <B> & \xC3\x84 \xD0\x96"; },
         [](const core::Waypoint& w) { return w.comment == "A <B> & \xC3\x84 \xD0\x96"; }},
        // Blanks are part of a text, at its ends too.
        {"comment in blanks", [](core::Waypoint& w) { w.comment = "  A\tB "; },
         [](const core::Waypoint& w) { return w.comment == "  A\tB "; }},
        {"symbol", [](core::Waypoint& w) { w.symbol = 8359; }, [](const core::Waypoint& w) { return w.symbol == 8359; }},
        {"display", [](core::Waypoint& w) { w.display = 1; }, [](const core::Waypoint& w) { return w.display == 1; }},
        {"proximity", [](core::Waypoint& w) { w.extra().proximity = 0.1; },
         [](const core::Waypoint& w) { return w.details().proximity == 0.1; }},
        {"temperature", [](core::Waypoint& w) { w.extra().temperature = -40.125; },
         [](const core::Waypoint& w) { return w.details().temperature == -40.125; }},
        {"depth", [](core::Waypoint& w) { w.extra().depth = 1e6; },
         [](const core::Waypoint& w) { return w.details().depth == 1e6; }},
        {"categories", [](core::Waypoint& w) { w.extra().category = 0x8001; },
         [](const core::Waypoint& w) { return w.details().category == 0x8001; }},
        {"address", [](core::Waypoint& w) { w.extra().address = " Rue 1 "; },
         [](const core::Waypoint& w) { return w.details().address == " Rue 1 "; }},
        {"city", [](core::Waypoint& w) { w.extra().city = "Gen\xC3\xA8ve"; },
         [](const core::Waypoint& w) { return w.details().city == "Gen\xC3\xA8ve"; }},
        {"state", [](core::Waypoint& w) { w.extra().state = "GE"; },
         [](const core::Waypoint& w) { return w.details().state == "GE"; }},
        {"country", [](core::Waypoint& w) { w.extra().country = "CH"; },
         [](const core::Waypoint& w) { return w.details().country == "CH"; }},
    };
    // Every row gets its own store and its own result. A field that is lost, or that spoils the
    // reading of the document, is therefore reported under its own name and cannot hide behind
    // another row.
    for (const auto& f : fields) {
        core::Store s;
        core::Waypoint* w = testsupport::latlon_waypoint(s, "P1", 10, 20);
        f.set(*w);
        s.waypoint_list.push_back(w);
        ReadResult r;
        read_text(r, gpxtest::write_text(s));
        core::Waypoint* back = only_waypoint(r);
        // Stops the test on a null pointer, since the comparison on the next line dereferences it.
        ASSERT_TRUE(back) << f.field;
        EXPECT_TRUE(f.same(*back)) << f.field;
    }

    // Header colours and the track point fields.
    core::Store s;
    core::Route* rte = s.new_route();
    rte->number = 12;
    // The blanks at both ends are deliberate: header names must come back untrimmed, just as
    // waypoint texts do.
    rte->name = " OUT ";
    rte->color = 16;
    rte->points = {testsupport::latlon_waypoint(s, "A", 1, 1)};
    s.route_list = {rte};
    core::Track* trk = s.new_track();
    trk->color = 9;
    trk->name = "RIDE ";
    // Three points with the segment flag on the first and the last make two segments, {0, 1} and
    // {2}. The reader has to rebuild the flags from where the segments begin, so the middle point
    // must come back without one.
    for (int i = 0; i < 3; ++i) trk->points.push_back(testsupport::latlon_waypoint(s, "", 1, i));
    trk->points[0]->new_segment = true;
    trk->points[2]->new_segment = true;
    // Only the middle point carries sensor values, so they have to come back on the right point of
    // the three.
    trk->points[1]->set_heart_rate(181);
    trk->points[1]->set_cadence(254);
    trk->points[1]->extra().temperature = 30.5;
    trk->points[1]->extra().depth = 3;
    s.track_list = {trk};
    ReadResult r;
    read_text(r, gpxtest::write_text(s));
    // The sizes are asserted before anything is indexed: a failed read would leave these lists
    // short, and the element accesses below do not check their bounds.
    ASSERT_EQ(r.result, 0) << r.err;
    ASSERT_EQ(r.store.route_list.size(), 1u);
    EXPECT_EQ(r.store.route_list[0]->number, 12);
    EXPECT_EQ(r.store.route_list[0]->name, " OUT ");
    EXPECT_EQ(r.store.route_list[0]->color, 16);
    ASSERT_EQ(r.store.track_list.size(), 1u);
    const core::Track& t = *r.store.track_list[0];
    EXPECT_EQ(t.name, "RIDE ");
    EXPECT_EQ(t.color, 9);
    ASSERT_EQ(t.points.size(), 3u);
    EXPECT_TRUE(t.points[0]->new_segment);
    EXPECT_FALSE(t.points[1]->new_segment);
    EXPECT_TRUE(t.points[2]->new_segment);
    EXPECT_EQ(t.points[1]->heart_rate, 181);
    EXPECT_EQ(t.points[1]->cadence, 254);
    EXPECT_EQ(t.points[1]->details().temperature, 30.5);
    EXPECT_EQ(t.points[1]->details().depth, 3);
}

TEST(GpxReader, Gpx10AndExtensionsUnderAnyPrefix) {
    // GPX 1.0: the file's time at the root, extensions directly in the
    // point, a prefix of the file's own choosing.
    ReadResult r10;
    // The extension uses the prefix g here, while the writer uses gpxx. The proximity is found
    // only if elements are matched by namespace URI and not by prefix. The course and speed
    // elements and the root's bounds must not disturb the fields around them.
    read_text(r10,
              "<gpx version=\"1.0\" xmlns=\"http://www.topografix.com/GPX/1/0\" "
              "xmlns:g=\"http://www.garmin.com/xmlschemas/GpxExtensions/v3\">\n"
              "<time>2002-02-27T17:18:33Z</time><bounds minlat=\"1\" minlon=\"1\" maxlat=\"2\" maxlon=\"2\"/>\n"
              "<wpt lat=\"46.5\" lon=\"7.25\"><ele>500</ele><name>hut</name><desc>a hut</desc><sym>Lodge</sym>"
              "<g:WaypointExtension><g:Proximity>20</g:Proximity></g:WaypointExtension><course>12</course></wpt>\n"
              "<trk><name>t</name><trkseg><trkpt lat=\"1\" lon=\"2\"><speed>3</speed></trkpt></trkseg></trk></gpx>");
    core::Waypoint* w = only_waypoint(r10);
    ASSERT_TRUE(w);
    EXPECT_EQ(w->name, "hut");
    EXPECT_EQ(w->comment, "");  // the desc is kept as the description
    EXPECT_EQ(w->details().description, "a hut");
    EXPECT_EQ(core::shown_comment(*w), "a hut");  // what formats of one comment field write
    EXPECT_EQ(w->alt, 500);
    EXPECT_EQ(w->details().proximity, 20);
    EXPECT_EQ(w->datum, "WGS84");
    ASSERT_EQ(r10.store.track_list.size(), 1u);
    EXPECT_EQ(r10.store.track_list[0]->points.size(), 1u);

    // GPX 1.1 under a prefix, TrackPointExtension v1, unknown extensions
    // (also inside known ones) skipped with their content.
    ReadResult r11;
    // Three heart rates appear, and only 77 may count. The 99 sits in a foreign namespace, and the
    // 1 sits in an unknown element nested inside the known extension. That 1 comes after the 77,
    // so a reader that looked inside skipped elements would end up with 1.
    read_text(r11,
              "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n"
              "<G:gpx xmlns:G=\"http://www.topografix.com/GPX/1/1\" version=\"1.1\" creator=\"x\">"
              "<G:trk><G:trkseg><G:trkpt lat=\"1\" lon=\"2\"><G:extensions>"
              "<other:thing xmlns:other=\"urn:x\"><other:hr>99</other:hr></other:thing>"
              "<t1:TrackPointExtension xmlns:t1=\"http://www.garmin.com/xmlschemas/TrackPointExtension/v1\">"
              "<t1:hr>77</t1:hr><t1:cad>60</t1:cad><t1:unknown><t1:hr>1</t1:hr></t1:unknown>"
              "</t1:TrackPointExtension></G:extensions></G:trkpt></G:trkseg></G:trk>"
              "<wpt lat=\"0\" lon=\"0\"><name>NO-NAMESPACE</name></wpt>"  // not the file's namespace: skipped
              "</G:gpx>");
    ASSERT_EQ(r11.result, 0) << r11.err;
    // The last wpt has no prefix, and the root binds only the prefix G, so the element is in no
    // namespace at all although its local name matches.
    EXPECT_TRUE(r11.store.waypoint_list.empty());
    ASSERT_EQ(r11.store.track_list.size(), 1u);
    const core::Waypoint& p = *r11.store.track_list[0]->points[0];
    EXPECT_EQ(p.heart_rate, 77);
    EXPECT_EQ(p.cadence, 60);
}

// What the loader's sniffing lets through is what the reader then reads:
// UTF-16 with its byte order mark, ISO-8859-1 as declared, UTF-8 with a mark.
TEST(GpxReader, EncodingsTheLoaderRecognises) {
    // One body serves all encodings. Its only character outside ASCII is the e acute, two bytes in
    // UTF-8, and the conversions below rely on that.
    const std::string body = "<gpx xmlns=\"http://www.topografix.com/GPX/1/1\"><wpt lat=\"1\" lon=\"2\">"
                             "<name>A</name><cmt>caf\u00e9</cmt></wpt></gpx>";
    std::string utf16 = "\xFF\xFE";
    // Decodes the UTF-8 body and appends each character as a 16-bit unit, low byte first to agree
    // with the FF FE mark. For the e acute, C3 A9 gives (3 << 6) | 0x29 = 0xE9, written as E9 00.
    // Only sequences of one or two bytes are handled, so a longer character in the body would come
    // out wrong.
    for (std::size_t i = 0; i < body.size();) {
        unsigned char c = static_cast<unsigned char>(body[i]);
        unsigned cp = c < 0x80 ? c : ((c & 0x1F) << 6) | (static_cast<unsigned char>(body[i + 1]) & 0x3F);
        i += c < 0x80 ? 1 : 2;
        utf16 += static_cast<char>(cp & 0xFF);
        utf16 += static_cast<char>(cp >> 8);
    }
    // Cuts the body right after "caf" and resumes five bytes from the start of that word, which
    // drops the two UTF-8 bytes of the e acute. The single byte E9 takes their place, as the
    // declaration promises.
    const std::string latin1 = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>" + body.substr(0, body.find("caf") + 3) +
                               "\xE9" + body.substr(body.find("caf") + 5);
    // The third file puts a newline and a blank between the mark and the root. XML allows that
    // here because the body has no declaration, which would have to come first.
    const std::string files[] = {utf16, latin1, "\xEF\xBB\xBF\n " + body};
    for (const std::string& text : files) {
        // The sniffing gets a stream of its own, so whatever it consumes has no effect on the
        // reading that follows.
        testsupport::FilePtr in = testsupport::text_input(text);
        EXPECT_TRUE(formats::gpx::looks_like_gpx(in.get())) << text;
        ReadResult r;
        read_text(r, text);
        core::Waypoint* w = only_waypoint(r);
        ASSERT_TRUE(w) << r.err;
        EXPECT_EQ(w->comment, "caf\xC3\xA9");  // in the store's UTF-8, whatever the file's encoding
    }
    // None of these may be taken for GPX: two other text formats, an empty file, and XML with a
    // different root.
    for (const char* other : {"BEGIN ROUTE 1\n", "OziExplorer Waypoint File Version 1.1\n", "", " <kml/>"}) {
        testsupport::FilePtr in = testsupport::text_input(other);
        EXPECT_FALSE(formats::gpx::looks_like_gpx(in.get())) << other;
    }
}

// Covers times in four groups: accepted forms with their exact second, a point without a time,
// loose forms read with a warning, and unreadable forms that leave the point without a time.
TEST(GpxReader, TimeForms) {
    // An offset is subtracted to reach UTC: 09:02:10+02:00 and 02:32:10-0430 are both 07:02:10Z.
    // Hour 24 is midnight at the end of the day, so the last row is 2024-07-15T00:00:00Z, 61070
    // seconds after the first.
    const struct {
        const char* text;
        std::int64_t time;
    } cases[] = {
        {"2024-07-14T07:02:10Z", 1720940530},
        {"2024-07-14T07:02:10.875Z", 1720940531},  // to the nearest second
        {"2024-07-14T07:02:10.499Z", 1720940530},
        {"2024-07-14T09:02:10+02:00", 1720940530},
        {"2024-07-14T02:32:10-0430", 1720940530},
        {"2024-07-14T07:02:10", 1720940530},  // no zone: UTC
        {" 2024-07-14T07:02:10Z\n", 1720940530},
        {"1969-12-31T23:59:59Z", -1},
        {"2000-02-29T00:00:00Z", 951782400},
        {"2024-07-14T24:00:00Z", 1721001600},
    };
    for (const auto& c : cases) {
        ReadResult r;
        read_text(r, document(std::string("<wpt lat=\"1\" lon=\"1\"><time>") + c.text + "</time><name>A</name></wpt>"));
        core::Waypoint* w = only_waypoint(r);
        ASSERT_TRUE(w) << c.text;
        EXPECT_EQ(w->time, c.time) << c.text;
    }
    // A missing time has to show in has_time, because 0 and negative numbers are real times: the
    // table above expects -1 for the last second of 1969.
    ReadResult none;
    read_text(none, document("<wpt lat=\"1\" lon=\"1\"><name>A</name></wpt>"));
    ASSERT_TRUE(only_waypoint(none));
    EXPECT_FALSE(none.store.waypoint_list[0]->has_time);

    // Forms other programs write, read where no guess is needed, with one
    // warning for the file.
    ReadResult loose;
    // Each waypoint departs from the standard form in one way: a blank for the T, small letters,
    // no seconds, no time of day. The missing parts count as zero.
    read_text(loose, document("<wpt lat=\"1\" lon=\"1\"><time>2024-07-14 07:02:10Z</time></wpt>\n"
                              "<wpt lat=\"1\" lon=\"1\"><time>2024-07-14t07:02:10z</time></wpt>\n"
                              "<wpt lat=\"1\" lon=\"1\"><time>2024-07-14T07:02Z</time></wpt>\n"
                              "<wpt lat=\"1\" lon=\"1\"><time>2024-07-14</time></wpt>"));
    ASSERT_EQ(loose.result, 0) << loose.err;
    EXPECT_EQ(loose.err,
              "velmor: WARNING: 4 times not written as xsd:dateTime read anyway (first in line 3) in GPX file test.gpx\n");
    // The first two are the full time. Without seconds it becomes 07:02:00, ten seconds earlier,
    // and the bare date becomes midnight, 25330 seconds before 07:02:10.
    const std::int64_t expect[] = {1720940530, 1720940530, 1720940520, 1720915200};
    for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(loose.store.waypoint_list.at(i)->time, expect[i]) << i;

    // Times that cannot be read leave the point without one.
    for (const char* bad : {"2023-02-29T00:00:00Z", "2024-07-14T07:02:10+2", "yesterday", "2024-07-14T07:02:61Z",
                            "2024-07-14T07:02:10.Z", "2024-07-14X07:02:10Z"}) {
        // The rejected texts are a 29 February in a common year, an offset of one digit, a plain
        // word, a second of 61, a decimal point without digits and a wrong separator. Each is read
        // in a file of its own, so the warning counts exactly one field.
        ReadResult r;
        read_text(r, document(std::string("<wpt lat=\"1\" lon=\"1\"><time>") + bad + "</time></wpt>"));
        ASSERT_EQ(r.result, 0) << bad;
        EXPECT_FALSE(r.store.waypoint_list.at(0)->has_time) << bad;
        // Matches only the start of the warning, since the reason after the word time may differ
        // from one text to the next.
        EXPECT_NE(r.err.find("1 fields that cannot be read left out (first in line 3: time"), std::string::npos) << r.err;
    }
}

TEST(GpxReader, MalformedFilesAreRefusedWithTheirPlace) {
    const std::string head = "<gpx xmlns=\"http://www.topografix.com/GPX/1/1\" version=\"1.1\">\n";
    // Lines and columns count from 1. A bad attribute is reported where its element starts, as
    // with rtept at column 6 after the five characters of <rte>. Bad element text is reported at
    // the closing tag, where the text is complete: the -1 fills columns 14 and 15, and the message
    // says 16. A file that ends too early is reported one past its last character.
    const struct {
        std::string text;
        const char* message;
    } cases[] = {
        {head + "<wpt lat=\"1\" lon=\"1\">\n</gpx>", "line 3 column 3: mismatched tag"},
        {head + "<wpt lat=\"1\" lon=\"1\"></wpt>", "line 2 column 28: no element found"},
        {"<?xml version=\"1.0\"?>\n<kml xmlns=\"http://www.opengis.net/kml/2.2\"/>",
         "line 2 column 1: the root element is <kml>, not <gpx>"},
        {"<gpx xmlns=\"http://www.topografix.com/GPX/2/0\"/>", "line 1 column 1: the root element <gpx> is in no GPX namespace"},
        {head + "<wpt lon=\"1\"/></gpx>", "line 2 column 1: <wpt> without lat"},
        {head + "<rte><rtept lat=\"1\"/></rte></gpx>", "line 2 column 6: <rtept> without lon"},
        {head + "<wpt lat=\"north\" lon=\"1\"/></gpx>", "line 2 column 1: latitude \"north\" is not a number"},
        {head + "<wpt lat=\"1,5\" lon=\"1\"/></gpx>", "line 2 column 1: latitude \"1,5\" is not a number"},
        {head + "<wpt lat=\"1\" lon=\"nan\"/></gpx>", "line 2 column 1: longitude \"nan\" is not finite"},
        {head + "<wpt lat=\"1\" lon=\"1e999\"/></gpx>", "line 2 column 1: longitude \"1e999\" out of range"},
        {head + "<wpt lat=\"90.0000001\" lon=\"1\"/></gpx>", "line 2 column 1: latitude \"90.0000001\" beyond 90 degrees"},
        {head + "<wpt lat=\"-91\" lon=\"1\"/></gpx>", "line 2 column 1: latitude \"-91\" beyond 90 degrees"},
        {head + "<wpt lat=\"1\" lon=\"180.5\"/></gpx>", "line 2 column 1: longitude \"180.5\" beyond 180 degrees"},
        {head + "<rte><number>-1</number></rte></gpx>", "line 2 column 16: route number \"-1\" is not a number from 0 to 2147483647"},
        {"<?xml version=\"1.0\" encoding=\"KOI8-R\"?><gpx/>", "line 1 column 31: unknown encoding"},
        {"", "line 1 column 1: no element found"},
        // Values of any length, shown cut; more text than is kept is no number.
        {head + "<wpt lat=\"" + std::string(200, '9') + "\" lon=\"1\"/></gpx>",
         "line 2 column 1: latitude \"9999999999999999999999999999999999999999...\" beyond 90 degrees"},
    };
    for (const auto& c : cases) {
        ReadResult r;
        read_text(r, c.text, "bad.gpx");
        EXPECT_EQ(r.result, -1) << c.text;
        // The whole error text is compared, so a refused file gives this one message and no
        // warning beside it.
        EXPECT_EQ(r.err, std::string("velmor: GPX error in ") + c.message + " while processing GPX file bad.gpx\n");
    }
}

// A value that cannot be read leaves its field out, and the file is read:
// one warning for the file names the first such line and the reason.
TEST(GpxReader, UnreadableFieldsAreLeftOutWithOneWarning) {
    ReadResult r;
    // Four values are unreadable here: two words, the very long number and the heart rate 65536,
    // one more than 16 bits can hold. The long one equals 1 mathematically, but it has more digits
    // than the reader keeps of a text, so it must be dropped and not read from a cut-off prefix.
    read_text(r, document("<wpt lat=\"1\" lon=\"1\"><ele>high</ele><time>yesterday</time><name>A</name></wpt>\n"
                          "<wpt lat=\"2\" lon=\"2\"><ele>1" + std::string(5000, '0') + "e-5000</ele><name>B</name></wpt>\n"
                          "<trk><trkseg><trkpt lat=\"1\" lon=\"1\"><ele>5</ele><extensions><gpxtpx:TrackPointExtension>"
                          "<gpxtpx:hr>65536</gpxtpx:hr><gpxtpx:cad>90</gpxtpx:cad></gpxtpx:TrackPointExtension>"
                          "</extensions></trkpt></trkseg></trk>"),
              "odd.gpx");
    ASSERT_EQ(r.result, 0) << r.err;
    // The exact comparison also shows that the overlong number counts as an unreadable field and
    // brings no second warning about a cut text.
    EXPECT_EQ(r.err, "velmor: WARNING: 4 fields that cannot be read left out (first in line 3: elevation \"high\" is not "
                     "a number) in GPX file odd.gpx\n");
    ASSERT_EQ(r.store.waypoint_list.size(), 2u);
    EXPECT_FALSE(r.store.waypoint_list[0]->has_alt);
    EXPECT_FALSE(r.store.waypoint_list[0]->has_time);
    EXPECT_FALSE(r.store.waypoint_list[1]->has_alt);
    const core::Waypoint& p = *r.store.track_list.at(0)->points.at(0);
    // Dropping a value costs nothing around it: the elevation of the same point and the cadence
    // beside the bad heart rate are still kept.
    EXPECT_EQ(p.alt, 5);
    EXPECT_FALSE(p.has_heart_rate);
    EXPECT_EQ(p.cadence, 90);
}

// Runs documents that declare entities or name an external DTD. A small internal entity is
// expanded, a reference to a file is refused, and expansion that multiplies is stopped at a limit.
TEST(GpxReader, EntitiesAreNeverLoadedAndTheirExpansionIsBounded) {
    testsupport::TempDir dir;
    // The file really exists and can be read, so a reader that did follow the reference would
    // bring this word into a waypoint name, where the loop below looks for it.
    dir.write("secret.txt", "SECRET");
    // In the third case each entity from b to f repeats the one before it 16 times, so a single
    // &f; stands for 16^5 = 1048576 copies of a, and the comment asks for four of them. A short
    // document would thus grow to millions of copies. The last case is also used by its index
    // further down, so it must stay fourth.
    const struct {
        std::string text;
        const char* message;  // empty: read
    } cases[] = {
        {"<?xml version=\"1.0\"?><!DOCTYPE gpx [<!ENTITY x SYSTEM \"file://" + dir.file("secret.txt") +
             "\">]>\n<gpx xmlns=\"http://www.topografix.com/GPX/1/1\"><wpt lat=\"1\" lon=\"1\"><name>&x;</name></wpt></gpx>",
         "external entities are not loaded"},
        {"<?xml version=\"1.0\"?><!DOCTYPE gpx SYSTEM \"file://" + dir.file("secret.txt") +
             "\">\n<gpx xmlns=\"http://www.topografix.com/GPX/1/1\"/>",
         ""},  // an external DTD is simply not read
        {"<?xml version=\"1.0\"?><!DOCTYPE gpx [<!ENTITY a \"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\">"
         "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
         "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">"
         "<!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\">"
         "<!ENTITY e \"&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;\">"
         "<!ENTITY f \"&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;\">]>\n"
         "<gpx xmlns=\"http://www.topografix.com/GPX/1/1\"><wpt lat=\"1\" lon=\"1\"><cmt>&f;&f;&f;&f;</cmt></wpt></gpx>",
         "entity expansion beyond the limit"},
        {"<?xml version=\"1.0\"?><!DOCTYPE gpx [<!ENTITY hut \"Hut\">]>\n"
         "<gpx xmlns=\"http://www.topografix.com/GPX/1/1\"><wpt lat=\"1\" lon=\"1\"><name>&hut;</name></wpt></gpx>",
         ""},
    };
    for (const auto& c : cases) {
        ReadResult r;
        read_text(r, c.text);
        // An empty message marks a document that must be read, and any other text is the fragment
        // the error must contain.
        if (*c.message) {
            EXPECT_EQ(r.result, -1) << c.text;
            EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        } else {
            EXPECT_EQ(r.result, 0) << r.err;
        }
        // Checked after refused reads too, because a waypoint stored before the error would still
        // be in the list.
        for (const core::Waypoint* w : r.store.waypoint_list) EXPECT_EQ(w->name.view().find("SECRET"), std::string::npos);
    }
    ReadResult hut;
    // The loop only shows that the document with the harmless entity is accepted. This second
    // reading checks that its text really lands in the name.
    read_text(hut, cases[3].text);
    ASSERT_TRUE(only_waypoint(hut));
    EXPECT_EQ(hut.store.waypoint_list[0]->name, "Hut");
}

TEST(GpxReader, SymbolsByGarminOrVelmorNameIgnoringCase) {
    // Number 18, the one for wpt_dot, is what an unknown or empty name gives. The -2 is no symbol
    // number but a mark for the loop: that row only has to be recognised as something other than
    // the fallback.
    const struct {
        const char* sym;
        int number;
    } cases[] = {
        {"Residence", 10}, {"house", 10}, {"HOTEL", 173}, {"Lodging", 173}, {"City (Small)", 8198},
        {"small city", 8198}, {"wpt_dot", 18}, {"WPT_DOT", 18}, {"no such thing", 18}, {"", 18},
        // Garmin's "Marina" is the anchor; velmor's own "marina" (which
        // Garmin has no name for) is written in its own spelling.
        {"Marina", 0}, {"MARINA", 0}, {"marina", 191}, {"  Summit ", -2},
    };
    for (const auto& c : cases) {
        ReadResult r;
        read_text(r, document(std::string("<wpt lat=\"1\" lon=\"1\"><name>A</name><sym>") + c.sym + "</sym></wpt>"));
        core::Waypoint* w = only_waypoint(r);
        ASSERT_TRUE(w) << c.sym;
        if (c.number == -2)
            EXPECT_NE(w->symbol, 18) << c.sym;  // white space around a name is no part of it
        else
            EXPECT_EQ(w->symbol, c.number) << c.sym;
        // Expected in every row, so the flag is set by the presence of a sym element even when its
        // name is empty or unknown.
        EXPECT_TRUE(r.store.flags.symbols_seen);
    }
}

TEST(GpxReader, EverySymbolReadsBackAsWritten) {
    // Walks the whole table up to the entry numbered -1 that ends it. Two symbols written under
    // the same text would fail here, because that text can lead back to only one number. A new
    // entry therefore needs a spelling of its own.
    for (const symbols::SymbolEntry* e = symbols::symbol_table; e->number != -1; ++e) {
        std::string_view text = formats::gpx::sym_text(e->number);
        EXPECT_EQ(formats::gpx::symbol_from_sym(text), e->number) << text;
    }
}

// Names are labels: points of one name are records of their own, route
// points keep their own values, and every text is kept byte for byte, in
// any script, with its blanks and its case.
TEST(GpxReader, RoutePointsNamesAndTexts) {
    // Two waypoints share the name Start exactly, a third differs by blanks and a newline, and a
    // route point differs by case only. None may be merged with another or borrow its values. The
    // second route has no points.
    ReadResult r;
    read_text(r, document("<wpt lat=\"1\" lon=\"2\"><name>Start</name><cmt>first</cmt></wpt>\n"
                          "<wpt lat=\"3\" lon=\"4\"><name> Start\n</name></wpt>\n"
                          "<wpt lat=\"7\" lon=\"8\"><name>Start</name></wpt>\n"
                          "<rte><name>Out and back</name>"
                          "<rtept lat=\"9\" lon=\"9\"><name>start</name></rtept>"
                          "<rtept lat=\"5\" lon=\"6\"><name>Turn \xE2\x82\xAC</name><cmt>caf\xC3\xA9 \xF0\x9F\x98\x80</cmt></rtept>"
                          "<rtept lat=\"1\" lon=\"2\"><name>\xD0\x9C\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD0\xB0 \xE6\x9D\xB1\xE4\xBA\xAC e\xCC\x81</name></rtept></rte>\n"
                          "<rte><name>empty</name></rte>"));
    ASSERT_EQ(r.result, 0) << r.err;
    // A route without points is dropped with a notice and the read still succeeds, so the store
    // ends up with one route.
    EXPECT_EQ(r.err, "velmor: empty route (ignored)\n");
    ASSERT_EQ(r.store.waypoint_list.size(), 3u);
    const auto& w = r.store.waypoint_list;
    // Compares the pointers, not the names: equal names must still give two separate records.
    EXPECT_NE(w[0], w[2]);
    // The blank and the newline stay in a name, whereas the white space around a symbol name is
    // ignored.
    EXPECT_EQ(w[1]->name, " Start\n");
    EXPECT_EQ(w[2]->name, "Start");
    EXPECT_EQ(w[2]->lat, 7);
    ASSERT_EQ(r.store.route_list.size(), 1u);
    const core::Route& route = *r.store.route_list[0];
    EXPECT_EQ(route.name, "Out and back");
    // The file gives this route no number, and routes count from 1.
    EXPECT_EQ(route.number, 1);
    ASSERT_EQ(route.points.size(), 3u);
    EXPECT_EQ(route.points[0]->name, "start");
    EXPECT_EQ(route.points[0]->lat, 9);  // its own position, not the waypoint's
    EXPECT_EQ(route.points[1]->name, "Turn \xE2\x82\xAC");
    EXPECT_EQ(route.points[1]->comment, "caf\xC3\xA9 \xF0\x9F\x98\x80");
    // The last letter is a plain e followed by a combining accent. It must stay these two
    // characters and not be composed into one, or the bytes would no longer match.
    EXPECT_EQ(route.points[2]->name,
              "\xD0\x9C\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD0\xB0 \xE6\x9D\xB1\xE4\xBA\xAC e\xCC\x81");
}

// Route and track numbers: each header keeps its own where it is free;
// one that is missing (below 0 in the store) or taken gets the next after
// the highest, routes from 1 and tracks from 0, and the lowest free one
// once the highest is the largest int. The file shows the numbers the
// reader keeps.
TEST(GpxReader, HeaderNumbersReadBackAsWritten) {
    constexpr int top = 2147483647;
    // Numbers are settled in one pass in list order. From 5, 5, -1, 0 the first 5 stays, the
    // second becomes 6, the missing one 7, and the free 0 stays. With the largest int in use,
    // tracks fill from below: the missing one takes 0, so the stored 0 after it finds its number
    // taken and gets 1, and the last gets 2. Routes fill from 1, which leaves the stored 0 free.
    const struct {
        const char* what;
        std::vector<int> stored, routes, tracks;
    } cases[] = {
        {"the one track of a WP+ file", {-1}, {1}, {0}},
        {"taken and missing", {5, 5, -1, 0}, {5, 6, 7, 0}, {5, 6, 7, 0}},
        {"beyond the largest", {top, -1, 0, -1}, {top, 1, 0, 2}, {top, 0, 1, 2}},
    };
    for (const auto& c : cases) {
        // The same stored numbers run once as routes and once as tracks. The conditional
        // expressions below work because both kinds share their pointer and list types, so
        // push_back reaches the store's own list.
        for (bool routes : {true, false}) {
            SCOPED_TRACE(std::string(c.what) + (routes ? " (routes)" : " (tracks)"));
            core::Store s;
            for (int n : c.stored) {
                core::Route* h = routes ? s.new_route() : s.new_track();
                h->number = n;
                // Each header needs a point, because the reader ignores an empty route and the
                // list would come back short.
                h->points = {testsupport::latlon_waypoint(s, routes ? "A" : "", 1, 1)};
                (routes ? s.route_list : s.track_list).push_back(h);
            }
            const std::vector<int>& want = routes ? c.routes : c.tracks;
            std::string text = gpxtest::write_text(s);
            std::vector<int> shown;
            // Collects the numbers as they stand in the file. The 8 is the length of the tag, and
            // stoi stops at the < that follows the digits. Checking the text apart from the
            // reading shows that the writer already settled the numbers, so the reader has nothing
            // left to change.
            for (std::size_t at = text.find("<number>"); at != std::string::npos; at = text.find("<number>", at + 1))
                shown.push_back(std::stoi(text.substr(at + 8)));
            EXPECT_EQ(shown, want);
            ReadResult r;
            read_text(r, text);
            ASSERT_EQ(r.result, 0) << r.err;
            std::vector<int> read;
            for (const core::Route* h : routes ? r.store.route_list : r.store.track_list) read.push_back(h->number);
            EXPECT_EQ(read, want);
        }
    }

    // Files of other programs: tracks without numbers count from 0, a
    // number given twice is kept once.
    ReadResult r;
    read_text(r, document("<trk><trkseg><trkpt lat=\"1\" lon=\"1\"/></trkseg></trk>"
                          "<trk><number>7</number><trkseg><trkpt lat=\"1\" lon=\"1\"/></trkseg></trk>"
                          "<trk><number>7</number><trkseg><trkpt lat=\"1\" lon=\"1\"/></trkseg></trk>"
                          "<trk><number>1</number><trkseg><trkpt lat=\"1\" lon=\"1\"/></trkseg></trk>"
                          "<trk><trkseg><trkpt lat=\"1\" lon=\"1\"/></trkseg></trk>"));
    ASSERT_EQ(r.result, 0) << r.err;
    std::vector<int> read;
    for (const core::Track* t : r.store.track_list) read.push_back(t->number);
    // In file order: no number gives 0, then 7 is kept, the repeated 7 becomes 8, the free 1 is
    // kept, and the last track gets 9, one above the highest so far.
    EXPECT_EQ(read, (std::vector<int>{0, 7, 8, 1, 9}));
}

TEST(GpxReader, AFileOfManyChunks) {
    // Far more than one read buffer, with texts that straddle its edges.
    std::string body;
    const int n = 20000;
    // The latitudes run from 0.5 to 89.5 and so stay within the pole. The elevation is the index
    // itself, which lets the check at the end notice a point that is lost, doubled or out of
    // place.
    for (int i = 0; i < n; ++i)
        body += "<trkpt lat=\"" + std::to_string(i % 90) + ".5\" lon=\"7\"><ele>" + std::to_string(i) +
                "</ele><time>2024-07-14T07:02:10Z</time></trkpt>\n";
    ReadResult r;
    // The name alone is 70000 bytes, so it spans many times the 4096 bytes that are kept of a
    // text.
    read_text(r, document("<trk><name>" + std::string(70000, 'n') + "</name><trkseg>" + body + "</trkseg></trk>"));
    // Only the start of the error text is shown, so that a failure does not flood the log.
    ASSERT_EQ(r.result, 0) << r.err.substr(0, 200);
    // Texts are bounded, so that no file makes them grow without end.
    EXPECT_EQ(r.err, "velmor: WARNING: 1 texts longer than 4096 bytes cut in GPX file test.gpx\n");
    ASSERT_EQ(r.store.track_list.size(), 1u);
    const core::Track& t = *r.store.track_list[0];
    EXPECT_EQ(t.name.size(), 4096u);
    ASSERT_EQ(t.points.size(), static_cast<std::size_t>(n));
    // Asserts stop at the first wrong point instead of reporting thousands. Exact comparison is
    // sound because whole numbers and halves of this size have exact doubles.
    for (int i = 0; i < n; ++i) {
        ASSERT_EQ(t.points[i]->alt, i);
        ASSERT_EQ(t.points[i]->lat, i % 90 + 0.5);
    }
}

}  // namespace
