// SPDX-License-Identifier: MIT
// --speed against the simulated unit: the switch of the line rate before the
// transfers and back to 9600 baud after them, each way a unit can refuse or
// fail it, and the way back after a fatal error and after a signal. The
// simulator drops what crosses while the two ends of its pseudo-terminal are
// at different termios speeds, so a side that follows the wrong rate shows
// as a broken transfer.
#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>

#include <string>
#include <vector>

#include "process.hpp"
#include "simulators.hpp"
#include "transfer_golden.hpp"

namespace {

using namespace transfertest;
using testsupport::RunOptions;
using testsupport::run_velmor_in;
using testsupport::RxSim;
using testsupport::TempDir;

const std::string d108_identity = "Device ID:     Velmor test unit D108\nDevice Time:   14:30:05-2026/12/22\n\n";

bool logged(const RxSim& sim, const std::string& event) { return sim.events().find(event) != std::string::npos; }

// The unit's rate when velmor let go of the line, as the simulator saw it.
std::string unit_rate_at_close(const RxSim& sim) {
    sim.wait_for_close();
    std::string ev = sim.events();
    auto at = ev.rfind("host closed the line");
    if (at == std::string::npos) return "(line not closed)";
    auto unit = ev.find("unit at ", at);
    return ev.substr(unit + 8, ev.find('\n', unit) - unit - 8);
}

// The host's packets from the first rate request on, with the transfers'
// records left out: the switch, the command, the way back.
std::string switch_packets(const std::string& record) {
    std::string out, line;
    bool from = false, in_records = false;
    for (std::size_t i = 0; i < record.size();) {
        std::size_t end = record.find('\n', i);
        line = record.substr(i, end - i);
        i = end == std::string::npos ? record.size() : end + 1;
        std::string id = line.substr(0, line.find(' '));
        if (id == "6") continue;  // the host's ACKs
        if (id == "48") from = true;
        if (!from) continue;
        if (id == "27") in_records = true;
        if (!in_records) out += line + "\n";
        if (id == "12") {
            in_records = false;
            out += "(records)\n";
        }
    }
    return out;
}

// Switch there and back: the file is the one of a 9600-baud download, and
// the unit gets exactly the switch (asynchronous output off, the request,
// two pings at the new rate) before the command and after it.
TEST(Speed, DownloadSwitchesThereAndBack) {
    TempDir dir;
    RxSim sim(dir, "transfer_d108.prof", {"--baud-switch"});
    auto r = run_velmor_in(dir, {"--speed=115200", "-r", "-w", "-t", "-f", "out.txt"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, d108_identity);
    EXPECT_EQ(r.err, "velmor: serial line at 115200 baud\n");
    expect_golden("transfer_d108.txt", dir.read("out.txt"));
    expect_golden("speed_switch_download.rec", switch_packets(sim.received()));
    EXPECT_TRUE(logged(sim, "line at 115200 baud confirmed")) << sim.events();
    EXPECT_EQ(unit_rate_at_close(sim), "9600");
}

// An upload at 57600 sends the same packets as one at 9600; a unit that
// keeps them gives them back at the same speed.
TEST(Speed, UploadAndDownloadAgainAt57600) {
    TempDir dir;
    RxSim sim(dir, "transfer_d108.prof", {"--baud-switch", "--keep"});
    dir.write("in.txt", testsupport::read_file(golden_path("transfer_d108.txt")));
    auto up = run_velmor_in(dir, {"--speed", "57600", "-u", "-f", "in.txt"});
    ASSERT_EQ(up.status, 0) << up.err;
    EXPECT_EQ(up.err, "velmor: serial line at 57600 baud\n");
    std::string sent = transfers_of_record(sim.received());
    // The switch back follows the last transfer.
    expect_golden("transfer_up_d108.rec", sent.substr(0, sent.rfind("28 0000\n")));
    auto down = run_velmor_in(dir, {"--speed=57600", "-r", "-w", "-t", "-f", "back.txt"});
    ASSERT_EQ(down.status, 0) << down.err;
    EXPECT_EQ(dir.read("back.txt"), dir.read("in.txt"));
    EXPECT_EQ(unit_rate_at_close(sim), "9600");
}

// A simulated unit's options, the --speed value, what velmor says.
struct Case {
    const char* what;
    std::vector<std::string> sim;
    const char* speed;
    std::string err;
};

// Every way a switch can go wrong: the transfer still completes at 9600
// baud with the file of a plain download, velmor says why once, and the
// unit is at 9600 when velmor lets go of the line.
TEST(Speed, RefusedOrFailedSwitchCompletesAt9600) {
    const std::string w = "velmor: WARNING: ";
    const Case cases[] = {
        {"unit ignores the request", {}, "115200",
         w + "no answer to the request for 115200 baud: receiver stays at 9600 baud\n"},
        {"auto, unit ignores the request", {}, "auto",
         w + "no answer to the request for 115200 baud: receiver stays at 9600 baud\n"},
        {"line fails at the new rate", {"--baud-switch", "--baud-fail-above", "57600"}, "115200",
         w + "no confirmation at 115200 baud; 2 s lost while the receiver returned to 9600 baud\n" + w +
             "receiver stays at 9600 baud\n"},
        {"unit answers the rate it has", {"--baud-switch", "--baud-max", "9600"}, "38400",
         w + "receiver answered the request for 38400 baud with 9600: receiver stays at 9600 baud\n"},
        {"answer far off every rate", {"--baud-switch", "--baud-answer", "-70"}, "57600",
         w + "receiver answered the request for 57600 baud with 53568, a rate this line cannot take; 2 s lost "
             "while it returned to 9600 baud\n" +
             w + "receiver stays at 9600 baud\n"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        RxSim sim(dir, "transfer_d108.prof", c.sim);
        auto r = run_velmor_in(dir, {"--speed=" + std::string(c.speed), "-r", "-w", "-t", "-f", "out.txt"});
        ASSERT_EQ(r.status, 0) << c.what << ": " << r.err;
        EXPECT_EQ(r.err, c.err) << c.what;
        expect_golden("transfer_d108.txt", dir.read("out.txt"));
        EXPECT_EQ(unit_rate_at_close(sim), "9600") << c.what << "\n" << sim.events();
    }
}

// auto goes down the rates until one works; a unit whose clock cannot make
// the rate exactly answers one a little off, which the line still takes.
TEST(Speed, AutoAndAnAnswerALittleOff) {
    const Case cases[] = {
        {"auto, line fails above 57600", {"--baud-switch", "--baud-fail-above", "57600"}, "auto",
         "velmor: WARNING: no confirmation at 115200 baud; 2 s lost while the receiver returned to 9600 baud\n"
         "velmor: serial line at 57600 baud\n"},
        {"auto, line fails above 38400", {"--baud-switch", "--baud-fail-above", "38400"}, "auto",
         "velmor: WARNING: no confirmation at 115200 baud; 2 s lost while the receiver returned to 9600 baud\n"
         "velmor: WARNING: no confirmation at 57600 baud; 2 s lost while the receiver returned to 9600 baud\n"
         "velmor: serial line at 38400 baud\n"},
        {"unit's top rate below the one asked", {"--baud-switch", "--baud-max", "57600"}, "115200",
         "velmor: serial line at 57600 baud\n"},
        {"answer 2.3% low", {"--baud-switch", "--baud-answer", "-23"}, "115200",
         "velmor: serial line at 115200 baud (the receiver answered 112551)\n"},
        {"answer 4% high", {"--baud-switch", "--baud-answer", "40"}, "19200",
         "velmor: serial line at 19200 baud (the receiver answered 19968)\n"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        RxSim sim(dir, "transfer_d108.prof", c.sim);
        auto r = run_velmor_in(dir, {"--speed=" + std::string(c.speed), "-w", "-t", "-f", "out.txt"});
        ASSERT_EQ(r.status, 0) << c.what << ": " << r.err;
        EXPECT_EQ(r.err, c.err) << c.what;
        EXPECT_NE(dir.read("out.txt").find("BEGIN TRACK"), std::string::npos) << c.what;
        EXPECT_EQ(unit_rate_at_close(sim), "9600") << c.what << "\n" << sim.events();
    }
}

// The configured speed, and --speed over it; no switch where nothing is
// transferred (identity and position only).
TEST(Speed, ConfiguredSpeedAndNoSwitchWithoutTransfer) {
    TempDir dir;
    RxSim sim(dir, "transfer_d108.prof", {"--baud-switch"});
    dir.write("velmor.cfg", dir.read("velmor.cfg") + "speed: 38400;\n");
    auto r = run_velmor_in(dir, {"-w", "-f", "a.txt"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "velmor: serial line at 38400 baud\n");
    r = run_velmor_in(dir, {"--speed=9600", "-w", "-f", "b.txt"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(dir.read("a.txt"), dir.read("b.txt"));
    sim.wait_for_close();
    EXPECT_EQ(sim.events().find("rate 9600 asked", sim.events().rfind("rate 38400 asked")),
              sim.events().rfind("rate 9600 asked"))
        << "one switch back after the configured switch, none after";

    TempDir plain;
    RxSim legend(plain, "etrex_legend.prof", {"--baud-switch"});
    r = run_velmor_in(plain, {"--speed=115200"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, testsupport::legend_out);
    EXPECT_EQ(r.err, "");
    legend.wait_for_close();
    EXPECT_FALSE(logged(legend, "rate ")) << legend.events();
}

// A fatal error in the middle of a fast download (a line too bad to go on):
// the running transfer is aborted, the unit brought back to 9600, and the
// next plain run finds it there.
TEST(Speed, FatalErrorInAFastDownloadBringsTheUnitBack) {
    TempDir dir;
    // Eleven broken transmissions from the first track point on (the
    // waypoints go before it): the host gives up.
    RxSim sim(dir, "transfer_d108.prof", {"--baud-switch", "--corrupt", "12-22"});
    auto r = run_velmor_in(dir, {"--speed=115200", "-w", "-t", "-f", "out.txt"});
    EXPECT_EQ(r.status, 255) << r.err;
    EXPECT_NE(r.err.find("Too many serial communication errors"), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(dir.file("out.txt")));
    EXPECT_TRUE(logged(sim, "transfer aborted\n")) << sim.events();
    EXPECT_EQ(unit_rate_at_close(sim), "9600") << sim.events();
    // The waypoints alone end before the transmissions the simulator breaks.
    auto again = run_velmor_in(dir, {"-w", "-f", "out.txt"});
    EXPECT_EQ(again.status, 0) << again.err;
    expect_golden("transfer_d108_waypoints.txt", dir.read("out.txt"));
}

// The unit goes away in the middle of a fast download: the run ends with
// the one fatal report, and putting the line back gives up at once.
TEST(Speed, UnitGoneInAFastDownload) {
    TempDir dir;
    RxSim sim(dir, "transfer_d108.prof", {"--baud-switch", "--vanish-after", "8"});
    auto r = run_velmor_in(dir, {"--speed=115200", "-w", "-t", "-f", "out.txt"});
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.status, 255) << r.err;
    EXPECT_EQ(r.err, "velmor: serial line at 115200 baud\nvelmor: Fatal error\nvelmor: receiver disconnected\n");
    EXPECT_FALSE(std::filesystem::exists(dir.file("out.txt")));
}

// A signal during a fast download: the transfer is aborted, unit and port
// are back at 9600, the port's own settings as they were, the run ends by
// the signal, and the next plain run finds the unit at 9600.
TEST(Speed, SignalDuringAFastDownload) {
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        TempDir dir;
        // The unit does not take velmor's ACK of its first track point, and
        // waits for another: the transfer is running when the signal comes.
        RxSim sim(dir, "transfer_d108.prof", {"--baud-switch", "--pace", "--lose-ack", "12", "--ack-wait", "5000"});
        auto mark = testsupport::run_process("/usr/bin/stty", {"-F", sim.device(), "raw", "-echo", "4800"});
        ASSERT_EQ(mark.status, 0) << mark.err;
        std::string before = testsupport::stty_settings(sim.device());
        RunOptions o;
        bool sent = false;
        o.watch = [&](const testsupport::Child& child) {
            if (!sent && logged(sim, "lost\n")) {
                sent = true;
                kill(child.pid, sig);
            }
        };
        auto r = run_velmor_in(dir, {"--speed=115200", "-w", "-t", "-f", "out.txt"}, o);
        EXPECT_TRUE(sent) << sig;
        EXPECT_EQ(r.status, 128 + sig) << r.err;
        EXPECT_EQ(r.err, "velmor: serial line at 115200 baud\n") << sig;
        EXPECT_EQ(testsupport::stty_settings(sim.device()), before) << sig;
        EXPECT_TRUE(logged(sim, "transfer aborted\n")) << sig << "\n" << sim.events();
        EXPECT_EQ(unit_rate_at_close(sim), "9600") << sig << "\n" << sim.events();
        EXPECT_FALSE(std::filesystem::exists(dir.file("out.txt"))) << sig;
        auto again = run_velmor_in(dir, {"-w", "-f", "out.txt"});
        EXPECT_EQ(again.status, 0) << sig << ": " << again.err;
        expect_golden("transfer_d108_waypoints.txt", dir.read("out.txt"));
    }
}

// A signal in the middle of a fast upload (the unit keeps back its ACK of
// the first route's header, packet 12 of the session): velmor sends no
// more of the upload (no route point), aborts it, and brings the unit back
// to 9600.
TEST(Speed, SignalDuringAFastUpload) {
    TempDir dir;
    dir.write("in.txt", testsupport::read_file(golden_path("transfer_d108.txt")));
    RxSim sim(dir, "transfer_d108.prof", {"--baud-switch", "--pace", "--drop-ack", "12"});
    RunOptions o;
    bool sent = false;
    o.watch = [&](const testsupport::Child& child) {
        if (!sent && logged(sim, "number 12\n")) {
            sent = true;
            kill(child.pid, SIGTERM);
        }
    };
    auto r = run_velmor_in(dir, {"--speed=57600", "-u", "-f", "in.txt"}, o);
    EXPECT_TRUE(sent);
    EXPECT_EQ(r.status, 128 + SIGTERM) << r.err;
    EXPECT_EQ(r.err, "velmor: serial line at 57600 baud\n");
    sim.wait_for_close();
    std::string ev = sim.events();
    EXPECT_EQ(ev.find("received packet 30 "), std::string::npos) << ev;
    EXPECT_NE(ev.find("transfer aborted", ev.find("number 12\n")), std::string::npos) << ev;
    EXPECT_EQ(unit_rate_at_close(sim), "9600") << ev;
}

}  // namespace
