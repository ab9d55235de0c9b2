// SPDX-License-Identifier: MIT
// KML files: what the writer makes is well-formed, has the element order
// of OGC KML 2.2 and reads back; files of other programs read from any
// depth of folders; bad and hostile files are refused with their place.
#include <gtest/gtest.h>

#include <expat.h>

#include <map>
#include <string>
#include <vector>

#include "core/limits.hpp"
#include "fixtures.hpp"
#include "formats/kml/reader.hpp"
#include "formats/kml/writer.hpp"
#include "format_text.hpp"
#include "process.hpp"

namespace {

using Read = testsupport::ReadText;

// The name t.kml is part of what the tests check: the reader puts it into its warnings, as
// ReadsPlacemarksAtAnyDepth expects. The outcome lands in r as result, err and store, so a test
// that reads several texts takes a new Read for each.
void read_text(Read& r, const std::string& text) {
    testsupport::read_format_text(r, core::Format::kml, formats::kml::read_kml, text, "t.kml");
}

std::string write_text(const core::Store& store) {
    return testsupport::write_format_text(store, core::Format::kml, formats::kml::write_kml, "out.kml");
}

// xmllint's verdict on well-formedness: empty when well-formed.
std::string xml_errors(const std::string& text) {
    // xmllint runs as a process of its own and is given a path, so the text has to be in a file
    // first.
    testsupport::TempDir dir;
    dir.write("check.kml", text);
    auto r = testsupport::run_process("/usr/bin/xmllint", {"--noout", dir.file("check.kml")});
    // The exit status decides: what xmllint prints along with status 0 does not count as a fault.
    return r.status == 0 ? std::string() : r.err;
}

// The children KML 2.2 allows an element, in the order its schema has
// them (a repeatable child may repeat in place). "geometry" stands for any
// one geometry.
const std::map<std::string, std::vector<std::string>> child_order = {
    {"Placemark", {"name", "visibility", "open", "atom:author", "atom:link", "address", "phoneNumber", "Snippet",
                   "description", "LookAt", "Camera", "TimeStamp", "TimeSpan", "styleUrl", "Style", "StyleMap",
                   "Region", "ExtendedData", "geometry"}},
    {"Point", {"extrude", "altitudeMode", "coordinates"}},
    {"LineString", {"extrude", "tessellate", "altitudeMode", "coordinates"}},
    {"gx:Track", {"altitudeMode", "when", "gx:coord", "gx:angles", "Model", "ExtendedData"}},
    {"gx:MultiTrack", {"altitudeMode", "gx:interpolate", "gx:Track"}},
    {"MultiGeometry", {"geometry"}},
    {"Folder", {"name", "visibility", "open", "description", "Style", "ExtendedData", "Folder", "Placemark"}},
    {"Document", {"name", "visibility", "open", "description", "Style", "StyleMap", "ExtendedData", "Schema", "Folder",
                  "Placemark"}},
};

// Polygon counts as a geometry inside its parent but has no entry in child_order, so its own
// children go unchecked.
bool is_geometry(const std::string& n) {
    return n == "Point" || n == "LineString" || n == "gx:Track" || n == "gx:MultiTrack" || n == "MultiGeometry" ||
           n == "Polygon";
}

// Empty when every Placemark, Point, LineString and gx:Track (and their
// containers) has its children in order and a Placemark at most one
// geometry; else the first fault.
std::string order_errors(const std::string& text) {
    // The three vectors are stacks with one entry per open element. The start handler pushes to
    // all of them and the end handler pops all of them, so back() of each speaks of the same
    // element.
    struct State {
        std::vector<std::string> names;
        std::vector<std::size_t> last;  // index in child_order of the last child, per open element
        std::vector<int> geometries;
        std::string error;
    } st;
    // With a namespace separator, expat reports an element as its namespace URI, the separator and
    // the local name. The check therefore does not depend on the prefixes the text happens to use.
    XML_Parser p = XML_ParserCreateNS(nullptr, ' ');
    // The handlers are lambdas without captures, as expat takes plain function pointers. The state
    // can reach them only as user data, and st must live until the parse is over.
    XML_SetUserData(p, &st);
    XML_SetElementHandler(
        p,
        [](void* d, const XML_Char* qname, const XML_Char**) {
            auto& s = *static_cast<State*>(d);
            std::string q(qname);
            std::size_t sp = q.find(' ');
            std::string name = q.substr(sp + 1);
            // Names of the gx namespace get their prefix back because child_order lists them with
            // it.
            if (q.starts_with("http://www.google.com/kml/ext/2.2 ")) name = "gx:" + name;
            // The root has no parent to be checked against. After the first fault the checks stop,
            // but the pushes below go on, so that the end handler's pops still match.
            if (!s.names.empty() && s.error.empty()) {
                auto it = child_order.find(s.names.back());
                // A parent without an entry in child_order, such as kml or Style, may have any
                // children in any order.
                if (it != child_order.end()) {
                    // A gx:MultiTrack lists gx:Track by its own name, so there the name must stay.
                    // In the other parents a gx:Track is one of the geometries and is looked up as
                    // "geometry".
                    const std::string key = is_geometry(name) && it->first != "gx:MultiTrack" ? "geometry" : name;
                    const auto& order = it->second;
                    std::size_t at = 0;
                    while (at < order.size() && order[at] != key) ++at;
                    // An index equal to the last one is a repeat and passes; only a smaller one is
                    // a fault. In a Point, coordinates has index 2, so an altitudeMode (index 1)
                    // after it is out of order.
                    if (at == order.size())
                        s.error = name + " is no child of " + it->first;
                    else if (at < s.last.back())
                        s.error = name + " out of order in " + it->first;
                    // For an unknown child this stores the length of the list, which no longer
                    // matters: the error just set ends the checks.
                    s.last.back() = at;
                    // Only a Placemark is limited to one geometry; a MultiGeometry may hold many.
                    // The counter is the parent's, as the new element has not been pushed yet.
                    if (key == "geometry" && it->first == "Placemark" && ++s.geometries.back() > 1)
                        s.error = "a Placemark with two geometries";
                }
            }
            // This must come after the checks, which take back() as the parent. A last index of 0
            // lets the first child be any that the list has.
            s.names.push_back(name);
            s.last.push_back(0);
            s.geometries.push_back(0);
        },
        [](void* d, const XML_Char*) {
            auto& s = *static_cast<State*>(d);
            s.names.pop_back();
            s.last.pop_back();
            s.geometries.pop_back();
        });
    // The text is passed as one final piece, so an element left open at the end is an error too. A
    // text that is not XML is reported as such even if a fault of order was found before.
    bool ok = XML_Parse(p, text.data(), static_cast<int>(text.size()), XML_TRUE) == XML_STATUS_OK;
    XML_ParserFree(p);
    return ok ? st.error : "not XML";
}

// Every family and every field KML keeps.
struct FullStore {
    core::Store store;
    FullStore() {
        // The name has a character beyond ASCII and the ones XML must escape in text, so both
        // encoding and escaping have to survive the round trip.
        core::Waypoint* home = testsupport::latlon_waypoint(store, "Caf\xC3\xA9 <&> \"A\"", 47.5, 8.25);
        home->comment = "line\nnext";
        // Zero is a value, not a gap: altitude 0 and time 0 (the start of 1970) must come back
        // with has_alt and has_time set. The temperature of 0 below is there for the same reason.
        home->set_alt(0);
        home->set_time(0);
        home->symbol = 178;  // flag: an icon of Google Earth's
        home->display = 3;
        home->color = 2;
        core::WaypointExtra& x = home->extra();
        x.proximity = 150;
        x.temperature = 0;
        x.depth = 12.25;
        x.category = 5;
        x.city = "Z\xC3\xBCrich";
        x.country = "CH";
        // No altitude, time or extra field is set here, so the round trip also shows that missing
        // values stay missing. The longitude uses all nine decimals the writer puts out; with
        // fewer it would round to 180.
        core::Waypoint* bare = testsupport::latlon_waypoint(store, "BARE", -33.85, 179.999999999);
        bare->symbol = 191;
        store.waypoint_list = {home, bare};
        core::Route* r = store.new_route();
        r->number = 3;
        r->name = "TOUR";
        r->color = 2;
        r->points = {testsupport::latlon_waypoint(store, "", 1, 2), testsupport::latlon_waypoint(store, "", 1.5, 2.5)};
        store.route_list = {r};
        core::Track* timed = store.new_track();
        timed->number = 0;
        timed->name = "RIDE";
        timed->color = 5;
        for (int i = 0; i < 4; ++i) {
            core::Waypoint* p = testsupport::latlon_waypoint(store, "", 46.5 + i * 0.001, 7.25);
            // Points 0 to 2 form one segment and point 3 a second one, which is why the written
            // file needs a gx:MultiTrack.
            p->new_segment = i == 0 || i == 3;
            // Point 1 has no time although its neighbours do, so a gap in a timed track must come
            // back as a gap and not as a made-up time.
            if (i != 1) p->set_time(1764489600 + i * 60);
            if (i == 0) p->set_alt(-12.5);
            // A heart rate of 0 must still count as present, and the cadence of 300 on the next
            // line is more than one byte can hold.
            if (i == 2) p->set_heart_rate(0);
            if (i == 3) p->set_cadence(300);
            if (i == 2) p->extra().temperature = -3.5;
            timed->points.push_back(p);
        }
        // Without a single time this track has to be written as a LineString. It also has no name
        // and no colour of its own, which must read back as they were.
        core::Track* plain = store.new_track();
        plain->number = 7;
        for (int i = 0; i < 3; ++i) {
            core::Waypoint* p = testsupport::latlon_waypoint(store, "", 10 + i, -170);
            p->new_segment = i == 0;
            p->set_alt(100 + i);
            plain->points.push_back(p);
        }
        store.track_list = {timed, plain};
    }
};

TEST(Kml, WrittenFileIsOrderedKmlAndReadsBackWhole) {
    FullStore full;
    const std::string text = write_text(full.store);
    EXPECT_EQ(xml_errors(text), "");
    EXPECT_EQ(order_errors(text), "") << text;
    // Timed tracks are gx:Tracks, the others LineStrings.
    EXPECT_NE(text.find("<gx:MultiTrack><gx:Track><when>"), std::string::npos);
    // KML puts longitude before latitude: the first point, at latitude 10, longitude -170 and
    // altitude 100, becomes -170,10,100.
    EXPECT_NE(text.find("<LineString><tessellate>1</tessellate><coordinates>-170.000000000,10.000000000,100 "),
              std::string::npos);
    Read r;
    read_text(r, text);
    ASSERT_EQ(r.result, 0) << r.err;
    const core::Store& a = full.store;
    const core::Store& b = r.store;
    ASSERT_EQ(b.waypoint_list.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        const core::Waypoint &x = *a.waypoint_list[i], &y = *b.waypoint_list[i];
        // Compared without a tolerance: a coordinate must come through its decimal text unchanged.
        EXPECT_EQ(y.lat, x.lat);
        EXPECT_EQ(y.lon, x.lon);
        EXPECT_EQ(y.has_alt, x.has_alt);
        EXPECT_EQ(y.alt, x.alt);
        EXPECT_EQ(y.has_time, x.has_time);
        EXPECT_EQ(y.time, x.time);
        EXPECT_EQ(y.name.view(), x.name.view());
        EXPECT_EQ(y.comment.view(), x.comment.view());
        EXPECT_EQ(y.symbol, x.symbol);
        EXPECT_EQ(y.display, x.display);
        EXPECT_EQ(y.color, x.color);
        // The second waypoint never had extra() called, so for it these lines check that absent
        // details read back with the same values as before.
        EXPECT_EQ(y.details().proximity, x.details().proximity);
        EXPECT_EQ(y.details().temperature, x.details().temperature);
        EXPECT_EQ(y.details().depth, x.details().depth);
        EXPECT_EQ(y.details().category, x.details().category);
        EXPECT_EQ(y.details().city.view(), x.details().city.view());
        EXPECT_EQ(y.details().country.view(), x.details().country.view());
    }
    ASSERT_EQ(b.route_list.size(), 1u);
    EXPECT_EQ(b.route_list[0]->number, 3);
    EXPECT_EQ(b.route_list[0]->name.view(), "TOUR");
    EXPECT_EQ(b.route_list[0]->color, 2);
    EXPECT_EQ(b.route_list[0]->points.size(), 2u);
    ASSERT_EQ(b.track_list.size(), 2u);
    for (std::size_t t = 0; t < 2; ++t) {
        const core::Track &x = *a.track_list[t], &y = *b.track_list[t];
        EXPECT_EQ(y.number, x.number);
        EXPECT_EQ(y.name.view(), x.name.view());
        EXPECT_EQ(y.color, x.color);
        ASSERT_EQ(y.points.size(), x.points.size());
        for (std::size_t i = 0; i < x.points.size(); ++i) {
            const core::Waypoint &p = *x.points[i], &q = *y.points[i];
            EXPECT_EQ(q.lat, p.lat);
            EXPECT_EQ(q.lon, p.lon);
            EXPECT_EQ(q.has_alt, p.has_alt) << t << " " << i;
            EXPECT_EQ(q.alt, p.alt);
            EXPECT_EQ(q.has_time, p.has_time) << t << " " << i;
            EXPECT_EQ(q.time, p.time);
            EXPECT_EQ(q.new_segment, p.new_segment) << t << " " << i;
            EXPECT_EQ(q.has_heart_rate, p.has_heart_rate);
            EXPECT_EQ(q.heart_rate, p.heart_rate);
            EXPECT_EQ(q.has_cadence, p.has_cadence);
            EXPECT_EQ(q.cadence, p.cadence);
            EXPECT_EQ(q.details().temperature, p.details().temperature);
        }
    }
}

// A file as Google Earth or My Maps write one: folders in folders, styles
// by reference, a LineString path, a gx:Track in the KML 2.2 form, and a
// polygon that is left out with a warning.
TEST(Kml, ReadsPlacemarksAtAnyDepth) {
    Read r;
    // The text has blanks around a coordinate, a list of coordinates broken over two lines, a
    // gx:coord with two blanks and no altitude, and a time with a zone offset.
    read_text(r, R"(<?xml version="1.0" encoding="UTF-8"?>
<kml xmlns="http://www.opengis.net/kml/2.2" xmlns:gx="http://www.google.com/kml/ext/2.2">
<Document><name>Trip</name>
 <Style id="red"><LineStyle><color>ff0000ff</color></LineStyle></Style>
 <Folder><name>Day 1</name><Folder><name>Stops</name>
  <Placemark><name>Hut</name><description>bunks</description><Point><coordinates> 7.5,46.25,2100 </coordinates></Point></Placemark>
 </Folder>
  <Placemark><name>Path</name><styleUrl>#red</styleUrl><LineString><coordinates>7,46 7.1,46.1
    7.2,46.2</coordinates></LineString></Placemark>
  <Placemark><name>Lake</name><Polygon><outerBoundaryIs><LinearRing><coordinates>0,0 1,0 1,1 0,0</coordinates></LinearRing></outerBoundaryIs></Polygon></Placemark>
 </Folder>
 <Placemark><gx:Track><when>2024-05-01T10:00:00Z</when><when>2024-05-01T10:00:10+01:00</when>
  <gx:coord>7 46 500</gx:coord><gx:coord>7.001  46.001</gx:coord></gx:Track></Placemark>
</Document></kml>)");
    ASSERT_EQ(r.result, 0) << r.err;
    // The whole of err is compared, so any further warning would fail the test as well.
    EXPECT_EQ(r.err, "velmor: WARNING: 1 polygons or rings in KML file t.kml left out: velmor reads points and lines, no areas\n");
    ASSERT_EQ(r.store.waypoint_list.size(), 1u);
    const core::Waypoint& hut = *r.store.waypoint_list[0];
    EXPECT_EQ(hut.name.view(), "Hut");
    EXPECT_EQ(hut.comment.view(), "bunks");
    EXPECT_EQ(hut.alt, 2100);
    // The tracks come in the order of the file, whatever their depth: Path from inside a folder
    // first, then the gx:Track directly under the Document.
    ASSERT_EQ(r.store.track_list.size(), 2u);
    EXPECT_EQ(r.store.track_list[0]->name.view(), "Path");
    EXPECT_EQ(r.store.track_list[0]->points.size(), 3u);
    // KML colours are written aabbggrr, so ff0000ff is opaque red. The test asks only that some
    // colour was taken over through the styleUrl, not which number it got.
    EXPECT_NE(r.store.track_list[0]->color, 0);  // the style's red
    const core::PointList& pts = r.store.track_list[1]->points;
    ASSERT_EQ(pts.size(), 2u);
    EXPECT_EQ(pts[0]->time, 1714557600);
    // 10:00:10+01:00 is 09:00:10 UTC, 3590 seconds before the first point. The points keep the
    // order of the file all the same.
    EXPECT_EQ(pts[1]->time, 1714557600 - 3600 + 10);
    EXPECT_TRUE(pts[0]->has_alt);
    EXPECT_FALSE(pts[1]->has_alt);
    EXPECT_EQ(pts[1]->lat, 46.001);
}

// Bad and hostile files: the place and the reason, nothing kept.
TEST(Kml, BadFilesSayWhereAndWhy) {
    const std::string head = "<?xml version=\"1.0\"?>\n<kml xmlns=\"http://www.opengis.net/kml/2.2\">";
    struct Case {
        std::string text;
        const char* message;
    } cases[] = {
        {head + "<Placemark><Point><coordinates>1,2</Point></Placemark></kml>", "KML error in line 2 column"},
        {head + "<Placemark><Point><coordinates>1,95</coordinates></Point></Placemark></kml>",
         "latitude beyond 90 degrees"},
        {head + "<Placemark><Point><coordinates>1,x</coordinates></Point></Placemark></kml>",
         "coordinate \"x\" is no number"},
        {head + "<Placemark><Point><coordinates>1,2,3,4</coordinates></Point></Placemark></kml>",
         "a coordinate of more than three values"},
        {"<?xml version=\"1.0\"?>\n<!DOCTYPE kml [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>\n"
         "<kml><Placemark><name>&x;</name></Placemark></kml>",
         "external entities are not loaded"},
        {"<?xml version=\"1.0\"?>\n<!DOCTYPE kml [<!ENTITY a \"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\">"
         "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
         "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">"
         "<!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\">"
         "<!ENTITY e \"&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;\">"
         "<!ENTITY f \"&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;\">]>\n"
         "<kml><Placemark><name>&f;</name><Point><coordinates>1,2</coordinates></Point></Placemark></kml>",
         "entity expansion beyond the limit"},
    };
    for (const Case& c : cases) {
        Read r;
        read_text(r, c.text);
        EXPECT_EQ(r.result, -1) << c.text;
        // Only a part of the message is looked for, so the cases need not spell out the text
        // around it, such as the exact column.
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.text << "\n" << r.err;
        EXPECT_TRUE(r.store.waypoint_list.empty());
    }
}

// Folders in folders as deep as a file makes them: the Placemark at the
// bottom is found.
TEST(Kml, PlacemarkUnderDeepFolders) {
    // A reader that called itself once per folder would need 200000 nested calls and could run out
    // of stack here, so depth must not cost call frames.
    const int depth = 200000;
    std::string text = "<?xml version=\"1.0\"?>\n<kml xmlns=\"http://www.opengis.net/kml/2.2\"><Document>";
    for (int i = 0; i < depth; ++i) text += "<Folder>";
    text += "<Placemark><Point><coordinates>1,2</coordinates></Point></Placemark>";
    for (int i = 0; i < depth; ++i) text += "</Folder>";
    text += "</Document></kml>\n";
    Read r;
    read_text(r, text);
    ASSERT_EQ(r.result, 0) << r.err;
    EXPECT_EQ(r.store.waypoint_list.size(), 1u);
}

// KML is told from GPX and other XML by its root element.
TEST(Kml, RecognisedByItsRoot) {
    // The texts stop right after the root's start tag, so recognition may not depend on a complete
    // document. A byte order mark, an XML declaration and a comment may come before the root, a
    // namespace is not required, and kmlx shows that the root's whole name must match, not just
    // its beginning.
    for (auto [text, yes] : {std::pair{"\xEF\xBB\xBF<?xml version=\"1.0\"?>\n<!-- x -->\n<kml xmlns=\"a\">", true},
                             std::pair{"<kml>", true}, std::pair{"<?xml version=\"1.0\"?><gpx>", false},
                             std::pair{"<?xml version=\"1.0\"?><kmlx>", false}, std::pair{"{}", false}}) {
        testsupport::FilePtr in = testsupport::text_input(text);
        EXPECT_EQ(formats::kml::looks_like_kml(in.get()), yes) << text;
    }
}

}  // namespace
