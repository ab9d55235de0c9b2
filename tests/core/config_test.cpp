// SPDX-License-Identifier: MIT
#include "core/config.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "capture.hpp"
#include "process.hpp"

namespace {

using testsupport::Capture;

// Feeds configuration text to core::read_config and compares the resulting settings, the exact
// warning text and the exit status with what each table row expects. read() runs the parser on a
// stream made from the text and turns a thrown FatalExit into a status, and describe() flattens
// the settings into one line that a row can spell out. Each call of read() starts with a fresh
// Config and Capture, so rows do not influence one another. Further tests cover the search for the
// file along a path and a stream that opens but cannot be read.
struct Read {
    // Filled in place by reference, so the statements handled before a fatal error stay visible
    // after the throw.
    core::Config cfg;
    std::string err;
    int status = 0;  // 255 when the run ended
};

// The path given to the parser serves the messages, and the content comes from the stream.
// Expected messages in this file therefore name /etc/velmor.cfg although no such file is needed.
Read read(const std::string& text) {
    Read r;
    testsupport::FilePtr in = testsupport::text_input(text);
    Capture err;
    core::Reporter rep(err.f);
    try {
        core::read_config(rep, in.get(), "/etc/velmor.cfg", r.cfg);
    } catch (const core::FatalExit& e) {
        // Keeping the status instead of letting the exception escape allows a test to go on and
        // compare the messages and the partly filled settings.
        r.status = e.status;
    }
    // Taken after the catch, so that text written just before the throw is included.
    r.err = err.text();
    return r;
}

// The settings in a fixed order, for one-line comparisons.
std::string describe(const core::Config& c) {
    // The port and the five ozi numbers are printed unconditionally. The other settings appear
    // when they are set, so a row shows just what its text changed.
    std::string s = "port=" + c.port;
    if (c.datum) s += " datum=" + *c.datum;
    if (c.grid) s += " grid=" + *c.grid;
    if (c.zone) s += " zone=" + *c.zone;
    // Each word gets brackets of its own, which makes the splitting visible: "cpp
    // -P\n\t-traditional" must give cpp[cpp] cpp[-P] cpp[-traditional].
    for (const auto& w : c.cpp) s += " cpp[" + w + "]";
    if (c.text_marks) s += " deg_min_sec";
    if (c.dec_deg) s += " dec_deg";
    // 9600 is the default and is left out, so "speed: 9600;" compares equal to the defaults, while
    // auto is stored as 0 and shows as speed=0.
    if (c.speed != 9600) s += " speed=" + std::to_string(c.speed);
    s += " ozi=" + std::to_string(c.ozi_ssz) + "," + std::to_string(c.ozi_fsz) + "," + std::to_string(c.ozi_bcl) +
         "," + std::to_string(c.ozi_fcl) + "," + std::to_string(c.ozi_tlw);
    return s;
}

// The line describe() gives for empty input. Rows whose statement is refused expect it too, since
// a refused value leaves the setting as it was.
const char* const defaults = "port=com1 ozi=17,6,65535,0,2";

// A refused value does not count as given: "port: 0; port: 2;" warns once and ends with com2. An
// accepted one does, and the duplicate check comes before the value check: "port: 2; port: 9;"
// reports a duplicate, not an invalid value. The ozi numbers are clamped without a warning, so
// ozi_ssz turns 3 into 10 and 99 into 51.
TEST(Config, Statements) {
    struct Case {
        // A std::string because one row holds a null byte in the middle. That row passes its
        // length, 21, since a plain literal would be cut at the null byte.
        std::string text;
        const char* settings;
        const char* warnings;
    } cases[] = {
        {"", defaults, ""},
        {"port: 3;\n", "port=com3 ozi=17,6,65535,0,2", ""},
        {"port: \"/dev/ttyUSB0\";", "port=/dev/ttyUSB0 ozi=17,6,65535,0,2", ""},
        {"port: 5;\n", defaults, "velmor: invalid value of <port> command in /etc/velmor.cfg (ignored)\n"},
        {"port: 0;\nport: 2;", "port=com2 ozi=17,6,65535,0,2", "velmor: invalid value of <port> command in /etc/velmor.cfg (ignored)\n"},
        {"port: 2;\nport: 9;", "port=com2 ozi=17,6,65535,0,2", "velmor: duplicate <port> command in /etc/velmor.cfg (ignored)\n"},
        {"speed: 9600;\nstop: 1;\ndata: 8;\nparity: none;\nparity: even;\nparity: odd;\nstop: 2;", defaults, ""},
        {"speed: 115200;", "port=com1 speed=115200 ozi=17,6,65535,0,2", ""},
        {"speed: auto;", "port=com1 speed=0 ozi=17,6,65535,0,2", ""},
        {"speed: 57600;\nspeed: 38400;", "port=com1 speed=57600 ozi=17,6,65535,0,2",
         "velmor: duplicate <speed> command in /etc/velmor.cfg (ignored)\n"},
        // A rate the line cannot take is refused; a later good one is taken.
        {"speed: 4800;\nspeed: 19200;", "port=com1 speed=19200 ozi=17,6,65535,0,2",
         "velmor: invalid value of <speed> command in /etc/velmor.cfg (ignored)\n"},
        {"speed: 99999999999;", defaults, "velmor: invalid value of <speed> command in /etc/velmor.cfg (ignored)\n"},
        {"datum: \"CH1903\";\ngrid: \"SWISS\";", "port=com1 datum=CH1903 grid=SWISS ozi=17,6,65535,0,2", ""},
        {"datum: \"A\";\ndatum: \"B\";", "port=com1 datum=A ozi=17,6,65535,0,2",
         "velmor: duplicate <datum> command in /etc/velmor.cfg (ignored)\n"},
        {"grid: \"A\";\ngrid: \"B\";", "port=com1 grid=A ozi=17,6,65535,0,2",
         "velmor: duplicate <grid> command in /etc/velmor.cfg (ignored)\n"},
        {"zone: \"32T\";\ngrid: \"UTM\";", "port=com1 grid=UTM ozi=17,6,65535,0,2",
         "velmor: <zone> command before or without <grid> in /etc/velmor.cfg (ignored)\n"},
        {"grid: \"UTM\";\nzone: \"32T\";", "port=com1 grid=UTM zone=32T ozi=17,6,65535,0,2", ""},
        // A refused zone leaves its flag clear, so a later one is taken.
        {"zone: \"1\";\ngrid: \"UTM\";\nzone: \"2\";", "port=com1 grid=UTM zone=2 ozi=17,6,65535,0,2",
         "velmor: <zone> command before or without <grid> in /etc/velmor.cfg (ignored)\n"},
        {"grid: \"UTM\";\nzone: \"1\";\nzone: \"2\";", "port=com1 grid=UTM zone=1 ozi=17,6,65535,0,2",
         "velmor: duplicate <zone> command in /etc/velmor.cfg (ignored)\n"},
        {"cpp: \"cpp -P\n\t-traditional\";", "port=com1 cpp[cpp] cpp[-P] cpp[-traditional] ozi=17,6,65535,0,2", ""},
        {"cpp: \" \";", defaults, ""},
        {"cpp: \"a\";\ncpp: \"b\";", "port=com1 cpp[a] ozi=17,6,65535,0,2",
         "velmor: duplicate <cpp> command in /etc/velmor.cfg (ignored)\n"},
        {"deg_min_sec;\ndec_deg;", "port=com1 deg_min_sec dec_deg ozi=17,6,65535,0,2", ""},
        {"deg_min_sec;\ndeg_min_sec;", "port=com1 deg_min_sec ozi=17,6,65535,0,2",
         "velmor: duplicate <deg_min_sec> command in /etc/velmor.cfg (ignored)\n"},
        {"dec_deg;\ndec_deg;", "port=com1 dec_deg ozi=17,6,65535,0,2",
         "velmor: duplicate <dec_deg> command in /etc/velmor.cfg (ignored)\n"},
        // Clamping.
        {"ozi_ssz: 3;\nozi_fsz: 99;\nozi_bcl: 16777216;\nozi_fcl: 0;\nozi_tlw: 0;", "port=com1 ozi=10,72,16777215,0,1", ""},
        {"ozi_ssz: 99;\nozi_fsz: 5;\nozi_bcl: 0;\nozi_fcl: 99999999999;\nozi_tlw: 100;", "port=com1 ozi=51,5,0,16777215,99",
         ""},
        // Negative values clamp like the others, however long.
        {"ozi_ssz: -99999999999999999999;\nozi_fsz: -3;\nozi_bcl: -1;\nozi_tlw: -0;", "port=com1 ozi=10,5,0,0,1", ""},
        {"port: -1;", "port=com1 ozi=17,6,65535,0,2",
         "velmor: invalid value of <port> command in /etc/velmor.cfg (ignored)\n"},
        {"ozi_ssz: 20;\nozi_fsz: 8;\nozi_bcl: 255;\nozi_fcl: 16777215;\nozi_tlw: 5;", "port=com1 ozi=20,8,255,16777215,5", ""},
        {"ozi_ssz: 20;\nozi_ssz: 30;", "port=com1 ozi=20,6,65535,0,2",
         "velmor: duplicate <ozi_ssz> command in /etc/velmor.cfg (ignored)\n"},
        {"ozi_fsz: 7;\nozi_fsz: 8;", "port=com1 ozi=17,7,65535,0,2",
         "velmor: duplicate <ozi_fsz> command in /etc/velmor.cfg (ignored)\n"},
        {"ozi_bcl: 7;\nozi_bcl: 8;", "port=com1 ozi=17,6,7,0,2",
         "velmor: duplicate <ozi_bcl> command in /etc/velmor.cfg (ignored)\n"},
        {"ozi_fcl: 7;\nozi_fcl: 8;", "port=com1 ozi=17,6,65535,7,2",
         "velmor: duplicate <ozi_fcl> command in /etc/velmor.cfg (ignored)\n"},
        {"ozi_tlw: 7;\nozi_tlw: 8;", "port=com1 ozi=17,6,65535,0,7",
         "velmor: duplicate <ozi_Tlw> command in /etc/velmor.cfg (ignored)\n"},
        // Comments, empty statements, blanks.
        {"; a comment with datum: \"X\";\n;;\r\n  \t port: 4; ; trailing port: 1;\n", "port=com4 ozi=17,6,65535,0,2",
         ""},
        // A character that starts no token ends the input there.
        {"port: 2;\nDATUM: \"X\"; this would be an error\n", "port=com2 ozi=17,6,65535,0,2", ""},
        {"port: 2;\n# datum: \"X\";", "port=com2 ozi=17,6,65535,0,2", ""},
        {std::string("port: 2;\n\0datum: \"X\";", 21), "port=com2 ozi=17,6,65535,0,2", ""},
        // Quoted values keep spaces and line ends.
        {"datum: \"European 1950\";\ngrid: \"a\nb\";", "port=com1 datum=European 1950 grid=a\nb ozi=17,6,65535,0,2", ""},
    };
    for (const auto& c : cases) {
        Read r = read(c.text);
        // Warnings alone do not end the run, so each row here must finish with status 0.
        EXPECT_EQ(r.status, 0) << c.text;
        EXPECT_EQ(describe(r.cfg), c.settings) << c.text;
        EXPECT_EQ(r.err, c.warnings) << c.text;
    }
}

TEST(Config, ParseErrorsNameTheLine) {
    struct Case {
        const char* text;
        int line;
    } cases[] = {
        {"port: 2", 1},                       // missing ";" at the end of the file
        {"port: 2\n\n", 3},                   // ... counted after the last line end
        {"port: 2;\ndatum: \"X\"\ngrid: \"Y\";", 3},
        {"datum: CH1903;", 1},                // unquoted text: "C" ends the input
        {"ozi_ssz: \"10\";", 1},
        {"port: none;", 1},
        {"parity: 1;", 1},
        {"speed: \"fast\";", 1},
        {"zone:;", 1},
        {"deg_min_sec 1;", 1},
        {"12;", 1},
        {"ozi_ssz: - 5;", 1},
        {"none;", 1},
        {"datum: \"a\nb\nc\"\nport;", 2},        // line ends in quotes are not counted
        {"datum: \"never closed;\nport: 1;\n", 1},
    };
    for (const auto& c : cases) {
        Read r = read(c.text);
        EXPECT_EQ(r.status, 255) << c.text;
        // The whole text is compared, so a parse error must come without any warning and without a
        // "Fatal error" line.
        EXPECT_EQ(r.err, "velmor: parse error in line " + std::to_string(c.line) +
                             " while processing /etc/velmor.cfg\n")
            << c.text;
    }
}

TEST(Config, StatementsBeforeAnErrorTakeEffect) {
    Read r = read("datum: \"A\";\ndatum: \"B\";\nport: ;\n");
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.cfg.datum, "A");
    EXPECT_EQ(r.err,
              "velmor: duplicate <datum> command in /etc/velmor.cfg (ignored)\n"
              "velmor: parse error in line 3 while processing /etc/velmor.cfg\n");
}

TEST(Config, FindOnPath) {
    testsupport::TempDir a, b, here;
    b.write("velmor.cfg", "");
    // A missing directory and an empty entry between the two colons come first, so the search has
    // to get past both before it reaches a and b.
    std::string path = "/nonexistent::" + a.path() + ":" + b.path();
    // Just b holds the file at this point. The bare name is tried before the path, so this lookup
    // presumes that the working directory has no velmor.cfg.
    EXPECT_EQ(core::find_on_path("velmor.cfg", path.c_str()), b.file("velmor.cfg"));
    a.write("velmor.cfg", "");
    // Now both directories hold the file, and the earlier entry wins.
    EXPECT_EQ(core::find_on_path("velmor.cfg", path.c_str()), a.file("velmor.cfg"));
    EXPECT_EQ(core::find_on_path("velmor.cfg", nullptr), std::nullopt);
    EXPECT_EQ(core::find_on_path("other.cfg", path.c_str()), std::nullopt);
    // The bare name comes first.
    here.write("velmor.cfg", "");
    EXPECT_EQ(core::find_on_path(here.file("velmor.cfg"), path.c_str()), here.file("velmor.cfg"));
}

TEST(Config, UnreadableStreamIsFatal) {
    testsupport::TempDir d;
    // A directory stands in for the file: on Linux fopen opens it for reading, but the first read
    // fails. That reaches the read error inside read_config rather than a failed open.
    mkdir(d.file("velmor.cfg").c_str(), 0755);
    std::FILE* in = std::fopen(d.file("velmor.cfg").c_str(), "r");
    ASSERT_NE(in, nullptr);
    Capture err;
    core::Reporter rep(err.f);
    core::Config cfg;
    // EXPECT_THROW catches the exception, so the test goes on and closes the stream itself.
    EXPECT_THROW(core::read_config(rep, in, "velmor.cfg", cfg), core::FatalExit);
    std::fclose(in);
    EXPECT_EQ(err.text(), "velmor: Fatal error\nvelmor: cannot open velmor.cfg\n");
}

}  // namespace

namespace {

// ozi_time: the clock of OziExplorer and WP+ times, bare or quoted.
TEST(Config, OziTime) {
    using B = core::TimeBasis;
    // "local" gives the same basis as no statement at all. The duplicate row therefore puts utc
    // first, so that a kept first value can be told from the default.
    struct Case {
        const char* text;
        B basis;
        const char* err;
    } cases[] = {
        {"", B::standard, ""},
        {"ozi_time: utc;", B::utc, ""},
        {"ozi_time: \"utc\";", B::utc, ""},
        {"ozi_time: local;", B::standard, ""},
        {"ozi_time: \"gmt\";", B::standard, "velmor: invalid value of <ozi_time> command in /etc/velmor.cfg (ignored)\n"},
        {"ozi_time: utc;\nozi_time: local;", B::utc,
         "velmor: duplicate <ozi_time> command in /etc/velmor.cfg (ignored)\n"},
    };
    for (const Case& c : cases) {
        Read r = read(c.text);
        EXPECT_EQ(r.status, 0) << c.text;
        // describe() does not print ozi_time, so it is compared directly.
        EXPECT_EQ(r.cfg.ozi_time, c.basis) << c.text;
        EXPECT_EQ(r.err, c.err) << c.text;
    }
    // An unknown quoted word is refused with a warning, but a number does not fit the grammar and
    // ends the run.
    EXPECT_EQ(read("ozi_time: 1;").status, 255);
}

}  // namespace
