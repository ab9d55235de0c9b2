// SPDX-License-Identifier: MIT
// GPX -> GPX keeps what GPX defines: the output is the input element for
// element, compared as XML (namespaces resolved, attributes in order,
// blank text between elements ignored).
#include <expat.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "gpx_test_support.hpp"

namespace {

// One line per start tag (namespace, name, sorted attributes), per text and
// per end tag. The root's attributes (creator, the namespace prefixes) are
// left out; with `metadata` false, so is the metadata.
struct Canon {
    std::string out;
    // Gathers character data up to the next tag, since expat may hand over one run of text in
    // several calls.
    std::string text;
    // The root element is at depth 1 and its children are at depth 2.
    int depth = 0;
    bool metadata = true;
    int skip = 0;  // depth inside a left-out metadata
    std::string error;

    // Trims blanks at both ends and keeps those inside, so "\n a b \n" becomes "a b". Text of
    // nothing but blanks adds no line, which makes indentation irrelevant.
    void flush_text() {
        auto b = text.find_first_not_of(" \t\r\n");
        if (b != std::string::npos) out += "  text " + text.substr(b, text.find_last_not_of(" \t\r\n") - b + 1) + "\n";
        text.clear();
    }
};

void XMLCALL canon_start(void* data, const XML_Char* name, const XML_Char** attrs) {
    auto& c = *static_cast<Canon*>(data);
    ++c.depth;
    std::string_view n(name);
    // Names arrive as namespace, blank, local name, so the leading blank in " metadata" keeps
    // longer names that merely end so from matching. Once skip is above 0, each nested start adds
    // one and each end takes one off, and it is back at 0 after the end tag of metadata itself.
    if (c.skip > 0 || (!c.metadata && c.depth == 2 && n.ends_with(" metadata"))) {
        ++c.skip;
        return;
    }
    // Text gathered so far stands before this tag in the parent element, so it has to be written
    // first.
    c.flush_text();
    std::vector<std::pair<std::string, std::string>> as;
    // expat passes names and values in turn, closed by a null pointer.
    if (c.depth > 1)
        for (const XML_Char** a = attrs; *a; a += 2) as.emplace_back(a[0], a[1]);
    // XML gives the order of attributes no meaning, so two files that differ only in it must
    // compare equal.
    std::sort(as.begin(), as.end());
    c.out += "<" + std::string(n);
    for (auto& [k, v] : as) c.out += " " + k + "=\"" + v + "\"";
    c.out += ">\n";
}

void XMLCALL canon_end(void* data, const XML_Char*) {
    auto& c = *static_cast<Canon*>(data);
    // Lowered before the skip test, just as canon_start raises it before its own, so the depth
    // stays right through a left-out part.
    --c.depth;
    if (c.skip > 0) {
        --c.skip;
        return;
    }
    c.flush_text();
    c.out += "</>\n";
}

void XMLCALL canon_text(void* data, const XML_Char* s, int len) {
    auto& c = *static_cast<Canon*>(data);
    if (c.skip == 0) c.text.append(s, static_cast<std::size_t>(len));
}

std::string canonical(const std::string& xml, bool metadata = true) {
    // The NS parser puts the namespace URI in place of the prefix, so files that use different
    // prefixes compare equal. The blank as separator is what the " metadata" test in canon_start
    // relies on.
    XML_Parser p = XML_ParserCreateNS(nullptr, ' ');
    Canon c;
    c.metadata = metadata;
    XML_SetUserData(p, &c);
    XML_SetElementHandler(p, canon_start, canon_end);
    XML_SetCharacterDataHandler(p, canon_text);
    // XML_TRUE marks this as the last piece, so a document that is cut short is an error. The
    // error text replaces what was gathered, and it has to be fetched before the parser is freed.
    if (XML_Parse(p, xml.data(), static_cast<int>(xml.size()), XML_TRUE) != XML_STATUS_OK)
        c.out = std::string("not XML: ") + XML_ErrorString(XML_GetErrorCode(p));
    XML_ParserFree(p);
    return c.out;
}

// The warnings are compared whole, so by default the reader has to be silent.
std::string converted(const std::string& in, const std::string& warnings = "") {
    gpxtest::ReadResult r;
    gpxtest::read_text(r, in);
    EXPECT_EQ(r.result, 0) << r.err;
    EXPECT_EQ(r.err, warnings);
    return gpxtest::write_text(r.store);
}

TEST(GpxComplete, EveryFieldComesBackElementForElement) {
    const std::string in = testsupport::read_file(testsupport::data_dir() + "/gpx/every-field.gpx");
    // The input has to be valid itself, or a fault in the output could come from the data file.
    ASSERT_EQ(gpxtest::schema_errors(in), "");
    const std::string out = converted(in);
    EXPECT_EQ(canonical(out), canonical(in));
    EXPECT_SCHEMA_VALID(out);
    // Twice through is the same file: nothing drifts.
    EXPECT_EQ(converted(out), out);
}

// GPX 1.0 says some of it otherwise; velmor writes GPX 1.1.
TEST(GpxComplete, Gpx10MetadataUrlSpeedAndCourseInTheirGpx11Places) {
    const std::string in =
        "<gpx version=\"1.0\" creator=\"t\" xmlns=\"http://www.topografix.com/GPX/1/0\">"
        "<name>N</name><author>Au</author><email>a.b@c.example</email><url>http://f.example/</url>"
        "<time>2023-01-01T00:00:00Z</time><keywords>k</keywords>"
        "<wpt lat=\"1\" lon=\"2\"><name>A</name><url>http://a.example/</url><urlname>page</urlname><sym>Flag</sym></wpt>"
        "<trk><name>T</name><url>http://t.example/</url><trkseg>"
        "<trkpt lat=\"1\" lon=\"2\"><course>90.5</course><speed>3.25</speed><sat>4</sat></trkpt>"
        "</trkseg></trk></gpx>";
    const std::string out = converted(in);
    EXPECT_SCHEMA_VALID(out);
    EXPECT_NE(out.find("<metadata><name>N</name><author><name>Au</name><email id=\"a.b\" domain=\"c.example\"/>"
                       "</author><link href=\"http://f.example/\"></link><time>2023-01-01T00:00:00Z</time>"
                       "<keywords>k</keywords><bounds "),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("<name>A</name><link href=\"http://a.example/\"><text>page</text></link><sym>"), std::string::npos)
        << out;
    EXPECT_NE(out.find("<trk><name>T</name><link href=\"http://t.example/\"></link><number>"), std::string::npos) << out;
    // The input has course before speed; in the extension, speed comes first. The satellite count
    // stays an element of the point itself.
    EXPECT_NE(out.find("<sat>4</sat><extensions><gpxtpx:TrackPointExtension><gpxtpx:speed>3.25</gpxtpx:speed>"
                       "<gpxtpx:course>90.5</gpxtpx:course>"),
              std::string::npos)
        << out;
}

// A value the schema does not allow is left out, with the file's one
// warning, so that the output still validates.
TEST(GpxComplete, ValuesBeyondTheirRangeAreLeftOut) {
    const std::string in = gpxtest::document(
        "<wpt lat=\"1\" lon=\"2\"><magvar>360</magvar><sym>Flag</sym><fix>4d</fix><dgpsid>1024</dgpsid>"
        "<hdop>x</hdop><pdop>2</pdop></wpt>");
    const std::string out = converted(
        in, "velmor: WARNING: 4 fields that cannot be read left out (first in line 3: magnetic variation \"360\" "
            "out of range) in GPX file test.gpx\n");
    EXPECT_SCHEMA_VALID(out);
    // With pdop directly after sym, nothing was written for the fields between them.
    EXPECT_NE(out.find("<sym>Flag</sym><pdop>2</pdop></wpt>"), std::string::npos) << out;
}

}  // namespace

namespace {

// Milliseconds are kept beside the nearest second, which every other
// format writes.
TEST(GpxComplete, MillisecondsKeptBesideTheNearestSecond) {
    struct Case {
        const char* in;
        std::int64_t second;  // of 2024-06-01T10:00:00Z
        // The written time is rounded to milliseconds apart from the nearest second: .4996 stays
        // with second 0 yet is written as .500. At .9996 the milliseconds round up to a full
        // second, so 10:00:01 is written without a fraction.
        const char* out;
    } cases[] = {
        {"2024-06-01T10:00:00.250Z", 0, "2024-06-01T10:00:00.250Z"},
        {"2024-06-01T10:00:00.7504Z", 1, "2024-06-01T10:00:00.750Z"},
        {"2024-06-01T10:00:00.4996Z", 0, "2024-06-01T10:00:00.500Z"},
        {"2024-06-01T10:00:00.9996Z", 1, "2024-06-01T10:00:01Z"},
        {"2024-06-01T09:59:59.5Z", 0, "2024-06-01T09:59:59.500Z"},
        {"2024-06-01T11:00:00.001+01:00", 0, "2024-06-01T10:00:00.001Z"},
        {"2024-06-01T10:00:00Z", 0, "2024-06-01T10:00:00Z"},
    };
    for (const Case& c : cases) {
        gpxtest::ReadResult r;
        gpxtest::read_text(r, gpxtest::document(std::string("<wpt lat=\"1\" lon=\"2\"><time>") + c.in + "</time></wpt>"));
        ASSERT_EQ(r.store.waypoint_list.size(), 1u) << c.in << r.err;
        // 1717236000 is 2024-06-01T10:00:00Z. The time 09:59:59.5 also gives this second, as the
        // half rounds up.
        EXPECT_EQ(r.store.waypoint_list[0]->time, 1717236000 + c.second) << c.in;
        const std::string out = gpxtest::write_text(r.store);
        EXPECT_NE(out.find(std::string("<time>") + c.out + "</time>"), std::string::npos) << c.in << "\n" << out;
    }
}

}  // namespace
