// SPDX-License-Identifier: MIT
// The exit statuses the man page lists, one row per way a run can end
// without a receiver, and the upload that is refused in part. The statuses
// of runs stopped by a signal are checked where the signals are sent
// (signal_test.cpp).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "process.hpp"
#include "simulators.hpp"

namespace {

using testsupport::RunOptions;
using testsupport::TempDir;

const std::string one_waypoint =
    ";velmor converted data\n;\n;\n;\n;\n\n 46\xF8 30'  0.00\"    7\xF8 15'  0.00\" 400.0 WGS84 W100 \"POINT\";\n";

TEST(ExitStatus, RunsWithoutAReceiver) {
    struct Case {
        const char* what;
        std::vector<std::string> args;
        const char* answer;  // typed at the overwrite question; none: no terminal, as under cron
        int status;
        const char* err_has;  // a part of standard error
        bool data_out;        // the data went to standard output
    } cases[] = {
        {"help", {"-h"}, nullptr, 0, "", false},
        {"conversion", {"-c", "in.txt"}, nullptr, 0, "", true},
        {"declined overwrite is no error", {"-c", "in.txt", "-f", "old.txt"}, "n", 0, "", true},
        {"unknown option", {"-q"}, nullptr, 255, "illegal option -- q", false},
        {"upload without -f", {"-u"}, nullptr, 255, "missing input file for upload", false},
        {"input missing", {"-c", "missing.txt"}, nullptr, 255, "cannot open missing.txt", false},
        {"input no reader knows", {"-c", "garbage.txt"}, nullptr, 255, "cannot identify data file format", false},
        {"bad configuration", {"-c", "in.txt"}, nullptr, 255, "parse error in line 1", false},
        {"output cannot be written", {"-c", "in.txt", "-f", "/dev/full"}, "y", 255, "cannot write to /dev/full",
         false},
        {"output cannot be created", {"-c", "in.txt", "-f", "nodir/out.txt"}, nullptr, 255,
         "cannot open nodir/out.txt", false},
        {"no terminal to ask", {"-c", "in.txt", "-f", "old.txt"}, nullptr, 255,
         "old.txt exists, not overwritten (no terminal to ask)", true},
        {"OziExplorer file cannot be created", {"-c", "in.txt", "-o", "-f", "nodir/x"}, nullptr, 255,
         "cannot open nodir/x.wpt", true},
    };
    for (const auto& c : cases) {
        TempDir dir;
        dir.write("in.txt", one_waypoint);
        dir.write("old.txt", "old\n");
        dir.write("garbage.txt", "\x01\x02 not a waypoint file\n");
        if (std::string(c.what) == "bad configuration") dir.write("velmor.cfg", "datum: WGS84;\n");
        RunOptions o;
        o.cwd = dir.path();
        o.env["PATH"] = dir.path() + "/bin";
        o.env["HOME"] = dir.path() + "/home";
        o.unset_env = {"XDG_CONFIG_HOME"};
        if (c.answer) {
            o.with_terminal = true;
            o.tty_input_when = "(Y/N)";
            o.tty_input = c.answer;
        }
        const std::vector<std::string>& args = c.args;
        auto r = testsupport::run_velmor(args, o);
        EXPECT_EQ(r.status, c.status) << c.what << ": " << r.err;
        EXPECT_NE(r.err.find(c.err_has), std::string::npos) << c.what << ": " << r.err;
        EXPECT_EQ(r.out.find("W100") != std::string::npos, c.data_out) << c.what << ": " << r.out;
        EXPECT_EQ(dir.read("old.txt"), "old\n") << c.what;
    }
}

// More waypoints than an upload can count: they are refused with the
// warning, the track still goes in, and the status says not all did.
TEST(ExitStatus, UploadRefusedInPart) {
    TempDir dir;
    testsupport::RxSim sim(dir, "transfer_d108.prof");
    std::string file = ";velmor converted data\n;\n;\n;\n;\n\n";
    char line[128];
    for (int i = 0; i < 32768; ++i) {
        std::snprintf(line, sizeof line, " 46\xF8 30'  0.00\"    7\xF8 15'  0.00\" 400.0 WGS84 W%05d \"\";\n", i);
        file += line;
    }
    file += "\nBEGIN TRACK \"T\"\n46.5deg 7.5deg 100 WGS84 12:00:00-2000/01/01 [1];\n"
            "46.6deg 7.6deg 0 WGS84 12:00:10-2000/01/01 [0];\nEND TRACK\n";
    dir.write("in.txt", file);
    auto r = testsupport::run_velmor_in(dir, {"-u", "-f", "in.txt"});
    EXPECT_EQ(r.status, 255) << r.err;
    EXPECT_EQ(r.err, "velmor: too many waypoints\n");
    std::string got = sim.received();
    EXPECT_EQ(got.find("\n35 "), std::string::npos) << "no waypoint was sent";
    EXPECT_NE(got.find("\n34 "), std::string::npos) << "the track points were: " << got;
}

}  // namespace
