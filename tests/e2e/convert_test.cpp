// SPDX-License-Identifier: MIT
// Conversion mode through the binary: velmor -c IN [-f OUT] ...
#include <gtest/gtest.h>

#include <filesystem>

#include "process.hpp"

namespace {

using testsupport::run_velmor;
using testsupport::RunOptions;

// Everything but the second header line, which holds the time of the run.
std::string without_time(const std::string& text) {
    auto a = text.find('\n');
    auto b = text.find('\n', a + 1);
    if (a == std::string::npos || b == std::string::npos) return text;
    return text.substr(0, a + 1) + text.substr(b + 1);
}

struct Convert : ::testing::Test {
    testsupport::TempDir dir;
    RunOptions opts;
    std::string example = testsupport::source_dir() + "/examples/zermatt.txt";

    Convert() {
        opts.cwd = dir.path();  // no velmor.cfg unless a test writes one
        opts.env["PATH"] = "/usr/bin:/bin";
    }
};

TEST_F(Convert, ExampleFileConvertsToItself) {
    auto r = run_velmor({"-x", "-c", example}, opts);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out.substr(0, 24), ";velmor converted data\n;");
    EXPECT_EQ(without_time(r.out), without_time(testsupport::read_file(example)));

    // And through a file, in decimal degrees and back.
    r = run_velmor({"-m", "-c", example, "-f", dir.file("dd.txt")}, opts);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_NE(dir.read("dd.txt").find(" 46.024400\xF8    7.747400\xF8 1605.0 WGS84 ZERMATT"), std::string::npos);
    r = run_velmor({"-x", "-c", dir.file("dd.txt")}, opts);
    EXPECT_EQ(without_time(r.out), without_time(testsupport::read_file(example)));
}

// "-f -" is standard output in every format, as for other tools: no file
// called "-" (nor "-.wpt").
TEST_F(Convert, DashAsOutputIsStandardOutput) {
    dir.write("in.txt", "1deg 2deg 3 WGS84 A C;\n");
    for (const char* format : {"-x", "-o", "-y", "-e"}) {
        auto r = run_velmor({"-c", "in.txt", format, "-f", "-"}, opts);
        EXPECT_EQ(r.status, 0) << format << r.err;
        EXPECT_FALSE(r.out.empty()) << format;
        for (const char* made : {"-", "-.wpt", "-.rte"})
            EXPECT_FALSE(std::filesystem::exists(dir.file(made))) << format << " " << made;
    }
}

// Standard input as "-" or /dev/stdin, from a pipe: the whole input is
// read, in any format, and a stray word is no silent standard output.
TEST_F(Convert, StandardInputIsReadWhole) {
    std::string gpx = "<?xml version=\"1.0\"?><gpx version=\"1.1\" creator=\"t\" xmlns=\"http://www.topografix.com/GPX/1/1\">";
    for (int i = 0; i < 3000; ++i) gpx += "<wpt lat=\"1\" lon=\"" + std::to_string(i % 180) + "\"><name>P</name></wpt>";
    gpx += "</gpx>\n";
    for (const char* name : {"-", "/dev/stdin"}) {
        RunOptions o = opts;
        o.stdin_data = gpx;
        auto r = run_velmor({"-c", name, "-w", "--force", "-f", "out.txt"}, o);
        ASSERT_EQ(r.status, 0) << name << r.err;
        EXPECT_NE(dir.read("out.txt").find(";number of waypoints:   3000\n"), std::string::npos) << name;
        o.stdin_data = "1deg 2deg 0 WGS84 A C;\n";
        r = run_velmor({"-c", name, "-w", "-o", "--force", "-f", "ozi"}, o);
        ASSERT_EQ(r.status, 0) << name << r.err;
        EXPECT_NE(dir.read("ozi.wpt").find("1,A,   1.000000,   2.000000,"), std::string::npos) << name;
    }
    dir.write("in.txt", "1deg 2deg 0 WGS84 A C;\n");
    auto r = run_velmor({"-c", "in.txt", "out", "-e"}, opts);
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("unexpected word on the command line: 'out'"), std::string::npos) << r.err;
}

TEST_F(Convert, SelectionWritesPlainRecordsWithWarnings) {
    dir.write("in.txt", "1deg 2deg 3 WGS84 \"A B\" C [house S];\nBEGIN ROUTE 1\n\"A B\";\nEND ROUTE\n"
                        "BEGIN TRACK\n1deg 2deg 0 WGS84 [2];\nEND TRACK\n");
    auto r = run_velmor({"-c", "in.txt", "-w", "-x"}, opts);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "velmor: WARNING: invalid track mode\n");
    EXPECT_NE(r.out.find("  1deg  0min  0.00sec    2deg  0min  0.00sec 3.0 WGS84  \"A B\" C;\n"), std::string::npos)
        << r.out;
    EXPECT_EQ(r.out.find("ROUTE"), std::string::npos);

    // Without a selection: warnings (MSG_WARNING) are off, symbols and modes kept.
    r = run_velmor({"-c", "in.txt", "-x"}, opts);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_NE(r.out.find("\"A B\" C [house S];\n"), std::string::npos) << r.out;
}

TEST_F(Convert, BadInputEndsTheRun) {
    struct Case {
        const char* what;
        std::string text;
        std::string err;
    } cases[] = {
        {"syntax error after recognition", "1deg 2deg 0 WGS84 A C;\n1deg 2deg 0 WGS84 B\n",
         "velmor: parse error in line 3 while processing VELMOR file in.txt\n"},
        {"stray character between records", "1deg 2deg 0 WGS84 A C;\n%\n",
         "velmor: parse error in line 2 while processing VELMOR file in.txt\n"},
        {"missing input", "", "velmor: Fatal error\nvelmor: cannot open missing.txt: No such file or directory\n"},
        {"number beyond a double", "1deg 2deg 0 WGS84 A C;\n1deg 2.0e999deg 0 WGS84 B C;\n",
         "velmor: parse error in line 2 while processing VELMOR file in.txt\n"},
        {"track point time the native file cannot hold",
         "OziExplorer Track Point File Version 2.1\nWGS 84\nAltitude is in Feet\nReserved 3\n0,2,255,T,0,0,2,0\n1\n"
         "  46.5,   7.25,1,  100.0, 9000000.0, , \n",
         "velmor: Fatal error\nvelmor: time beyond the years 0001 to 9999\n"},
        // Once spun the grid conversion forever.
        {"WP+ datum of an unusable figure",
         "DATUM,X,X,0,335282,0,0,0\nWP,UTM,32T,A,5000000,500000,01/01/2000,00:00:00,\n",
         "velmor: invalid datum: semi-minor axis 6378137.05954152 m above the semi-major axis 6378137 m in line 1 "
         "while processing WP+ file in.txt\n"},
        {"not a known format", "\x01\x02garbage\n", "velmor: Fatal error\nvelmor: cannot identify data file format\n"},
        {"undefined reference", "BEGIN ROUTE 2 R\nNOWHERE;\nEND ROUTE\n",
         "velmor: Fatal error\nvelmor: no such waypoint: NOWHERE\n"},
    };
    for (const auto& c : cases) {
        bool missing = std::string(c.what) == "missing input";
        if (!missing) dir.write("in.txt", c.text);
        auto r = run_velmor({"-c", missing ? "missing.txt" : "in.txt"}, opts);
        EXPECT_EQ(r.status, 255) << c.what;
        EXPECT_EQ(r.err, c.err) << c.what;
        EXPECT_EQ(r.out, "") << c.what;
    }
}

// A database entry no conversion can use ends the run before any record is
// converted or written.
TEST_F(Convert, UnusableDatabaseEntryEndsTheRun) {
    testsupport::copy_source_databases(dir);
    dir.write("grid.cfg", testsupport::read_file(testsupport::source_dir() + "/data/grid.cfg") +
                              "\nGRID: WIDE\nNOZONES: W: 400 deg\n");
    dir.write("in.txt", "1deg 2deg 0 WGS84 A C;\n");
    auto r = run_velmor({"-c", "in.txt", "-g", "UTM", "-f", "out.txt"}, opts);
    EXPECT_EQ(r.status, 255);
    EXPECT_NE(r.err.find("velmor: invalid grid <WIDE>: W 400 deg outside (0, 360] deg in line "), std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find(" while processing grid.cfg\n"), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(dir.file("out.txt")));
}

// A line end inside brackets is part of the record: it goes to neither
// stream (on standard output it would come before the data, and an
// OziExplorer file that starts with an empty line is no longer one).
TEST_F(Convert, LineEndInsideBracketsGoesNowhere) {
    dir.write("in.txt", "1deg 2deg 0 WGS84 A C [house\n N];\n1deg 2deg 0 WGS84 B C ?;\n");
    auto r = run_velmor({"-c", "in.txt"}, opts);
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out, "");
    // The line inside the brackets is not counted.
    EXPECT_EQ(r.err, "velmor: parse error in line 2 while processing VELMOR file in.txt\n");

    dir.write("in.txt", "1deg 2deg 0 WGS84 A C [house\n N];\n");
    r = run_velmor({"-c", "in.txt", "-o"}, opts);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.rfind("OziExplorer Waypoint File Version 1.1\n", 0), 0u) << r.out;
    EXPECT_EQ(r.err, "");
    dir.write("out.wpt", r.out);
    r = run_velmor({"-c", "out.wpt", "-w", "-m"}, opts);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find(" A C;"), std::string::npos) << r.out;
}

TEST_F(Convert, OverwriteQuestionOnTheTerminal) {
    dir.write("out.txt", "old\n");
    RunOptions o = opts;
    o.with_terminal = true;
    o.tty_input_when = "(Y/N)";
    o.tty_input = "n";
    auto r = run_velmor({"-c", example, "-f", "out.txt"}, o);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(dir.read("out.txt"), "old\n");
    // The question and its line end go to the terminal, the key is not
    // echoed, and standard output carries the data alone.
    EXPECT_EQ(r.tty_output, "velmor: <out.txt> exists, overwrite?  (Y/N)\r\n");
    EXPECT_EQ(r.out.substr(0, 23), ";velmor converted data\n");
    EXPECT_EQ(r.tty_settings_after, r.tty_settings_before);

    o.tty_input = "y";
    r = run_velmor({"-c", example, "-f", "out.txt"}, o);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(dir.read("out.txt").substr(0, 23), ";velmor converted data\n");
}

// Cron, CI, a pipeline: nothing to ask on, so nothing waits for an answer
// and no question lands in the data. The file is kept, the data goes to
// standard output, and the status says the file was not written.
TEST_F(Convert, NoTerminalToAskKeepsTheFile) {
    dir.write("out.txt", "old\n");
    for (const char* fmt : {"", "-o", "-y"}) {
        std::vector<std::string> args = {"-c", example, "-f", "out.txt"};
        if (*fmt) args.push_back(fmt);
        std::string target = std::string(fmt) == "-o" ? "out.txt.wpt" : "out.txt";
        if (target != "out.txt") dir.write(target, "old\n");
        auto r = run_velmor(args, opts);
        EXPECT_EQ(r.status, 255) << fmt << r.err;
        EXPECT_EQ(r.err, "velmor: " + target + " exists, not overwritten (no terminal to ask)\n") << fmt;
        EXPECT_EQ(dir.read(target), "old\n") << fmt;
        EXPECT_EQ(r.out.find("(Y/N)"), std::string::npos) << fmt;
        EXPECT_NE(r.out, "") << fmt;
    }
}

// A script's way: --force (or "force: 1;" in velmor.cfg) replaces the file
// unasked, --no-clobber never does; the last of the two options counts.
TEST_F(Convert, ForceAndNoClobberAnswerForTheUser) {
    struct Case {
        std::vector<std::string> options;
        const char* config;
        bool replaced;
    } cases[] = {
        {{"--force"}, "", true},
        {{}, "force: 1;\n", true},
        {{"--no-clobber"}, "force: 1;\n", false},
        {{"--no-clobber", "--force"}, "", true},
        {{"--force", "--no-clobber"}, "", false},
    };
    for (const char* fmt : {"", "-o", "-y", "-e"}) {
        std::string target = std::string(fmt) == "-o" ? "out.txt.wpt" : "out.txt";
        for (const auto& c : cases) {
            std::string label = std::string(fmt) + " " + (c.options.empty() ? c.config : c.options.back());
            dir.write("velmor.cfg", c.config);
            dir.write(target, "old\n");
            // A second name of the old file: a replacement leaves it alone,
            // a rewrite in place would not.
            std::filesystem::remove(dir.file("old.link"));
            std::filesystem::create_hard_link(dir.file(target), dir.file("old.link"));
            std::vector<std::string> args = {"-c", example, "-f", "out.txt"};
            if (*fmt) args.push_back(fmt);
            args.insert(args.end(), c.options.begin(), c.options.end());
            RunOptions o = opts;
            o.with_terminal = true;  // a question would show here
            auto r = run_velmor(args, o);
            EXPECT_EQ(r.tty_output, "") << label;
            EXPECT_EQ(r.out, "") << label;
            EXPECT_EQ(dir.read("old.link"), "old\n") << label;
            if (c.replaced) {
                EXPECT_EQ(r.status, 0) << label << r.err;
                EXPECT_EQ(r.err, "") << label;
                EXPECT_NE(dir.read(target), "old\n") << label;
            } else {
                EXPECT_EQ(r.status, 255) << label;
                EXPECT_EQ(r.err, "velmor: " + target + " exists\n") << label;
                EXPECT_EQ(dir.read(target), "old\n") << label;
            }
        }
    }
    // A new file is written whatever the choice.
    auto r = run_velmor({"-c", example, "-f", "new.txt", "--no-clobber"}, opts);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(dir.read("new.txt").substr(0, 23), ";velmor converted data\n");

    dir.write("velmor.cfg", "force: 2;\n");
    r = run_velmor({"-c", example, "-f", "new.txt"}, opts);
    EXPECT_EQ(r.err, "velmor: invalid value of <force> command in velmor.cfg (ignored)\n"
                     "velmor: new.txt exists, not overwritten (no terminal to ask)\n");
}

// OziExplorer output is a set of files: with --no-clobber one that exists
// stops the run before any of the others is written, whichever comes last.
TEST_F(Convert, NoClobberLeavesNoPartialOziExplorerSet) {
    const std::vector<std::string> set = {"out.wpt", "out.rte", "out.plt"};
    for (const std::string& existing : set) {
        for (const std::string& f : set) std::filesystem::remove(dir.file(f));
        dir.write(existing, "old\n");
        auto r = run_velmor({"-c", example, "-o", "-f", "out", "--no-clobber"}, opts);
        EXPECT_EQ(r.status, 255) << existing;
        EXPECT_EQ(r.err, "velmor: " + existing + " exists\n") << existing;
        EXPECT_EQ(dir.read(existing), "old\n") << existing;
        for (const std::string& f : set)
            if (f != existing) EXPECT_FALSE(std::filesystem::exists(dir.file(f))) << f << " beside " << existing;
    }
    // With none of them there, all three are written.
    for (const std::string& f : set) std::filesystem::remove(dir.file(f));
    auto r = run_velmor({"-c", example, "-o", "-f", "out", "--no-clobber"}, opts);
    EXPECT_EQ(r.status, 0) << r.err;
    for (const std::string& f : set) EXPECT_TRUE(std::filesystem::exists(dir.file(f))) << f;
}

TEST_F(Convert, WriteErrorIsFatal) {
    RunOptions o = opts;
    o.with_terminal = true;
    o.tty_input = "y";
    auto r = run_velmor({"-c", example, "-f", "/dev/full"}, o);
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err, "velmor: Fatal error\nvelmor: cannot write to /dev/full\n");
}

TEST_F(Convert, StandardOutputThatCannotBeWrittenIsAnError) {
    auto r = testsupport::run_process(
        "/bin/sh", {"-c", "exec \"$0\" -c \"$1\" >/dev/full", testsupport::velmor_binary(), example}, opts);
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err, "velmor: Fatal error\nvelmor: cannot write to standard output\n");
}

TEST_F(Convert, PreprocessorFromTheConfiguration) {
    dir.write("in.txt", "#define HERE 1deg 2deg 0 WGS84\nHERE A C;\n");
    dir.write("velmor.cfg", "cpp: \"cpp -P\";\n");
    auto r = run_velmor({"-c", "in.txt", "-x"}, opts);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("  1deg  0min  0.00sec    2deg  0min  0.00sec 0.0 WGS84      A C;\n"), std::string::npos)
        << r.out;

    dir.write("velmor.cfg", "cpp: \"velmor-no-such-cpp\";\n");
    dir.write("in.txt", "1deg 2deg 0 WGS84 A C;\n");
    r = run_velmor({"-c", "in.txt"}, opts);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "velmor: error running CPP, resume with original file\n");
    EXPECT_NE(r.out.find(" A C;\n"), std::string::npos);
}

}  // namespace

namespace {

// A value the output format's reader would not give back ends the run
// before any file is written, naming the record: a grid altitude beyond the
// reader's integers; a year beyond four digits, which the OziExplorer
// waypoint file must not get before the track file refuses it.
TEST_F(Convert, WritersRefuseWhatTheirReaderCannotTakeBack) {
    struct Case {
        const char* what;
        std::string text;
        std::vector<std::string> args;
        const char* err;
    } cases[] = {
        {"altitude beyond a grid file's integers", "46deg 7deg 10000000000000000000.0 WGS84 HIGH C;\n",
         {"-g", "UTM", "-f", "out"},
         "velmor: Fatal error\nvelmor: <HIGH>: altitude 1e+19 m: VELMOR grid files cannot hold it\n"},
        {"a track point in the year 10000",
         "46deg 7deg 0 WGS84 W C;\nBEGIN TRACK T\n46deg 7deg 0 WGS84 00:00:00-9999/12/31 [1];\nEND TRACK\n",
         {"-i", "-o", "--shift=1d", "-f", "out"}, "velmor: Fatal error\nvelmor: time beyond the years 0001 to 9999\n"},
    };
    for (const Case& c : cases) {
        dir.write("in.txt", c.text);
        std::vector<std::string> args = {"-c", "in.txt"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        auto r = run_velmor(args, opts);
        EXPECT_EQ(r.status, 255) << c.what;
        EXPECT_EQ(r.err, c.err) << c.what;
        for (const char* f : {"out", "out.wpt", "out01.plt"})
            EXPECT_FALSE(std::filesystem::exists(dir.file(f))) << c.what << ": " << f;
    }
}

}  // namespace
