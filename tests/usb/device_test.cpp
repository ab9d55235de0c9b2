// SPDX-License-Identifier: MIT
// The USB transport against the simulated receiver: real libusb code, the
// usbfs requests answered by usbsim in a umockdev test bed.
#include "usb/device.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "fixtures.hpp"
#include "simulators.hpp"

namespace {

using testsupport::UsbSim;

// Drives usb::Device against a simulated receiver and judges it from both ends: by what read() and
// the captured reporter give the host, and by what the simulator's event log says happened on the
// bus. A test starts the simulator, which also points this process at the test bed, then builds a
// Device, opens a session and exchanges packets. The log is one text, so order is checked by
// comparing find() positions and repetition with count().
int count(const std::string& text, const std::string& what) {
    int n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

class UsbDevice : public ::testing::Test {
protected:
    // A fatal failure in SetUp keeps the test body from running, so no test goes on to look for
    // units in a process that cannot see the test bed.
    void SetUp() override {
        ASSERT_TRUE(testsupport::umockdev_preloaded()) << "run with LD_PRELOAD=libumockdev-preload.so.0 (ctest does)";
    }
    // Must run before a Device is built, since enter() is what makes the simulated units visible
    // to this process. Tests declare the result ahead of the Device, so the Device is destroyed
    // first, while the simulator still runs.
    std::unique_ptr<UsbSim> start(const std::string& profile, const std::vector<std::string>& args = {}) {
        auto sim = std::make_unique<UsbSim>(dir, profile, args);
        sim->enter();
        return sim;
    }
    // UsbSim keeps a reference to this directory; as a fixture member it outlives the simulators,
    // which are locals of the test bodies.
    testsupport::TempDir dir;
    testsupport::CapturedReporter rep;
    core::TransferLog log{false};
};

TEST_F(UsbDevice, SessionStartsBeforeAnyApplicationPacket) {
    auto sim = start("etrex_legend.prof");
    usb::Device dev(rep.rep, log, 1, "usb:");
    ASSERT_TRUE(dev.start_session(2000));
    EXPECT_EQ(dev.unit_id(), 0x12345678u);
    dev.write(usb::layer_app, 254, {});
    usb::Packet p;
    ASSERT_TRUE(dev.read(p, 2000));
    EXPECT_EQ(p.id, 255);
    std::string ev = sim->events();
    // If the session start is not in the log, find() gives npos, the largest value, and the
    // comparison fails too.
    EXPECT_LT(ev.find("start session"), ev.find("received packet 254")) << ev;
}

TEST_F(UsbDevice, ApplicationPacketsBeforeTheSessionGoUnanswered) {
    auto sim = start("etrex_legend.prof");
    usb::Device dev(rep.rep, log, 1, "usb:");
    dev.write(usb::layer_app, 254, {});
    usb::Packet p;
    EXPECT_FALSE(dev.read(p, 300));
    // Shows that the packet did reach the unit and was ignored there, so the empty read above is
    // not a lost write.
    EXPECT_NE(sim->events().find("before the session started"), std::string::npos);
}

// A Data Available packet on the interrupt endpoint switches to bulk IN up
// to the zero-length transfer, then reading goes back to the interrupt
// endpoint for the next answer.
TEST_F(UsbDevice, DataAvailableSwitchesToBulkUntilZeroLengthTransfer) {
    auto sim = start("etrex_legend.prof");
    usb::Device dev(rep.rep, log, 1, "usb:");
    ASSERT_TRUE(dev.start_session(2000));
    for (int round = 0; round < 2; ++round) {
        dev.write(usb::layer_app, 254, {});
        usb::Packet p;
        ASSERT_TRUE(dev.read(p, 2000));
        EXPECT_EQ(p.id, 255);
        ASSERT_TRUE(dev.read(p, 2000));
        EXPECT_EQ(p.id, 253);
        // Besides proving the answer has ended, this read leaves the host waiting with nothing to
        // receive, which produces the cancelled URBs counted below.
        EXPECT_FALSE(dev.read(p, 200)) << "nothing after the protocol array";
    }
    std::string ev = sim->events();
    EXPECT_EQ(count(ev, "interrupt IN 12 bytes"), 2) << ev;  // Data Available, once per answer
    EXPECT_EQ(count(ev, "bulk IN 0 bytes (zero-length)"), 2) << ev;
    // Each wait is made of slices (between them the signals are looked at),
    // each slice a URB of its own.
    EXPECT_GE(count(ev, "host cancelled a URB on endpoint 0x81"), 2)
        << "the waits after each answer are on the interrupt endpoint\n"
        << ev;
}

TEST_F(UsbDevice, AnswersOnTheInterruptEndpointAlone) {
    auto sim = start("etrex_legend.prof", {"--interrupt"});
    usb::Device dev(rep.rep, log, 1, "usb:");
    ASSERT_TRUE(dev.start_session(2000));
    dev.write(usb::layer_app, 254, {});
    usb::Packet p;
    ASSERT_TRUE(dev.read(p, 2000));
    EXPECT_EQ(p.id, 255);
    ASSERT_TRUE(dev.read(p, 2000));
    EXPECT_EQ(p.id, 253);
    // The same two packets arrive as in the bulk case, but without a single bulk IN transfer in
    // the log.
    EXPECT_EQ(sim->events().find("bulk IN"), std::string::npos);
}

// A packet that fills whole USB packets (12 + data a multiple of 64) is
// closed by a zero-length transfer, or the unit would run it into the next.
TEST_F(UsbDevice, FullSizeWritesAreClosedByZeroLengthTransfer) {
    auto sim = start("etrex_legend.prof");
    // Held by pointer so that the test can close the device before it asks the simulator for the
    // received packets, which are there once the host has closed.
    auto dev = std::make_unique<usb::Device>(rep.rep, log, 1, "usb:");
    ASSERT_TRUE(dev->start_session(2000));
    // With the 12-byte header, 52 and 116 bytes of data make 64 and 128, whole multiples of 64,
    // while 51, 53 and 0 make 63, 65 and 12. Two zero-length transfers are therefore expected.
    const struct {
        std::size_t data;
        bool zero_length;
    } cases[] = {{51, false}, {52, true}, {53, false}, {116, true}, {0, false}};
    std::string expected;
    for (const auto& c : cases) {
        std::vector<std::uint8_t> data(c.data, 0xA5);
        dev->write(usb::layer_app, 99, data);
        std::string hex;
        for (std::size_t i = 0; i < c.data; ++i) hex += "a5";
        // Follows the simulator's record format: the ID, then a space and the hex digits, with no
        // space when there is no data.
        expected += c.data ? "99 " + hex + "\n" : "99\n";
    }
    dev->write(usb::layer_app, 254, {});  // a last packet the unit answers: all before it has arrived
    usb::Packet p;
    ASSERT_TRUE(dev->read(p, 2000));
    dev.reset();
    std::string ev = sim->events();
    EXPECT_EQ(count(ev, "bulk OUT 0 bytes (zero-length)"), 2) << ev;
    EXPECT_EQ(count(ev, "dropped"), 0) << ev;
    std::string got = sim->received();
    // Only the beginning is compared, because the closing packet 254 is recorded as well.
    EXPECT_EQ(got.substr(0, expected.size()), expected);
}

TEST_F(UsbDevice, UnitsAreCountedInBusOrderAndOthersPassedOver) {
    auto sim = start("etrex_legend.prof", {"--units", "2", "--other"});
    {
        // The inner scope closes the device before the log is read.
        usb::Device dev(rep.rep, log, 2, "usb:2");
        ASSERT_TRUE(dev.start_session(2000));
    }
    std::string ev = sim->events();
    EXPECT_NE(ev.find("unit 2: start session"), std::string::npos) << ev;
    EXPECT_EQ(ev.find("unit 1: start session"), std::string::npos) << ev;
    // One past the two units. The message still says 2 connected although --other was given, so
    // the other device is not counted.
    EXPECT_THROW(usb::Device(rep.rep, log, 3, "usb:3"), core::FatalExit);
    EXPECT_NE(rep.text().find("no Garmin USB receiver found at usb:3 (2 connected)"), std::string::npos) << rep.text();
}

TEST_F(UsbDevice, NoGarminUnit) {
    auto sim = start("etrex_legend.prof", {"--units", "0", "--other"});
    EXPECT_THROW(usb::Device(rep.rep, log, 1, "usb:"), core::FatalExit);
    // With no receiver at all, the message carries neither the port name nor a count.
    EXPECT_EQ(rep.text(), "velmor: Fatal error\nvelmor: no Garmin USB receiver found\n");
}

TEST_F(UsbDevice, UnitNumberZeroIsABadPortName) {
    auto sim = start("etrex_legend.prof");
    // usb::unit_number also gives 0 for malformed names such as usb:x, so this check in the
    // constructor is what turns them down.
    EXPECT_THROW(usb::Device(rep.rep, log, 0, "usb:0"), core::FatalExit);
    EXPECT_NE(rep.text().find("invalid USB port usb:0 (usb: or usb:N, N counted from 1)"), std::string::npos)
        << rep.text();
}

TEST_F(UsbDevice, SilentUnitTimesOut) {
    auto sim = start("etrex_legend.prof", {"--silent"});
    usb::Device dev(rep.rep, log, 1, "usb:");
    // Silence is reported by a false return, not by an exception; the cancelled URB below shows
    // that the host gave up the wait.
    EXPECT_FALSE(dev.start_session(300));
    EXPECT_NE(sim->events().find("host cancelled a URB"), std::string::npos);
}

// Whatever the unit sent before it vanished comes up first, then the end.
TEST_F(UsbDevice, UnplugMidTransferIsReceiverDisconnected) {
    for (int sent : {1, 4, 5}) {
        SCOPED_TRACE("unplugged after " + std::to_string(sent) + " packets");
        testsupport::CapturedReporter r;
        auto sim = start("transfer_d108.prof", {"--unplug-after", std::to_string(sent)});
        usb::Device dev(r.rep, log, 1, "usb:");
        ASSERT_TRUE(dev.start_session(2000));
        // A command number, low byte first: 7, 0 is 7.
        const std::uint8_t waypoints[] = {7, 0};
        dev.write(usb::layer_app, 10, waypoints);
        usb::Packet p;
        int got = 0;
        try {
            while (dev.read(p, 2000)) ++got;
            // Only the exception is a right way out of the loop: a false return would pass off the
            // unplugged unit as one that had gone quiet.
            ADD_FAILURE() << "the read ended without an error after " << got << " packets";
        } catch (const core::FatalExit&) {}
        // Packets that arrived before the unplugging must still be delivered, none lost to the
        // error.
        EXPECT_EQ(got, sent);
        EXPECT_NE(r.text().find("velmor: receiver disconnected"), std::string::npos) << r.text();
    }
}

TEST_F(UsbDevice, KernelDriverIsDetachedForTheRunWithAWarning) {
    for (bool quiet : {false, true}) {
        SCOPED_TRACE(quiet ? "-i" : "warnings on");
        testsupport::CapturedReporter r;
        r.rep.quiet = quiet;
        auto sim = start("etrex_legend.prof", {"--kernel-driver"});
        {
            // Leaving this scope destroys the Device, which hands the unit back to the kernel
            // driver; the log is read after that so it holds both events.
            usb::Device dev(r.rep, log, 1, "usb:");
            EXPECT_TRUE(dev.start_session(2000));
        }
        // Compares two truth values: the warning must be there when not quiet and absent when
        // quiet. The detaching itself is expected in both runs.
        EXPECT_EQ(r.text().find("a kernel driver held the Garmin USB receiver (usb:)") != std::string::npos, !quiet)
            << r.text();
        std::string ev = sim->events();
        EXPECT_LT(ev.find("kernel driver detached"), ev.find("kernel driver attached again")) << ev;
    }
}

}  // namespace
