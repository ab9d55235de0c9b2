// SPDX-License-Identifier: MIT
// Signals sent to a running velmor: a conversion of a million points, a
// download and an upload against the simulator. However it is stopped, the
// serial line and the terminal get their settings back, an existing output
// file stays as it was, no temporary file is left, and the process ends by
// the signal.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "process.hpp"
#include "simulators.hpp"

namespace {

using testsupport::Child;
using testsupport::has_open;
using testsupport::RunOptions;
using testsupport::RunResult;
using testsupport::RxSim;
using testsupport::TempDir;

struct Signal {
    int sig;
    bool typed;  // Ctrl-C typed on the terminal instead of kill()
    const char* what;
};
const Signal signals[] = {
    {SIGINT, true, "Ctrl-C"},
    {SIGTERM, false, "SIGTERM"},
    {SIGHUP, false, "SIGHUP"},
};

void deliver(const Signal& s, const Child& child) {
    if (s.typed) child.type("\x03");
    else kill(child.pid, s.sig);
}

std::vector<std::string> names_in(const TempDir& dir) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

bool has_temporary(const TempDir& dir, const std::string& target) {
    for (const auto& name : names_in(dir))
        if (name.rfind(target + ".velmor-", 0) == 0) return true;
    return false;
}

// The checks every stopped run must pass.
void expect_ended_by(const RunResult& r, const Signal& s) {
    EXPECT_FALSE(r.timed_out) << s.what;
    EXPECT_EQ(r.status, 128 + s.sig) << s.what << ": " << r.err;
    EXPECT_EQ(r.tty_settings_after, r.tty_settings_before) << s.what;
}

// ---- conversion ----

class SignalConversion : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        big_ = new TempDir;
        // One track of a million points, as the native writer lays them out.
        std::FILE* f = std::fopen(big_->file("big.txt").c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs(";velmor converted data\n;\n;\n;\n;\n\nBEGIN TRACK \"BIG\"\n\n", f);
        for (long i = 0; i < 1000000; ++i)
            std::fprintf(f, " 46\xF8 %2ld' %5.2f\"    7\xF8 30'  0.00\" 1600.0 WGS84 08:00:00-2024/07/14 [0];\n",
                         (i / 6000) % 60, (i % 6000) * 0.01);
        std::fputs("\nEND TRACK\n", f);
        std::fclose(f);
    }
    static void TearDownTestSuite() {
        delete big_;
        big_ = nullptr;
    }

    // velmor -c big.txt -f out.txt, over an existing out.txt, answered yes
    // on the terminal; `when` decides the moment of the signal.
    RunResult convert(const Signal& s, const std::function<bool(const Child&)>& when) {
        dir.write("out.txt", "old\n");
        RunOptions o;
        o.cwd = dir.path();
        o.with_terminal = true;
        o.tty_input_when = "(Y/N)";
        o.tty_input = "y";
        bool sent = false;
        o.watch = [&](const Child& child) {
            if (!sent && when(child)) {
                sent = true;
                deliver(s, child);
            }
        };
        auto r = testsupport::run_velmor({"-c", big_->file("big.txt"), "-f", "out.txt"}, o);
        EXPECT_TRUE(sent) << s.what;
        return r;
    }

    static TempDir* big_;
    TempDir dir;
};
TempDir* SignalConversion::big_ = nullptr;

// Ctrl-C alone: the writing starts only once the million points are read,
// which is slow in the sanitizer build, and the three signals take one path
// (the reading test below tells them apart).
TEST_F(SignalConversion, WhileWritingKeepsTheOldFile) {
    const Signal& s = signals[0];
    auto r = convert(s, [&](const Child&) { return has_temporary(dir, "out.txt"); });
    expect_ended_by(r, s);
    EXPECT_EQ(dir.read("out.txt"), "old\n");
    EXPECT_EQ(names_in(dir), std::vector<std::string>{"out.txt"});
    EXPECT_EQ(r.err, "");
}

TEST_F(SignalConversion, WhileReadingEndsBeforeAnyOutput) {
    for (const auto& s : signals) {
        auto r = convert(s, [&](const Child& c) { return has_open(c.pid, big_->file("big.txt")); });
        expect_ended_by(r, s);
        EXPECT_EQ(r.tty_output.find("(Y/N)"), std::string::npos) << s.what << ": the question was not reached";
        EXPECT_EQ(dir.read("out.txt"), "old\n") << s.what;
        EXPECT_EQ(names_in(dir), std::vector<std::string>{"out.txt"}) << s.what;
    }
}

// Each signal at the overwrite question of a small conversion: the
// terminal leaves no-echo mode, the old file and the folder stay as they
// were.
TEST(SignalQuestion, AtTheOverwriteQuestion) {
    for (const auto& s : signals) {
        TempDir dir;
        dir.write("in.txt", ";\n;\n;\n;\n;\n\n 46\xF8 30'  0.00\"    7\xF8 15'  0.00\" 400.0 WGS84 W100 \"P\";\n");
        dir.write("out.txt", "old\n");
        RunOptions o;
        o.cwd = dir.path();
        o.with_terminal = true;
        bool sent = false;
        o.watch = [&](const Child& child) {
            if (!sent && child.so_far.tty_output.find("(Y/N)") != std::string::npos) {
                sent = true;
                deliver(s, child);
            }
        };
        auto r = testsupport::run_velmor({"-c", "in.txt", "-f", "out.txt"}, o);
        EXPECT_TRUE(sent) << s.what;
        expect_ended_by(r, s);
        EXPECT_EQ(dir.read("out.txt"), "old\n") << s.what;
        EXPECT_EQ(names_in(dir), (std::vector<std::string>{"in.txt", "out.txt"})) << s.what;
        EXPECT_EQ(r.out, "") << s.what;
    }
}

// ---- receiver ----

// Settings of the simulator's line that velmor would not choose itself, so
// that a line left as velmor set it shows.
void mark_line(const RxSim& sim) {
    auto r = testsupport::run_process("/usr/bin/stty", {"-F", sim.device(), "raw", "-echo", "4800", "min", "3"});
    ASSERT_EQ(r.status, 0) << r.err;
}

bool logged(const RxSim& sim, const std::string& event) { return sim.events().find(event) != std::string::npos; }

// velmor in `dir` with a terminal, stopped by `s` once `when` holds; the
// line's settings before and after come back in `line_before`/`line_after`.
RunResult run_stopped(const TempDir& dir, const RxSim& sim, const std::vector<std::string>& args, const Signal& s,
                      const std::function<bool()>& when, std::string& line_before, std::string& line_after) {
    mark_line(sim);
    line_before = testsupport::stty_settings(sim.device());
    RunOptions o;
    o.with_terminal = true;
    bool sent = false;
    o.watch = [&](const Child& child) {
        if (!sent && when()) {
            sent = true;
            deliver(s, child);
        }
    };
    auto r = testsupport::run_velmor_in(dir, args, o);
    EXPECT_TRUE(sent) << s.what;
    line_after = testsupport::stty_settings(sim.device());
    return r;
}

// The receiver falls silent in the middle of the waypoints; velmor waits for
// the next packet and is stopped there. It must end at once, without the
// time-out's error, the line as it was and the old file untouched.
TEST(SignalReceiver, DuringADownload) {
    for (const auto& s : signals) {
        TempDir dir;
        dir.write("out.txt", "old\n");
        RxSim sim(dir, "transfer_d108.prof", {"--pace", "--stop-after", "4"});
        std::string before, after;
        auto r = run_stopped(dir, sim, {"-w", "-f", "out.txt"}, s, [&] { return logged(sim, "stopped after"); },
                             before, after);
        expect_ended_by(r, s);
        EXPECT_EQ(after, before) << s.what;
        EXPECT_EQ(r.err, "") << s.what;
        EXPECT_EQ(dir.read("out.txt"), "old\n") << s.what;
        EXPECT_FALSE(has_temporary(dir, "out.txt")) << s.what;
    }
}

// A signal ignored when velmor started (nohup) stays ignored: the SIGHUP
// sent first does nothing, the SIGTERM after it ends the run.
TEST(SignalReceiver, IgnoredAtStartStaysIgnored) {
    TempDir dir;
    RxSim sim(dir, "transfer_d108.prof", {"--stop-after", "4"});
    RunOptions o;
    o.cwd = dir.path();
    o.env["PATH"] = dir.path() + "/bin";
    bool sent = false;
    o.watch = [&](const Child& child) {
        if (sent || !logged(sim, "stopped after")) return;
        sent = true;
        kill(child.pid, SIGHUP);  // discarded when it is sent: ignored signals are not kept
        kill(child.pid, SIGTERM);
    };
    auto r = testsupport::run_process("/bin/sh", {"-c", "trap '' HUP; exec \"$0\" -w", testsupport::velmor_binary()},
                                      o);
    EXPECT_TRUE(sent);
    EXPECT_EQ(r.status, 128 + SIGTERM) << r.err;
}

// Standard output piped into a reader that has gone (`velmor | head`): the
// run ends quietly by SIGPIPE, as other programs in a pipeline do, but only
// after the cleanup: here the line's settings come back.
TEST(SignalPipe, ReaderGoneEndsTheRunCleanly) {
    TempDir dir;
    RxSim sim(dir, "transfer_d108.prof");
    mark_line(sim);
    std::string before = testsupport::stty_settings(sim.device());
    RunOptions o;
    o.stdout_reader_gone = true;
    auto r = testsupport::run_velmor_in(dir, {"-w"}, o);
    EXPECT_EQ(r.status, 128 + SIGPIPE) << r.err;
    // The data went to standard output: the identity lines went with the
    // messages.
    EXPECT_EQ(r.err, "Device ID:     Velmor test unit D108\nDevice Time:   14:30:05-2026/12/22\n\n");
    EXPECT_EQ(testsupport::stty_settings(sim.device()), before);

    dir.write("in.txt", ";\n;\n;\n;\n;\n\n 46\xF8 30'  0.00\"    7\xF8 15'  0.00\" 400.0 WGS84 W100 \"POINT\";\n");
    r = testsupport::run_velmor_in(dir, {"-c", "in.txt"}, o);
    EXPECT_EQ(r.status, 128 + SIGPIPE) << r.err;
    EXPECT_EQ(r.err, "");
}

// The receiver keeps back its ACK for the third packet; velmor waits for it
// and is stopped there: the one packet that still goes is the abort command,
// so that the unit does not wait for the rest of the transfer; not even the
// resend that the missing ACK would bring after the time-out.
TEST(SignalReceiver, DuringAnUpload) {
    std::string file = ";velmor converted data\n;\n;\n;\n;\n\n";
    for (int i = 0; i < 20; ++i)
        file += " 46\xF8 30'  " + std::to_string(10 + i) + ".00\"    7\xF8 15'  0.00\" 400.0 WGS84 W" +
                std::to_string(100 + i) + " \"POINT\";\n";
    for (const auto& s : signals) {
        TempDir dir;
        dir.write("in.txt", file);
        RxSim sim(dir, "transfer_d108.prof", {"--pace", "--drop-ack", "3"});
        std::string before, after;
        auto r = run_stopped(dir, sim, {"-u", "-w", "-f", "in.txt"}, s,
                             [&] { return logged(sim, "number 3\n"); }, before, after);
        expect_ended_by(r, s);
        EXPECT_EQ(after, before) << s.what;
        EXPECT_EQ(r.err, "") << s.what;
        sim.wait_for_close();
        EXPECT_TRUE(logged(sim, "received packet 10 (2 bytes), number 4\n")) << s.what << ": " << sim.events();
        EXPECT_EQ(sim.received().substr(sim.received().rfind("\n", sim.received().size() - 2) + 1), "10 0000\n")
            << s.what;
        EXPECT_FALSE(logged(sim, "number 5\n")) << s.what << ": " << sim.events();
    }
}

}  // namespace
