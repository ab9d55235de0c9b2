// SPDX-License-Identifier: MIT
// What a file says, velmor keeps: records of one name stay apart, texts
// stay as they are in every script, and each file's character set is read
// and written as chosen (--charset, charset: in velmor.cfg).
#include <gtest/gtest.h>

#include "process.hpp"

namespace {

using testsupport::run_velmor;
using testsupport::RunOptions;

struct Texts : ::testing::Test {
    testsupport::TempDir dir;
    RunOptions opts;
    Texts() {
        opts.cwd = dir.path();
        opts.env["PATH"] = "/usr/bin:/bin";
    }
    testsupport::RunResult velmor(std::vector<std::string> args) {
        auto r = run_velmor(args, opts);
        EXPECT_EQ(r.status, 0) << r.err;
        return r;
    }
};

// Two waypoints called Parking, route points that repeat a name at other
// positions, names in Latin, Cyrillic, Greek and CJK script, with emoji
// and a combining mark.
const std::string kGpx =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<gpx version=\"1.1\" creator=\"t\" xmlns=\"http://www.topografix.com/GPX/1/1\">\n"
    "<wpt lat=\"46.1\" lon=\"7.1\"><name>Parking</name><cmt>Caf\xC3\xA9 Z\xC3\xBCrich, north side</cmt></wpt>\n"
    "<wpt lat=\"46.2\" lon=\"7.2\"><name>Parking</name><cmt>\xCE\x91\xCE\xB8\xCE\xAE\xCE\xBD\xCE\xB1 \xF0\x9F\x9A\x97</cmt></wpt>\n"
    "<wpt lat=\"46.3\" lon=\"7.3\"><name>\xD0\x9C\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD0\xB0</name><cmt>e\xCC\x81</cmt></wpt>\n"
    "<rte><name>metro</name>"
    "<rtept lat=\"1\" lon=\"1\"><name>RPT001</name></rtept><rtept lat=\"2\" lon=\"2\"><name>RPT001</name></rtept>"
    "<rtept lat=\"3\" lon=\"3\"><name>\xE6\x9D\xB1\xE4\xBA\xAC</name></rtept></rte>\n"
    "</gpx>\n";

// Through the native format in UTF-8 and back: the same records, the same
// texts, byte for byte.
TEST_F(Texts, GpxThroughNativeInUtf8KeepsRecordsAndTexts) {
    dir.write("in.gpx", kGpx);
    velmor({"-c", "in.gpx", "--charset=UTF-8", "-m", "-f", "mid.txt"});
    std::string native = dir.read("mid.txt");
    EXPECT_NE(native.find(";number of waypoints:   3\n"), std::string::npos) << native;
    // The degree sign of a UTF-8 file is the UTF-8 one.
    EXPECT_NE(native.find(" 46.100000\xC2\xB0    7.100000\xC2\xB0 - WGS84 Parking \"Caf\xC3\xA9 Z\xC3\xBCrich, north side\";"),
              std::string::npos)
        << native;
    auto r = velmor({"-c", "mid.txt", "--charset=UTF-8", "-e", "-w", "-r"});
    EXPECT_EQ(r.err, "");
    for (const char* part :
         {"<wpt lat=\"46.100000000\" lon=\"7.100000000\"><name>Parking</name><cmt>Caf\xC3\xA9 Z\xC3\xBCrich, north side</cmt>",
          "<wpt lat=\"46.200000000\" lon=\"7.200000000\"><name>Parking</name><cmt>\xCE\x91\xCE\xB8\xCE\xAE\xCE\xBD\xCE\xB1 \xF0\x9F\x9A\x97</cmt>",
          "<name>\xD0\x9C\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD0\xB0</name><cmt>e\xCC\x81</cmt>",
          "<rtept lat=\"1.000000000\" lon=\"1.000000000\"><name>RPT001</name>",
          "<rtept lat=\"2.000000000\" lon=\"2.000000000\"><name>RPT001</name>",
          "<name>\xE6\x9D\xB1\xE4\xBA\xAC</name>"})
        EXPECT_NE(r.out.find(part), std::string::npos) << part << "\n" << r.out;
}

// The default ISO-8859-1 holds the Latin texts; what it lacks is
// transliterated or replaced, with one warning for the file.
TEST_F(Texts, Latin1OutputTransliteratesWithOneWarning) {
    dir.write("in.gpx", kGpx);
    auto r = velmor({"-c", "in.gpx", "-w", "-r", "-m", "-f", "out.txt"});
    // Greek 5, emoji 1, Cyrillic 6, combining mark 1, CJK 2.
    EXPECT_EQ(r.err, "velmor: WARNING: 15 characters that ISO-8859-1 or the file cannot hold transliterated or replaced\n");
    std::string native = dir.read("out.txt");
    EXPECT_NE(native.find("Parking \"Caf\xE9 Z\xFCrich, north side\";"), std::string::npos) << native;
    EXPECT_EQ(native.find("\xC3"), std::string::npos) << native;
    // Read back, both Parkings are there.
    r = velmor({"-c", "out.txt", "-w", "-e"});
    EXPECT_NE(r.out.find("<cmt>Caf\xC3\xA9 Z\xC3\xBCrich, north side</cmt>"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("<wpt lat=\"46.200000000\" lon=\"7.200000000\"><name>Parking</name>"), std::string::npos)
        << r.out;
}

// Files of other programs in other sets: chosen on the command line or in
// velmor.cfg; an unknown set is a usage error.
TEST_F(Texts, CharsetFromTheCommandLineOrTheConfiguration) {
    dir.write("in.wpt",
              "OziExplorer Waypoint File Version 1.1\r\nWGS 84\r\nReserved 2\r\ngarmin\r\n"
              "1,\xCC\xEE\xF1\xEA\xE2\xE0,55.75,37.62,,,,,,,\xD6\xE5\xED\xF2\xF0\r\n");
    const std::string moskva = "<name>\xD0\x9C\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD0\xB0</name><cmt>\xD0\xA6\xD0\xB5\xD0\xBD\xD1\x82\xD1\x80</cmt>";
    auto r = velmor({"-c", "in.wpt", "--charset=CP1251", "-e"});
    EXPECT_NE(r.out.find(moskva), std::string::npos) << r.out;

    dir.write("velmor.cfg", "charset: \"CP1251\";\n");
    r = velmor({"-c", "in.wpt", "-e"});
    EXPECT_NE(r.out.find(moskva), std::string::npos) << r.out;
    // The command line wins; in ISO-8859-1 the bytes are other letters.
    r = velmor({"-c", "in.wpt", "--charset=ISO-8859-1", "-e"});
    EXPECT_NE(r.out.find("<name>\xC3\x8C\xC3\xAE\xC3\xB1\xC3\xAA\xC3\xA2\xC3\xA0</name>"), std::string::npos) << r.out;

    auto bad = run_velmor({"-c", "in.wpt", "--charset=NO-SUCH", "-e"}, opts);
    EXPECT_EQ(bad.status, 255);
    EXPECT_NE(bad.err.find("velmor: unknown character set: NO-SUCH\n"), std::string::npos) << bad.err;
    EXPECT_EQ(bad.out, "");
}

}  // namespace
