// SPDX-License-Identifier: MIT
// velmor against the receiver simulator through the real serial code:
// identification, clock and position, power-down, the transfer log, and
// the fault paths of the line.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <grp.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <regex>

#include "simulators.hpp"

namespace {

using testsupport::run_velmor_in;
using testsupport::RunOptions;
using testsupport::RxSim;
using testsupport::TempDir;
using testsupport::legend_out;
using Clock = std::chrono::steady_clock;

// The time-outs of a run: the transfer log notes each as "<- EOF".
int count_eofs(const std::string& log) {
    int n = 0;
    for (std::size_t at = log.find("<- EOF"); at != std::string::npos; at = log.find("<- EOF", at + 1)) ++n;
    return n;
}

// A unit without a protocol array is no line fault: velmor says what it
// assumed for it, from the product table.
const std::string gps12_assumed =
    "velmor: no protocol array from product 77, software 3.55: assumed L001 A010 A100 D103 A200 D201 D103 A300 D300 "
    "A500 D501 A600 D600 A700 D700 (product table)\n";
const std::string gps150_assumed =
    "velmor: no protocol array from product 20, software 2.10: assumed L002 A011 A100 D150 A200 D201 D150 A400 D450 "
    "A500 D550 A600 D600 A700 D700 (product table)\n";

TEST(Receiver, LegacyUnitWithoutArrayFallsBackAfterOneSecond) {
    TempDir dir;
    RxSim sim(dir, "gps12_legacy.prof");
    auto t0 = Clock::now();
    auto r = run_velmor_in(dir, {"-l", "-m"});
    auto took = Clock::now() - t0;
    EXPECT_GE(took, std::chrono::seconds(1));
    EXPECT_EQ(count_eofs(dir.read("logfile.txt")), 1) << "one time-out, for the protocol array";
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, gps12_assumed);
    EXPECT_EQ(r.out,
              "Device ID:     GPS 12XL Software Version 3.55\n"
              "Device Time:   09:15:30-2001/07/04\n\n"
              "Current Position (WGS84):\n"
              "Latitude    46.000000\xF8\n"
              "Longitude   -0.500000\xF8\n");
    // The log: the request, the answers, the time-out where the array would
    // be, then the fallback array 17 as decoded.
    std::string log = dir.read("logfile.txt");
    EXPECT_EQ(log.substr(0, 56), "-> 0x10\n-> 0xfe\n-> 0x01\n-> 0x00\n-> 0x01\n-> 0x10\n-> 0x03\n");
    EXPECT_NE(log.find("<- 0x47 G\n<- 0x50 P\n<- 0x53 S\n<- 0x20\n<- 0x31 1\n"), std::string::npos);
    EXPECT_NE(log.find("<- EOF\n\nProtocol information:\nP000\nL001\nA010\nA100 D103\nA200 D201 D103\n"
                       "A300 D300\nA500 D501\nA600 D600\nA700 D700\nProtocol decoder terminated normally\n\n"
                       "-> 0x10\n-> 0x0a\n"),
              std::string::npos)
        << log;
}

TEST(Receiver, PositionInOtherDatumsAndGrids) {
    const std::string head = legend_out.substr(0, legend_out.find("Current"));
    struct Case {
        std::vector<std::string> args;
        std::string position;  // a prefix of the display: the library owns the digits
    } cases[] = {
        {{"-d", "wgs84"}, legend_out.substr(head.size())},
        // 0.75 degrees west of the central meridian of zone 32: about 56 km.
        {{"-g", "UTM"}, "Current Position (WGS84) in UTM:\nN:             +5261.0"},
        {{"-g", "UTM", "-m"}, "Current Position (WGS84) in UTM:\nN:             +5261.0"},
        {{"-d", "CH1903", "-m"}, "Current Position (CH1903):\nLatitude    47.50"},
    };
    TempDir dir;
    RxSim sim(dir, "etrex_legend.prof");
    for (const auto& c : cases) {
        auto r = run_velmor_in(dir, c.args);
        EXPECT_EQ(r.status, 0) << c.args[1];
        EXPECT_EQ(r.out.substr(0, head.size()), head);
        EXPECT_EQ(r.out.substr(head.size(), c.position.size()), c.position) << r.out;
    }
    auto utm = run_velmor_in(dir, {"-g", "UTM"});
    EXPECT_NE(utm.out.find("\nE:       32T    +443.5"), std::string::npos) << utm.out;

    // A national grid brings its datum to the position and to a download.
    auto swiss = run_velmor_in(dir, {"-g", "lv03"});
    EXPECT_EQ(swiss.status, 0) << swiss.err;
    EXPECT_EQ(swiss.out.substr(head.size(), 34), "Current Position (CH1903) in LV03:") << swiss.out;
    EXPECT_EQ(swiss.err, "velmor: LV03 coordinates are defined on CH1903: using CH1903 (-d chooses another datum)\n");
}

TEST(Receiver, DownloadOntoANationalGridUsesItsDatum) {
    TempDir dir;
    // One D108 waypoint, HOME at 47 30 N 8 15 E.
    dir.write("unit.prof",
              "link L001\n"
              "on product_request\n"
              "  product 999 100 \"Velmor test unit D108\"\n"
              "  protocols P000 L001 A010 A100 D108 A600 D600 A700 D700\n"
              "on command 5\n"
              "  time 2026-12-22 14:30:05\n"
              "on command 7\n"
              "  packet 27 0100\n"
              "  packet 35 000900600a00ffffffffffffffffffffffff000000000000801cc721c0dddd050000ce4351590469000000002020"
              "2020484f4d4500535441525420504f494e540000000000\n"
              "  packet 12 0700\n");
    RxSim sim(dir, dir.file("unit.prof"));
    auto r = run_velmor_in(dir, {"-w", "-g", "LV03", "-i"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find(" CH1903 LV03 "), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find(" WGS84 "), std::string::npos) << r.out;
}

TEST(Receiver, L002UnitShowsNoPosition) {
    TempDir dir;
    RxSim sim(dir, "l002_unit.prof");
    auto r = run_velmor_in(dir, {});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out,
              "Device ID:     GPS 150 Software Version 2.10\n"
              "Device Time:   00:00:00-2026/01/01\n\n"
              "Current Position: not available\n");
    EXPECT_EQ(r.err, gps150_assumed);
    // Time is A011 command 20 in an L002 command packet (11).
    EXPECT_NE(sim.received().find("11 1400\n"), std::string::npos);
}

TEST(Receiver, PowerDown) {
    const std::string question = "velmor: Power down GARMIN. Are you sure?  (Y/N)\r\n";
    struct Case {
        const char* what;
        std::vector<std::string> args;
        const char* key;  // nullptr: no terminal at all
        bool asked, off;
        const char* err;
    } cases[] = {
        {"yes", {"-p"}, "y", true, true, ""},
        {"no", {"-p"}, "n", true, false, ""},
        {"other keys, then yes", {"-p"}, "xqY", true, true, ""},
        {"at once", {"-P"}, "", false, true, ""},
        {"no terminal to ask", {"-p"}, nullptr, false, false,
         "velmor: receiver not switched off (no terminal to ask)\n"},
        {"at once needs no terminal", {"-P"}, nullptr, false, true, ""},
    };
    for (const auto& c : cases) {
        TempDir dir;
        RxSim sim(dir, "etrex_legend.prof");
        RunOptions o;
        o.with_terminal = c.key != nullptr;
        o.tty_input = c.key ? c.key : "";
        o.tty_input_when = "(Y/N)";
        auto r = run_velmor_in(dir, c.args, o);
        EXPECT_EQ(r.status, 0) << c.what;
        EXPECT_EQ(r.out, legend_out) << c.what;
        EXPECT_EQ(r.tty_output, c.asked ? question : "") << c.what;
        EXPECT_EQ(r.err, c.err) << c.what;
        std::string got = sim.received();
        bool off = got.size() >= 8 && got.substr(got.size() - 8) == "10 0800\n";
        EXPECT_EQ(off, c.off) << c.what << ": " << got;
    }
}

// What a port that cannot be opened says: the reason and what to do.
TEST(ReceiverMessages, PortThatCannotBeOpenedSaysWhy) {
    TempDir dir;
    RxSim sim(dir, "etrex_legend.prof");
    dir.write("plain", "not a terminal\n");
    // Another program holds the simulator's line.
    int holder = open(sim.device().c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(flock(holder, LOCK_EX | LOCK_NB), 0);
    struct Case {
        std::string port;
        std::string reason;
    } cases[] = {
        {dir.file("no-such-device"), "no such device; is the receiver's cable plugged in, and is the port name right?"},
        {dir.file("plain"), "not a serial port"},
        {sim.device(), "in use by another program; close it and try again"},
    };
    for (const Case& c : cases) {
        auto r = run_velmor_in(dir, {"--port", c.port});
        EXPECT_EQ(r.status, 255) << c.port;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "velmor: Fatal error\nvelmor: cannot open " + c.port + ": " + c.reason + "\n");
    }
    close(holder);
}

// Permission denied, for real: velmor as an unprivileged user (nobody,
// without supplementary groups) against a terminal device owned by root.
// The advice names a group only where the group may use the device.
TEST(ReceiverMessages, PermissionDeniedSaysWhoMayUseThePort) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to hand the device to another owner and to drop to nobody";
    if (access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "no setpriv to run velmor as nobody";
    const std::vector<std::string> as_nobody = {"--reuid=65534", "--regid=65534", "--clear-groups"};
    RunOptions o;
    o.cwd = "/";  // nobody may enter no test directory
    o.env["HOME"] = "/nonexistent";
    o.env["PATH"] = "/usr/bin:/bin";
    auto as = [&](const std::vector<std::string>& args) {
        std::vector<std::string> argv = as_nobody;
        argv.push_back(testsupport::velmor_binary());
        argv.insert(argv.end(), args.begin(), args.end());
        return testsupport::run_process("/usr/bin/setpriv", argv, o);
    };
    if (as({"--version"}).status != 0) GTEST_SKIP() << "nobody cannot run this build's velmor (its directory is closed)";

    int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    const std::string device = ptsname(master);
    const group* dialout = getgrnam("dialout");
    struct Case {
        gid_t group;
        mode_t mode;
        std::string reason;
    } cases[] = {
        {0, 0600,
         "permission denied (owner root, group root, mode 0600); only root may use it; a udev rule that gives the "
         "device to a group you are in (GROUP=\"dialout\", MODE=\"0660\") or the administrator can let you in"},
        {dialout ? dialout->gr_gid : 0, 0660,
         "permission denied (owner root, group dialout, mode 0660); add your user to the dialout group (sudo "
         "usermod -aG dialout $USER), then log in again"},
    };
    for (const Case& c : cases) {
        if (c.mode == 0660 && !dialout) continue;  // no such group here: nothing to advise
        ASSERT_EQ(chown(device.c_str(), 0, c.group), 0);
        ASSERT_EQ(chmod(device.c_str(), c.mode), 0);
        auto r = as({"--port", device});
        EXPECT_EQ(r.status, 255) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "velmor: Fatal error\nvelmor: cannot open " + device + ": " + c.reason + "\n");
    }
    close(master);
}

TEST(ReceiverFaults, BadChecksumIsRejectedAtOnceAndTheResendArrives) {
    TempDir dir;
    RxSim sim(dir, "etrex_legend.prof", {"--corrupt", "1,4"});
    auto r = run_velmor_in(dir, {"-l"});
    EXPECT_EQ(dir.read("logfile.txt").find("<- EOF"), std::string::npos) << "no wait for a quiet line";
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, legend_out);
    EXPECT_EQ(r.err, "");
    // Each NAK names the packet it refuses.
    EXPECT_EQ(sim.received(), "254 00\n21 ff00\n6 ff00\n6 fd00\n10 0500\n21 0e00\n6 0e00\n10 0200\n6 1100\n");
}

TEST(ReceiverFaults, LostFramingIsRejectedAtOnce) {
    // The product data loses its closing DLE ETX: rejected as soon as the
    // wrong bytes are in, not after a quiet line.
    TempDir dir;
    RxSim sim(dir, "etrex_legend.prof", {"--garble", "1"});
    auto r = run_velmor_in(dir, {"-l"});
    EXPECT_EQ(dir.read("logfile.txt").find("<- EOF"), std::string::npos) << "no wait for a quiet line";
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, legend_out);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(sim.received().substr(0, 22), "254 00\n21 ff00\n6 ff00\n");
}

TEST(ReceiverFaults, FiveRejectionsEndTheRun) {
    TempDir dir;
    RxSim sim(dir, "etrex_legend.prof", {"--nak", "1-5"});
    auto r = run_velmor_in(dir, {});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "velmor: Fatal error\nvelmor: record not acknowledged\n");
    EXPECT_EQ(sim.received(), "254 00\n254 00\n254 00\n254 00\n254 00\n");
}

TEST(ReceiverFaults, AcknowledgementForTheWrongPacket) {
    TempDir dir;
    RxSim sim(dir, "etrex_legend.prof", {"--wrong-ack", "2"});
    auto r = run_velmor_in(dir, {});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, legend_out);
    EXPECT_EQ(r.err, "velmor: ACK for wrong packet received\n");
}

TEST(ReceiverFaults, SilentReceiverCannotBeIdentifiedAndCostsNoCpu) {
    TempDir dir;
    RxSim sim(dir, "etrex_legend.prof", {"--silent"});
    rusage before, after;
    getrusage(RUSAGE_CHILDREN, &before);
    auto t0 = Clock::now();
    auto r = run_velmor_in(dir, {"-l"});
    auto took = Clock::now() - t0;
    getrusage(RUSAGE_CHILDREN, &after);
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out, "");
    // The request goes four times, a second apart; then the message says
    // what to look at, on a line of its own.
    EXPECT_EQ(r.err, "velmor: no answer from " + sim.device() +
                         ": is the receiver on and set to the Garmin interface?\n");
    EXPECT_GE(took, std::chrono::seconds(4));
    EXPECT_EQ(count_eofs(dir.read("logfile.txt")), 4) << "four requests, each waited out once";
    auto us = [](const timeval& t) { return t.tv_sec * 1000000L + t.tv_usec; };
    long cpu = us(after.ru_utime) - us(before.ru_utime) + us(after.ru_stime) - us(before.ru_stime);
    std::printf("CPU time of a run through four 1 s waits: %ld us\n", cpu);
    EXPECT_LT(cpu, 200000);  // 50 ms without sanitizers; they add start-up cost
    std::string log = dir.read("logfile.txt");
    EXPECT_EQ(log.substr(log.size() - 15), "-> 0x03\n<- EOF\n");
}

TEST(Simulator, BadProfilesAreRefusedWithTheirLine) {
    struct Case {
        const char* profile;
        const char* message;
    } cases[] = {
        {"on product_request\n  packet 255 01 0g\n", "line 2: bad hex data"},
        {"on product_request\n  packet 255 010\n", "line 2: bad hex data"},
        {"packet 35 00\n", "line 1: packet outside an 'on' section"},
        {"link L003\n", "line 1: link L001 or L002"},
        {"on command 5\n  time 2026-12-22\n", "line 2: time YYYY-MM-DD HH:MM:SS | time now-weeks N"},
        {"on command x\n", "line 1: on product_request | on command N | on packet ID"},
    };
    for (const auto& c : cases) {
        TempDir dir;
        dir.write("bad.prof", c.profile);
        RunOptions o;
        o.timeout_ms = 3000;
        auto r = testsupport::run_process(RXSIM_BINARY, {dir.file("bad.prof")}, o);
        EXPECT_EQ(r.status, 2) << c.profile;
        EXPECT_EQ(r.err, "rxsim: " + dir.file("bad.prof") + ": " + c.message + "\n");
        EXPECT_EQ(r.out, "");
    }
}

TEST(Simulator, ResendsWhenTheAcknowledgementDoesNotCome) {
    // A host that never acknowledges: the unit sends its product data again
    // after about two seconds.
    TempDir dir;
    dir.write("resend.prof", "resend_on_timeout\non product_request\n  product 7 100 \"X\"\n");
    RxSim sim(dir, dir.file("resend.prof"));
    int fd = open(sim.device().c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(fd, 0);
    termios t;
    tcgetattr(fd, &t);
    cfmakeraw(&t);
    tcsetattr(fd, TCSANOW, &t);
    const unsigned char request[] = {0x10, 0xFE, 0x01, 0x00, 0x01, 0x10, 0x03};
    ASSERT_EQ(write(fd, request, sizeof request), static_cast<ssize_t>(sizeof request));
    std::string got;
    auto t0 = Clock::now();
    while (Clock::now() - t0 < std::chrono::milliseconds(2500)) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 100) > 0) {
            char buf[256];
            ssize_t n = read(fd, buf, sizeof buf);
            if (n > 0) got.append(buf, static_cast<std::size_t>(n));
        }
    }
    close(fd);
    const std::string ack("\x10\x06\x02\xfe\x00\xfa\x10\x03", 8);
    const std::string product("\x10\xff\x06\x07\x00\x64\x00X\x00\x38\x10\x03", 12);
    EXPECT_EQ(got, ack + product + product);
    std::string ev = sim.events();
    EXPECT_NE(ev.find("no ACK from host, resending"), std::string::npos) << ev;
}

// Turnaround and identification time against the paced simulator.
// The identification over a line paced at 9600 baud: every packet the unit
// sends is acknowledged and nothing times out. How fast the ACKs come is a
// figure of bench/transfer_timing, not a pass mark.
TEST(ReceiverPacing, IdentificationOverAPacedLine) {
    TempDir dir;
    RxSim sim(dir, "etrex_legend.prof", {"--pace"});
    auto r = run_velmor_in(dir, {});
    ASSERT_EQ(r.status, 0) << r.err;
    sim.wait_for_close();
    std::string ev = sim.events();
    std::regex ack(R"(host ACK for (\d+) after \d+ us)");
    std::vector<int> acked;
    for (auto it = std::sregex_iterator(ev.begin(), ev.end(), ack); it != std::sregex_iterator(); ++it)
        acked.push_back(std::stoi((*it)[1]));
    EXPECT_EQ(acked.size(), 4u) << ev;
    // The product data and the protocol array are among them.
    EXPECT_NE(std::find(acked.begin(), acked.end(), 255), acked.end()) << ev;
    EXPECT_NE(std::find(acked.begin(), acked.end(), 253), acked.end()) << ev;
    EXPECT_EQ(ev.find("NAK"), std::string::npos) << ev;
}

}  // namespace
