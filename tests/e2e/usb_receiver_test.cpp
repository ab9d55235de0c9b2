// SPDX-License-Identifier: MIT
// velmor with a Garmin USB receiver: the simulated unit of usbsim in a
// umockdev test bed, reached through the real libusb code. Downloads and
// uploads give the serial link's golden files: the application packets are
// the same, only the transport differs.
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <regex>
#include <string>
#include <vector>

#include "process.hpp"
#include "simulators.hpp"
#include "transfer_golden.hpp"

namespace {

using namespace transfertest;
using testsupport::legend_out;
using testsupport::RunOptions;
using testsupport::RunResult;
using testsupport::TempDir;
using testsupport::UsbSim;

const int families[] = {100, 101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 150, 151, 152, 154, 155};

std::string family_profile(int type) { return "transfer_d" + std::to_string(type) + ".prof"; }

RunResult run_usb(const TempDir& dir, const UsbSim& sim, std::vector<std::string> args,
                  const std::string& port = "usb:") {
    dir.write("velmor.cfg", "port: \"" + port + "\";\n");
    RunOptions o;
    o.env = sim.env();
    return testsupport::run_velmor_in(dir, args, o);
}

class UsbFamily : public ::testing::TestWithParam<int> {};

TEST_P(UsbFamily, DownloadWritesTheSerialGoldenFile) {
    int type = GetParam();
    TempDir dir;
    UsbSim sim(dir, family_profile(type));
    auto r = run_usb(dir, sim, {"-r", "-w", "-t", "-f", "out.txt"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    expect_golden("transfer_d" + std::to_string(type) + ".txt", dir.read("out.txt"));
}

TEST_P(UsbFamily, UploadSendsTheSerialGoldenPackets) {
    int type = GetParam();
    TempDir dir;
    UsbSim sim(dir, family_profile(type));
    dir.write("in.txt", testsupport::read_file(golden_path("transfer_d108.txt")));
    auto r = run_usb(dir, sim, {"-u", "-f", "in.txt"});
    ASSERT_EQ(r.status, type == 105 ? 255 : 0) << r.err;
    expect_golden("transfer_up_d" + std::to_string(type) + ".rec", transfers_of_record(sim.received()));
}

std::string type_name(const ::testing::TestParamInfo<int>& info) { return "D" + std::to_string(info.param); }
INSTANTIATE_TEST_SUITE_P(Receivers, UsbFamily, ::testing::ValuesIn(families), type_name);

// Download, upload of that file, download again from the unit that keeps
// what it was sent: the same file.
TEST(UsbReceiver, RoundTripGivesTheSameFile) {
    TempDir dir;
    UsbSim sim(dir, "transfer_d108.prof", {"--keep"});
    ASSERT_EQ(run_usb(dir, sim, {"-r", "-w", "-t", "-f", "first.txt"}).status, 0);
    auto up = run_usb(dir, sim, {"-u", "-f", "first.txt"});
    ASSERT_EQ(up.status, 0) << up.err;
    ASSERT_EQ(run_usb(dir, sim, {"-r", "-w", "-t", "-f", "second.txt"}).status, 0);
    EXPECT_EQ(dir.read("second.txt"), dir.read("first.txt"));
}

// The transfer log holds the bytes of the USB packets, headers included:
// first the Start Session packet, then the product request.
TEST(UsbReceiver, TransferLogHoldsThePacketBytes) {
    TempDir dir;
    UsbSim sim(dir, "etrex_legend.prof");
    ASSERT_EQ(run_usb(dir, sim, {"-l"}).status, 0);
    std::string log = dir.read("logfile.txt");
    std::string start_session =
        "-> 0x00\n-> 0x00\n-> 0x00\n-> 0x00\n-> 0x05\n-> 0x00\n-> 0x00\n-> 0x00\n"
        "-> 0x00\n-> 0x00\n-> 0x00\n-> 0x00\n";
    EXPECT_EQ(log.substr(0, start_session.size()), start_session) << log.substr(0, 400);
    // Session Started: layer 0, id 6, four bytes of unit id.
    EXPECT_NE(log.find("<- 0x00\n<- 0x00\n<- 0x00\n<- 0x00\n<- 0x06\n"), std::string::npos);
    EXPECT_NE(log.find("-> 0x14\n-> 0x00\n-> 0x00\n-> 0x00\n-> 0xfe\n"), std::string::npos);
}

TEST(UsbReceiver, IdentityClockAndPosition) {
    TempDir dir;
    UsbSim sim(dir, "etrex_legend.prof");
    auto r = run_usb(dir, sim, {});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, legend_out);
    EXPECT_EQ(r.err, "");
    std::string ev = sim.events();
    EXPECT_LT(ev.find("start session"), ev.find("received packet 254")) << ev;
}

// Packets longer than the serial link's 255 bytes: extended product data is
// passed over, anything else ends the run.
TEST(UsbReceiver, LongPacketsFromTheUnit) {
    std::string legend = testsupport::read_file(testsupport::source_dir() + "/tools/rxsim/profiles/etrex_legend.prof");
    std::string protocols = "  protocols P000";
    const struct {
        const char* what;
        std::string packet;
        int status;
        std::string err;
    } cases[] = {
        {"extended product data", "  packet 248 " + std::string(600, '4') + "\n", 0, ""},
        {"a product data packet", "  packet 255 " + std::string(600, '4') + "\n", 255,
         "packet 255 of 300 bytes from the receiver is longer than any record"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        std::string profile = legend;
        profile.insert(profile.find(protocols), c.packet);
        dir.write("long.prof", profile);
        UsbSim sim(dir, dir.file("long.prof"));
        auto r = run_usb(dir, sim, {});
        EXPECT_EQ(r.status, c.status) << r.err;
        if (c.status == 0) {
            EXPECT_EQ(r.out, legend_out);
        }
        EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    }
}

// The port named on the command line, in place of velmor.cfg's; the second
// of two units.
TEST(UsbReceiver, PortOptionSelectsTheSecondUnit) {
    TempDir dir;
    UsbSim sim(dir, "etrex_legend.prof", {"--units", "2"});
    auto r = run_usb(dir, sim, {"--port=usb:2"}, "com1");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, legend_out);
    std::string ev = sim.events();
    EXPECT_NE(ev.find("unit 2: start session"), std::string::npos) << ev;
    EXPECT_EQ(ev.find("unit 1: start session"), std::string::npos) << ev;
}

TEST(UsbReceiver, PowerOffGoesOutLast) {
    TempDir dir;
    UsbSim sim(dir, "etrex_legend.prof");
    auto r = run_usb(dir, sim, {"-P"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::string got = sim.received();
    ASSERT_GE(got.size(), 8u);
    EXPECT_EQ(got.substr(got.size() - 8), "10 0800\n") << got;
}

// Each failure ends the run with its message and leaves the output file as
// it was.
TEST(UsbReceiver, FailuresLeaveTheOutputFileUntouched) {
    const struct {
        const char* what;
        std::vector<std::string> sim_args;
        std::string port;
        std::string message;
    } cases[] = {
        {"no Garmin unit", {"--units", "0", "--other"}, "usb:", "velmor: no Garmin USB receiver found\n"},
        {"unit number beyond those connected",
         {"--units", "2"},
         "usb:3",
         "velmor: no Garmin USB receiver found at usb:3 (2 connected)\n"},
        {"unplugged mid-transfer", {"--unplug-after", "6"}, "usb:", "velmor: receiver disconnected\n"},
        {"silent unit",
         {"--silent"},
         "usb:",
         "velmor: no answer from the Garmin USB receiver (usb:): is it switched on?\n"},
        {"unit stalled mid-transfer (after 7 s)",
         {"--stall-after", "6"},
         "usb:",
         "velmor: no answer from the Garmin USB receiver (usb:) for 7 s\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        UsbSim sim(dir, "transfer_d108.prof", c.sim_args);
        dir.write("out.txt", "kept\n");
        auto r = run_usb(dir, sim, {"-r", "-w", "-t", "-f", "out.txt"}, c.port);
        EXPECT_EQ(r.status, 255);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(dir.read("out.txt"), "kept\n");
    }
}

// Without access to the device node (what the udev rule gives), the
// message names the node, its owner, group and mode, and the advice that
// fits them. As root, velmor runs as nobody to be refused.
TEST(UsbReceiver, PermissionDeniedNamesTheNodeAndWhoMayUseIt) {
    TempDir dir;
    UsbSim sim(dir, "etrex_legend.prof", {"--deny"});
    dir.write("velmor.cfg", "port: \"usb:\";\n");
    RunOptions o;
    o.env = sim.env();
    o.cwd = dir.path();
    RunResult r;
    if (geteuid() == 0) {
        chmod(dir.path().c_str(), 0777);
        r = testsupport::run_process(
            "/usr/bin/setpriv", {"--reuid=nobody", "--regid=nogroup", "--clear-groups", testsupport::velmor_binary()},
            o);
    } else {
        r = testsupport::run_velmor({}, o);
    }
    EXPECT_EQ(r.status, 255) << r.err;
    const std::string owner = geteuid() == 0 ? "root" : getpwuid(geteuid())->pw_name;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(r.err, m,
                                  std::regex("velmor: no permission to open the Garmin USB receiver "
                                             "\\(usb:, /dev/bus/usb/001/[0-9]{3}\\): permission denied \\(owner " +
                                             owner + ", group [^,]+, mode 0000\\); (.*)\n")))
        << r.err;
    // Nobody may not use root's node: the shipped rule lets the user in. The
    // owner of a node without rw needs no rule, only the owner's bits.
    if (geteuid() == 0)
        EXPECT_EQ(m[1].str().rfind("only root may use it; the udev rule ", 0), 0u) << r.err;
    else
        EXPECT_EQ(m[1].str(), "the owner may not read and write it: give the owner rw (chmod u+rw)") << r.err;
    if (geteuid() == 0) EXPECT_NE(r.err.find("udev/51-garmin-usb.rules"), std::string::npos) << r.err;
}

TEST(UsbReceiver, KernelDriverDetachedWithAWarningUnlessQuiet) {
    for (bool quiet : {false, true}) {
        TempDir dir;
        UsbSim sim(dir, "etrex_legend.prof", {"--kernel-driver"});
        auto r = run_usb(dir, sim, quiet ? std::vector<std::string>{"-i"} : std::vector<std::string>{});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, legend_out);
        EXPECT_EQ(
            r.err,
            quiet ? ""
                  : "velmor: WARNING: a kernel driver held the Garmin USB receiver (usb:); detached for this run\n");
    }
}

}  // namespace

namespace {

// Over USB as over the serial line: a NaN altitude (and depth) from the
// unit is no value, said once for the transfer, never "nan" in the file.
TEST(UsbReceiver, NanFloatsAreNoValues) {
    TempDir dir;
    std::string profile = testsupport::read_file(testsupport::source_dir() + "/tools/rxsim/profiles/transfer_d108.prof");
    // D301 point 1: its altitude 500.0 (0000fa43) becomes a quiet NaN, its
    // depth (1.0e25, no value) the bytes FF FF FF FF.
    const std::string point = "0011112180d2270500e16f450000fa435159046901";
    ASSERT_NE(profile.find(point), std::string::npos);
    profile.replace(profile.find(point), point.size(), "0011112180d2270500e16f450000c07fffffffff01");
    dir.write("nan.prof", profile);
    UsbSim sim(dir, dir.file("nan.prof"));
    auto r = run_usb(dir, sim, {"-t", "-f", "out.txt"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err,
              "velmor: WARNING: 2 values from the receiver not a number or beyond its field's range: left without "
              "a value\n");
    EXPECT_EQ(dir.read("out.txt").find("nan"), std::string::npos);
}

}  // namespace
