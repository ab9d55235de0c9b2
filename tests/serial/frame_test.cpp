// Frames on the wire: stuffing of size, data and checksum, and how a read
// frame is judged (good, rejected at once, lost).
#include <gtest/gtest.h>

#include "capture.hpp"
#include "process.hpp"
#include "pty_line.hpp"
#include "serial/frame.hpp"

namespace {

using testsupport::Bytes;
using testsupport::Capture;
using testsupport::frame;
using testsupport::PtyLine;

struct Line : ::testing::Test {
    PtyLine line;
    Capture err;
    core::Reporter rep{err.f};
    serial::TransferLog log{false};
    serial::Port port{rep, log, line.path().c_str()};
    Line() { port.set_rx_timeout_ms(50); }
};

TEST_F(Line, SendStuffsEveryDleButThePacketId) {
    struct Case {
        std::uint8_t id;
        Bytes data;
        Bytes wire;
    } cases[] = {
        // Zero length: the checksum is the two's complement of the ID.
        {0x0A, {}, {0x10, 0x0A, 0x00, 0xF6, 0x10, 0x03}},
        // A DLE in the data is doubled; the ID 0x10 is not.
        {0x10, {0x10, 0x01}, {0x10, 0x10, 0x02, 0x10, 0x10, 0x01, 0xDD, 0x10, 0x03}},
        // Checksum 0x10: 0x06 + 0x02 + 0xE8 + 0x00 = 0xF0.
        {0x06, {0xE8, 0x00}, {0x10, 0x06, 0x02, 0xE8, 0x00, 0x10, 0x10, 0x10, 0x03}},
    };
    for (const auto& c : cases) {
        serial::send_frame(port, c.id, c.data);
        EXPECT_EQ(line.host_sent(), c.wire) << int(c.id);
        EXPECT_EQ(frame(c.id, c.data), c.wire) << "test encoder disagrees for " << int(c.id);
    }
    // Size 0x10 is doubled too.
    Bytes sixteen(16, 0x01);
    serial::send_frame(port, 0x22, sixteen);
    Bytes wire = line.host_sent();
    ASSERT_GE(wire.size(), 4u);
    EXPECT_EQ(Bytes(wire.begin(), wire.begin() + 4), (Bytes{0x10, 0x22, 0x10, 0x10}));
    EXPECT_EQ(wire, frame(0x22, sixteen));
}

TEST_F(Line, ReadJudgesEachFrame) {
    using S = serial::FrameStatus;
    Bytes good_stuffed = frame(0x23, {0x10, 0x00, 0x10});
    Bytes bad_sum = frame(0x23, {0x01, 0x02});
    bad_sum[bad_sum.size() - 3] ^= 0xFF;
    Bytes cs10 = frame(0x06, {0xE8, 0x00});  // checksum 0x10, doubled
    Bytes cs10_single = {0x10, 0x06, 0x02, 0xE8, 0x00, 0x10, 0x10, 0x03};
    struct Case {
        const char* what;
        Bytes wire;
        S status;
        Bytes data;
    } cases[] = {
        {"stuffed data", good_stuffed, S::good, {0x10, 0x00, 0x10}},
        {"zero length", frame(0x0C, {}), S::good, {}},
        {"checksum 0x10 doubled", cs10, S::good, {0xE8, 0x00}},
        {"bad checksum, closed frame", bad_sum, S::rejected, {}},
        // The single DLE of the checksum pairs with the closing DLE and the
        // ETX shows up where DLE belongs: the frame is complete but bad.
        {"checksum 0x10 not doubled", cs10_single, S::rejected, {}},
        {"data DLE followed by a byte", {0x10, 0x23, 0x02, 0x10, 0x41, 0x42, 0x00, 0x10, 0x03}, S::lost, {}},
        {"no DLE at the start", {0x41, 0x42}, S::lost, {}},
        {"cut off before the end", {0x10, 0x23, 0x02, 0x01}, S::rejected, {}},
        {"wrong byte for the closing DLE", {0x10, 0x0C, 0x00, 0xF4, 0x55, 0x55}, S::lost, {}},
    };
    for (const auto& c : cases) {
        line.device_sends(c.wire);
        serial::Frame f;
        serial::read_frame(port, f);
        EXPECT_EQ(f.status, c.status) << c.what;
        if (c.status == S::good) {
            EXPECT_EQ(Bytes(f.packet.bytes().begin(), f.packet.bytes().end()), c.data) << c.what;
        }
        if (c.status == S::lost) serial::discard_until_quiet(port);
        EXPECT_TRUE(line.host_sent().empty()) << c.what << ": the frame layer never answers";
    }
    serial::Frame f;
    serial::read_frame(port, f);
    EXPECT_EQ(f.status, serial::FrameStatus::none);
}

}  // namespace
