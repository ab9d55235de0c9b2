// SPDX-License-Identifier: MIT
// Frames on the wire: stuffing of size, data and checksum, and how a read
// frame is judged (good or broken) while the reader keeps in step.
#include <gtest/gtest.h>

#include "capture.hpp"
#include "process.hpp"
#include "pty_line.hpp"
#include "serial/frame.hpp"

namespace {

using testsupport::Bytes;
using testsupport::Capture;
using testsupport::concat;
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

// Each case is followed on the line by a good empty frame 0x0C, which must
// come after the frames the case gives: a broken frame does not cost it,
// and bytes that start no frame are passed over.
TEST_F(Line, ReadJudgesEachFrameAndKeepsInStep) {
    using S = serial::FrameStatus;
    Bytes good_stuffed = frame(0x23, {0x10, 0x00, 0x10});
    Bytes bad_sum = frame(0x23, {0x01, 0x02});
    bad_sum[bad_sum.size() - 3] ^= 0xFF;
    Bytes cs10 = frame(0x06, {0xE8, 0x00});  // checksum 0x10, doubled
    Bytes cs10_single = {0x10, 0x06, 0x02, 0xE8, 0x00, 0x10, 0x10, 0x03};
    struct Seen {
        S status;
        int id;
        bool cut;
        bool operator==(const Seen&) const = default;
    };
    const Seen marker_seen{S::good, 0x0C, false};
    struct Case {
        const char* what;
        Bytes wire;
        std::vector<Seen> frames;  // before the marker
        Bytes data;                // of the first frame when it is good
    } cases[] = {
        {"stuffed data", good_stuffed, {{S::good, 0x23, false}}, {0x10, 0x00, 0x10}},
        {"checksum 0x10 doubled", cs10, {{S::good, 0x06, false}}, {0xE8, 0x00}},
        {"bad checksum, closed frame", bad_sum, {{S::broken, 0x23, false}}, {}},
        // The single DLE of the checksum pairs with the closing DLE and the
        // ETX shows up where DLE belongs: the frame is complete but bad.
        {"checksum 0x10 not doubled", cs10_single, {{S::broken, 0x06, false}}, {}},
        // DLE 0x41 may start a frame: it does, and that one is broken too.
        {"data DLE followed by a byte",
         {0x10, 0x23, 0x02, 0x10, 0x41, 0x42, 0x00, 0x10, 0x03},
         {{S::broken, 0x23, true}, {S::broken, 0x41, false}},
         {}},
        {"no DLE at the start: dropped", {0x41, 0x42}, {}, {}},
        {"lone DLE in front", {0x10}, {}, {}},
        {"DLE DLE in front", {0x10, 0x10}, {}, {}},
        {"closed early by DLE ETX", {0x10, 0x23, 0x02, 0x01, 0x10, 0x03}, {{S::broken, 0x23, false}}, {}},
        {"wrong byte for the closing DLE", {0x10, 0x0C, 0x00, 0xF4, 0x55, 0x55}, {{S::broken, 0x0C, false}}, {}},
        {"cut short by the next frame", {0x10, 0x23, 0x04, 0x01}, {{S::broken, 0x23, true}}, {}},
    };
    const Bytes marker = frame(0x0C, {});
    auto deadline = [] { return serial::Clock::now() + std::chrono::milliseconds(50); };
    serial::FrameReader reader(port);
    for (const auto& c : cases) {
        line.device_sends(concat({c.wire, marker}));
        std::vector<Seen> seen;
        serial::Frame f;
        for (int i = 0; i < 5; ++i) {
            reader.read(f, deadline());
            Seen s{f.status, f.id, f.cut_by_start};
            if (s == marker_seen || f.status == S::none) break;
            if (seen.empty() && f.status == S::good) {
                EXPECT_EQ(Bytes(f.packet.bytes().begin(), f.packet.bytes().end()), c.data) << c.what;
            }
            seen.push_back(s);
        }
        EXPECT_EQ(f.status, S::good) << c.what << ": the marker after it";
        EXPECT_TRUE(seen == c.frames) << c.what << ": " << seen.size() << " frames";
        EXPECT_TRUE(line.host_sent().empty()) << c.what << ": the frame layer never answers";
    }
    // A frame that stops: broken once the gap inside a frame has passed,
    // then nothing.
    line.device_sends({0x10, 0x23, 0x02, 0x01});
    serial::Frame f;
    reader.read(f, deadline());
    EXPECT_EQ(f.status, S::broken);
    reader.read(f, deadline());
    EXPECT_EQ(f.status, S::none);
}

}  // namespace
