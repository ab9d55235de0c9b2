// SPDX-License-Identifier: MIT
// Waits that nobody may end: a FIFO in place of the input, of velmor.cfg,
// a database or the transfer log, a standard input that never ends, a long
// USB download. Whatever velmor waits for, each signal that ends a run ends
// it within 2 s (a bound for a hang, not a speed measure), by that signal.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "process.hpp"
#include "simulators.hpp"

namespace {

using testsupport::Child;
using testsupport::has_open;
using testsupport::RunOptions;
using testsupport::RunResult;
using testsupport::TempDir;
using Clock = std::chrono::steady_clock;

const int ending_signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM};

// Runs `program args` in `dir`, sends `sig` once `ready` holds (and the run
// has had `settle_ms` more to reach its wait), and returns the result with
// the time from the signal to the end.
RunResult stopped(const std::string& program, const std::vector<std::string>& args, RunOptions o, int sig,
                  const std::function<bool(const Child&)>& ready, double& seconds, int settle_ms = 200) {
    Clock::time_point ready_at{}, sent_at{};
    bool sent = false;
    o.timeout_ms = 20000;
    o.watch = [&](const Child& child) {
        if (sent) return;
        if (ready_at == Clock::time_point{}) {
            if (ready(child)) ready_at = Clock::now();
            return;
        }
        if (Clock::now() - ready_at < std::chrono::milliseconds(settle_ms)) return;
        sent = true;
        sent_at = Clock::now();
        kill(child.pid, sig);
    };
    RunResult r = testsupport::run_process(program, args, o);
    EXPECT_TRUE(sent) << strsignal(sig);
    seconds = std::chrono::duration<double>(Clock::now() - sent_at).count();
    return r;
}

void expect_ended_by(const RunResult& r, int sig, double seconds, const std::string& what) {
    EXPECT_FALSE(r.timed_out) << what << " " << strsignal(sig);
    EXPECT_EQ(r.status, 128 + sig) << what << " " << strsignal(sig) << ": " << r.err;
    EXPECT_LT(seconds, 2.0) << what << " " << strsignal(sig);
}

// An input that is a FIFO nobody writes to, named or as standard input:
// velmor waits for its bytes, and every signal ends the wait.
TEST(NoHang, InputThatNeverComesEndsAtEachSignal) {
    for (bool as_stdin : {false, true}) {
        for (int sig : ending_signals) {
            TempDir dir;
            std::string fifo = dir.file("in.txt");
            ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
            // A writer that never writes keeps the FIFO from ending.
            int writer = open(fifo.c_str(), O_RDWR | O_CLOEXEC);
            ASSERT_GE(writer, 0);
            RunOptions o;
            o.cwd = dir.path();
            double seconds = 0;
            RunResult r;
            auto ready = [&](const Child& c) { return has_open(c.pid, fifo); };
            if (as_stdin)
                r = stopped("/bin/sh", {"-c", "exec \"$0\" -c /dev/stdin < in.txt", testsupport::velmor_binary()},
                            o, sig, ready, seconds);
            else
                r = stopped(testsupport::velmor_binary(), {"-c", "in.txt", "-f", "out.txt"}, o, sig, ready, seconds);
            close(writer);
            expect_ended_by(r, sig, seconds, as_stdin ? "standard input" : "named FIFO");
            EXPECT_FALSE(std::filesystem::exists(dir.file("out.txt")));
        }
    }
}

// An output FIFO that nobody reads: the open waits for a reader, and each
// signal ends that wait.
TEST(NoHang, OutputFifoWithoutReaderEndsAtEachSignal) {
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        TempDir dir;
        dir.write("in.txt", "1deg 2deg 3 WGS84 A C;\n");
        ASSERT_EQ(mkfifo(dir.file("out.txt").c_str(), 0600), 0);
        RunOptions o;
        o.cwd = dir.path();
        double seconds = 0;
        Clock::time_point start = Clock::now();
        auto ready = [&](const Child&) { return Clock::now() - start > std::chrono::milliseconds(300); };
        RunResult r =
            stopped(testsupport::velmor_binary(), {"-c", "in.txt", "--force", "-f", "out.txt"}, o, sig, ready, seconds);
        expect_ended_by(r, sig, seconds, "output FIFO");
    }
}

// What comes through a FIFO or a pipe is read like a file.
TEST(NoHang, InputThroughAPipeIsReadWhole) {
    TempDir dir;
    RunOptions o;
    o.cwd = dir.path();
    o.stdin_data = "1deg 2deg 3 WGS84 A C;\n";
    RunResult r = testsupport::run_velmor({"-c", "/dev/stdin"}, o);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("WGS84      A C;"), std::string::npos) << r.out;
}

// A FIFO called velmor.cfg, like a database or the transfer log in the
// working directory is refused at once, naming it: reading it would wait
// for ever, and passing it over would hide why the file is not used.
TEST(NoHang, FifosInPlaceOfTheFilesVelmorReads) {
    const struct {
        const char* name;
        std::vector<std::string> args;
        const char* err;
    } cases[] = {
        {"velmor.cfg", {"-c", "in.txt"}, "velmor: Fatal error\nvelmor: cannot open velmor.cfg: not a regular file\n"},
        {"datum.cfg", {"-c", "in.txt", "-d", "European 1950"},
         "velmor: fatal error\nvelmor: cannot open <datum.cfg>: not a regular file\n"},
        {"ell.cfg", {"-c", "in.txt", "-d", "European 1950"},
         "velmor: fatal error\nvelmor: cannot open <ell.cfg>: not a regular file\n"},
        {"grid.cfg", {"-c", "in.txt", "-g", "UTM"},
         "velmor: fatal error\nvelmor: cannot open <grid.cfg>: not a regular file\n"},
        {"logfile.txt", {"-l", "--port", "/dev/null", "-w"},
         "velmor: Fatal error\nvelmor: cannot open logfile.txt: not a regular file\n"},
    };
    for (const auto& c : cases) {
        TempDir dir;
        ASSERT_EQ(mkfifo(dir.file(c.name).c_str(), 0600), 0) << c.name;
        dir.write("in.txt", "46deg 7deg 3 WGS84 A C;\n");
        RunOptions o;
        o.cwd = dir.path();
        o.timeout_ms = 10000;
        o.env["PATH"] = "/usr/bin:/bin";
        RunResult r = testsupport::run_velmor(c.args, o);
        EXPECT_FALSE(r.timed_out) << c.name;
        EXPECT_EQ(r.status, 255) << c.name;
        EXPECT_EQ(r.err, c.err) << c.name;
        EXPECT_EQ(r.out, "") << c.name;
    }
}

// A long USB download: the packets never stop coming, and each signal still
// ends the run within 2 s, the output file untouched.
TEST(NoHang, UsbDownloadEndsAtEachSignal) {
    std::string profile =
        "link L001\non product_request\n  product 999 100 \"Velmor long track\"\n"
        "  protocols P000 L001 A010 A100 D108 A301 D310 D301 A600 D600 A700 D700\n"
        "on command 6\n  packet 27 61ea\n  packet 99 01ff54494d4500\n";
    for (int i = 0; i < 60000; ++i) profile += "  packet 34 0000b62000007f0480a790410000fa435159046900\n";
    profile += "  packet 12 0600\n";
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        TempDir dir;
        dir.write("long.prof", profile);
        testsupport::UsbSim sim(dir, dir.file("long.prof"));
        dir.write("velmor.cfg", "port: \"usb:\";\n");
        dir.write("out.txt", "kept\n");
        RunOptions o;
        o.env = sim.env();
        o.cwd = dir.path();
        double seconds = 0;
        Clock::time_point start = Clock::now();
        // Well into the transfer: identification takes a fraction of this.
        auto ready = [&](const Child&) { return Clock::now() - start > std::chrono::milliseconds(1500); };
        RunResult r = stopped(testsupport::velmor_binary(), {"-t", "-f", "out.txt"}, o, sig, ready, seconds, 0);
        expect_ended_by(r, sig, seconds, "USB download");
        EXPECT_EQ(dir.read("out.txt"), "kept\n");
    }
}

}  // namespace
