// SPDX-License-Identifier: MIT
// The serial link, the packet layer and the device queries against a device
// played by the test: acknowledgements, rejections, resynchronisation,
// resends both ways and the identification.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "download/queries.hpp"
#include "protocol/packet_ids.hpp"
#include "session.hpp"

namespace {

using namespace protocol;
using testsupport::ack_frame;
using testsupport::Bytes;
using testsupport::concat;
using testsupport::frame;
using Clock = std::chrono::steady_clock;

Bytes nak(std::uint8_t id) { return frame(21, {id, 0}); }

struct LinkTest : ::testing::Test, testsupport::Session {
    Bytes time_packet = frame(14, {12, 22, 0xEA, 0x07, 14, 0, 30, 5});  // 2026-12-22 14:30:05
    Bytes command(int n) { return frame(10, {static_cast<std::uint8_t>(n), 0}); }
    LinkTest() {
        l001_a010();
        caps.date_time = 0;
        caps.date_time_type = 600;
    }
};

TEST_F(LinkTest, PacketsAreAcknowledgedAcknowledgementsAreNot) {
    line.device_sends(concat({ack_frame(10), time_packet}));
    EXPECT_EQ(download::read_receiver_time(grammar), 1797949805);
    EXPECT_EQ(line.host_sent(), concat({command(5), ack_frame(14)}));
    EXPECT_EQ(err.text(), "");
}

// What a noisy line puts in front of a good frame, or where a frame breaks:
// the good frame after it is read at once (the old way of waiting for a
// quiet line would have thrown it away), and only a frame that had begun is
// rejected, with a NAK naming its ID.
TEST_F(LinkTest, NoiseIsDroppedAndBrokenFramesRejectedWithoutWaiting) {
    port.set_rx_timeout_ms(2000);
    Bytes good = frame(51, {1, 2, 3});
    Bytes bad_sum = good;
    bad_sum[bad_sum.size() - 3] ^= 0x01;
    Bytes cut = {0x10, 51, 0x05, 0x01, 0x02};  // ends early: the next frame begins inside it
    struct Case {
        const char* what;
        Bytes before;
        Bytes naks;
    } cases[] = {
        {"stray bytes", {0x00, 0x55, 0xFF, 0x03, 0x7E}, {}},
        {"lone DLE", {0x10}, {}},
        {"DLE ETX of a frame missed", {0x41, 0x10, 0x03}, {}},
        {"DLE DLE", {0x10, 0x10}, {}},
        {"bad checksum", bad_sum, nak(51)},
        // Cut where something that may be a frame starts: the frame that
        // follows decides, and here it is good, so no NAK at all.
        {"single DLE in the data", {0x10, 51, 0x03, 0x10, 0x41, 0x42}, {}},
        {"frame cut short", cut, {}},
        {"garbled end", {0x10, 51, 0x00, 0xCD, 0x55, 0x55}, nak(51)},
    };
    int errors = 0;
    for (const Case& c : cases) {
        line.device_sends(concat({c.before, good}));
        Packet p;
        EXPECT_EQ(link.read_packet(p), VM_PKTID_PVT_DATA) << c.what;
        EXPECT_EQ(Bytes(p.bytes().begin(), p.bytes().end()), (Bytes{1, 2, 3})) << c.what;
        EXPECT_EQ(line.host_sent(), concat({c.naks, ack_frame(51)})) << c.what;
        if (!c.naks.empty()) ++errors;
        EXPECT_EQ(serial_link.comm_errors(), errors) << c.what;
    }
    EXPECT_EQ(err.text(), "");
}

TEST_F(LinkTest, EleventhBadFrameEndsTheInput) {
    Bytes bad = frame(51, {});
    bad[3] ^= 0x01;
    for (int i = 0; i < 11; ++i) line.device_sends(bad);
    Packet p;
    EXPECT_EQ(link.read_packet(p), 0);
    EXPECT_EQ(serial_link.comm_errors(), 10);
    Bytes naks;
    for (int i = 0; i < 10; ++i) naks = concat({naks, nak(51)});
    EXPECT_EQ(line.host_sent(), naks);
    EXPECT_EQ(err.text(), "velmor: Too many serial communication errors. Check cable, connections, drivers etc.\n");
}

// Silence from a line nobody ever answered on is for the caller to explain;
// once the receiver has answered, it is told, and only once.
TEST_F(LinkTest, NoResponseIsToldOnceAfterTheReceiverAnswered) {
    Packet p;
    EXPECT_EQ(link.read_packet(p), 0);
    EXPECT_EQ(err.text(), "");
    line.device_sends(ack_frame(10));
    link.send_command(VM_CMND_TRANSFER_WPT);
    EXPECT_EQ(link.read_packet(p), 0);
    EXPECT_EQ(link.read_packet(p), 0);
    EXPECT_EQ(err.text(), "velmor: No response from serial line. Check cable, connections, drivers etc.\n");
}

TEST_F(LinkTest, TransferCompleteWithoutATransferCommandIsInvalid) {
    for (Bytes data : {Bytes{}, Bytes{7}, Bytes{2, 0}, Bytes{8, 0}}) {
        testsupport::Capture e;
        rep.set_stream(e.f);
        line.device_sends(frame(12, data));
        Packet p;
        EXPECT_THROW(link.read_packet(p), core::FatalExit) << data.size();
        EXPECT_EQ(e.text(), "velmor: Fatal error\nvelmor: invalid command in XFER_CMPLT record\n");
        usleep(300000);  // the next one is no resend of this one
    }
    line.device_sends(frame(12, {4, 0}));
    Packet p;
    EXPECT_EQ(link.read_packet(p), VM_PKTID_XFER_CMPLT_200);
}

TEST_F(LinkTest, RejectionMeansResend) {
    line.device_sends(concat({nak(10), nak(10), ack_frame(10)}));
    link.send_command(VM_CMND_TRANSFER_WPT);
    Bytes cmd = command(7);
    EXPECT_EQ(line.host_sent(), concat({cmd, cmd, cmd}));
    EXPECT_EQ(err.text(), "");
}

TEST_F(LinkTest, FiveRejectionsEndTheRun) {
    for (int i = 0; i < 5; ++i) line.device_sends(nak(10));
    EXPECT_THROW(link.send_command(VM_CMND_TRANSFER_RTE), core::FatalExit);
    Bytes cmd = command(4), five;
    for (int i = 0; i < 5; ++i) five = concat({five, cmd});
    EXPECT_EQ(line.host_sent(), five);
    EXPECT_EQ(err.text(), "velmor: Fatal error\nvelmor: record not acknowledged\n");
}

TEST_F(LinkTest, AcknowledgementForAnotherPacketUsesAWait) {
    line.device_sends(concat({ack_frame(99), ack_frame(10)}));
    link.send_command(VM_CMND_TRANSFER_TIME);
    EXPECT_EQ(line.host_sent(), command(5));
    EXPECT_EQ(err.text(), "velmor: ACK for wrong packet received\n");
}

// The receiver's ACK got lost: the packet goes again after each ACK wait,
// three times, and then the run ends saying what happened.
TEST_F(LinkTest, UnacknowledgedPacketIsSentFourTimesThenTheRunEnds) {
    EXPECT_THROW(link.send_command(VM_CMND_TRANSFER_TIME), core::FatalExit);
    Bytes cmd = command(5);
    EXPECT_EQ(line.host_sent(), concat({cmd, cmd, cmd, cmd}));
    EXPECT_EQ(err.text(), "velmor: Fatal error\nvelmor: no acknowledgement from the receiver\n");
}

TEST_F(LinkTest, ResendAfterALostAcknowledgementIsAcknowledged) {
    std::thread device([&] {
        usleep(150000);
        line.device_sends(ack_frame(10));
    });
    link.send_command(VM_CMND_TRANSFER_TIME);
    device.join();
    EXPECT_EQ(line.host_sent(), concat({command(5), command(5)}));
    EXPECT_EQ(err.text(), "");
}

// An answer instead of the ACK shows the receiver has the packet: it is
// kept for the grammar, and the packet is not sent again.
TEST_F(LinkTest, AnswerInPlaceOfTheAcknowledgementCountsAsOne) {
    line.device_sends(time_packet);
    EXPECT_EQ(download::read_receiver_time(grammar), 1797949805);
    EXPECT_EQ(line.host_sent(), concat({command(5), ack_frame(14)}));
}

// Our ACK got lost and the receiver sends the packet again after its ACK
// wait: acknowledged again, read once. Equal packets right after each other
// (two pause points) are two packets.
TEST_F(LinkTest, ReceiverResendIsReadOnceButEqualPacketsInARowAreNot) {
    port.set_rx_timeout_ms(2000);
    Bytes a = frame(34, {1, 2}), b = frame(34, {3, 4});
    line.device_sends(concat({a, a}));
    Packet p;
    EXPECT_EQ(link.read_packet(p), VM_PKTID_TRK_DATA);
    EXPECT_EQ(link.read_packet(p), VM_PKTID_TRK_DATA);
    EXPECT_EQ(p.data[0], 1);
    EXPECT_EQ(line.host_sent(), concat({ack_frame(34), ack_frame(34)}));
    usleep((serial::resend_gap_ms + 100) * 1000);
    line.device_sends(concat({a, b}));
    EXPECT_EQ(link.read_packet(p), VM_PKTID_TRK_DATA);
    EXPECT_EQ(p.data[0], 3);
    EXPECT_EQ(line.host_sent(), concat({ack_frame(34), ack_frame(34)}));
}

TEST_F(LinkTest, PowerOffIsNotAcknowledgedAndNothingIsRead) {
    // A packet already waiting stays unread: reading it would acknowledge it.
    Bytes waiting = frame(34, {7});
    line.device_sends(waiting);
    download::switch_off(grammar);
    EXPECT_EQ(line.host_sent(), command(8));
    Packet p;
    EXPECT_EQ(link.read_packet(p), VM_PKTID_TRK_DATA);
    EXPECT_EQ(line.host_sent(), ack_frame(34));
}

TEST_F(LinkTest, A011UnitIsNeverAskedForItsPosition) {
    caps.link_protocol = 2;
    caps.command_protocol = 1;
    EXPECT_FALSE(download::read_position(grammar));
    EXPECT_TRUE(line.host_sent().empty());
}

Bytes product_frame() {
    Bytes d = {0xB3, 0x00, 0x72, 0x01};
    for (auto s : {"eTrex Legend", "Basemap"}) {
        d.insert(d.end(), s, s + std::strlen(s));
        d.push_back(0);
    }
    return frame(255, d);
}

const Bytes request = {0x10, 0xFE, 0x01, 0x00, 0x01, 0x10, 0x03};

using Status = download::Identification::Status;

TEST_F(LinkTest, IdentificationWithProtocolArrayAndExtendedProductData) {
    caps.waypoint_type = 103;  // from an earlier receiver: reset first
    Bytes arr = {'P', 0, 0, 'L', 1, 0, 'A', 10, 0, 'A', 100, 0, 'D', 108, 0};
    Bytes ext = frame(248, {'B', 'M', 'A', 'P', 0});
    line.device_sends(concat({ack_frame(254), product_frame(), ext, ext, frame(253, arr)}));
    auto id = download::identify_receiver(grammar);
    ASSERT_EQ(id.status, Status::known);
    EXPECT_EQ(id.identity.product_id, 179);
    EXPECT_EQ(id.identity.software_version, 370);
    EXPECT_EQ(id.identity.description, "eTrex Legend");
    EXPECT_EQ(id.identity.info, std::vector<std::string>{"Basemap"});
    EXPECT_EQ(caps.link_protocol, 1);
    EXPECT_EQ(caps.waypoint_type, 108);
    EXPECT_EQ(caps.route_transfer, -1);
    EXPECT_EQ(line.host_sent(), concat({request, ack_frame(255), ack_frame(248), ack_frame(248), ack_frame(253)}));
    EXPECT_EQ(err.text(), "");
    EXPECT_EQ(port.rx_timeout_ms(), 7000);
}

TEST_F(LinkTest, IdentificationWithoutArrayWaitsOneSecondAndFallsBack) {
    Bytes d = {77, 0, 0x63, 0x01, 'G', 'P', 'S', ' ', '1', '2', 0};  // product 77, version 355
    line.device_sends(concat({ack_frame(254), frame(255, d)}));
    auto t0 = Clock::now();
    auto id = download::identify_receiver(grammar);
    EXPECT_GE(Clock::now() - t0, std::chrono::seconds(1));
    ASSERT_EQ(id.status, Status::known);
    EXPECT_EQ(id.identity.description, "GPS 12");
    EXPECT_TRUE(id.identity.info.empty());
    EXPECT_EQ(caps.waypoint_type, 103);  // array 17
    EXPECT_EQ(caps.proximity_transfer, -1);
    // A healthy unit that answered: no line fault to report, only what was
    // assumed for it.
    EXPECT_EQ(err.text(),
              "velmor: no protocol array from product 77, software 3.55: assumed L001 A010 A100 D103 A200 D201 D103 "
              "A300 D300 A500 D501 A600 D600 A700 D700 (product table)\n");
}

TEST_F(LinkTest, IdentificationOfASilentOrRefusedReceiver) {
    // Nothing at all: the request goes four times, and there is no message
    // here (the caller names the port).
    EXPECT_EQ(download::identify_receiver(grammar).status, Status::no_answer);
    EXPECT_EQ(err.text(), "");
    EXPECT_EQ(line.host_sent(), concat({request, request, request, request}));
    line.device_sends(concat({ack_frame(254), frame(255, {1, 0, 2, 0})}));
    EXPECT_EQ(download::identify_receiver(grammar).status, Status::refused);
    EXPECT_EQ(err.text(), "velmor: invalid ID record\n");
}

}  // namespace
