// The packet layer and the device queries against a device played by the
// test: acknowledgements, rejections, resends and the identification.
#include <gtest/gtest.h>

#include <cstring>

#include <chrono>

#include "protocol/packet_ids.hpp"
#include "protocol/queries.hpp"
#include "session.hpp"

namespace {

using namespace protocol;
using testsupport::ack_frame;
using testsupport::Bytes;
using testsupport::concat;
using testsupport::frame;
using testsupport::nak_frame;
using Clock = std::chrono::steady_clock;

struct LinkTest : ::testing::Test, testsupport::Session {
    Bytes time_packet = frame(14, {12, 22, 0xEA, 0x07, 14, 0, 30, 5});  // 2026-12-22 14:30:05
    Bytes command(int n) { return frame(10, {static_cast<std::uint8_t>(n), 0}); }
};

TEST_F(LinkTest, PacketsAreAcknowledgedAcknowledgementsAreNot) {
    l001_a010();
    caps.date_time = 0;
    caps.date_time_type = 600;
    line.device_sends(concat({ack_frame(10), time_packet}));
    EXPECT_EQ(grammar.parse_sentence(), 0);
    EXPECT_EQ(link.ack.last_kind, 6);
    EXPECT_EQ(link.ack.acked_id, 10);
    EXPECT_FALSE(link.ack.awaiting);
    EXPECT_TRUE(line.host_sent().empty());
    EXPECT_EQ(grammar.parse_sentence(), 0);
    EXPECT_EQ(line.host_sent(), ack_frame(14));
    EXPECT_EQ(link.cells.device_time, 1797949805);
    EXPECT_EQ(err.text(), "");
}

TEST_F(LinkTest, BadChecksumIsRejectedAtOnce) {
    port.set_rx_timeout_ms(2000);
    l001_a010();
    Bytes bad = frame(51, {1, 2, 3});
    bad[bad.size() - 3] ^= 0x01;
    line.device_sends(concat({bad, frame(51, {1, 2, 3})}));
    auto t0 = Clock::now();
    serial::Packet p;
    EXPECT_EQ(link.read_packet(p), VM_PKTID_PVT_DATA);
    EXPECT_LT(Clock::now() - t0, std::chrono::milliseconds(500));
    EXPECT_EQ(line.host_sent(), concat({nak_frame(), ack_frame(51)}));
    EXPECT_EQ(link.comm_errors, 1);
}

TEST_F(LinkTest, LostFramingIsRejectedOnceTheLineIsQuiet) {
    port.set_rx_timeout_ms(300);
    l001_a010();
    line.device_sends({0x10, 51, 0x03, 0x10, 0x41, 0x42});  // single DLE in the data
    auto t0 = Clock::now();
    serial::Packet p;
    link.ack.awaiting = true;
    EXPECT_EQ(link.read_packet(p), 0);  // after the rejection the line stays quiet
    EXPECT_GE(Clock::now() - t0, std::chrono::milliseconds(600));
    EXPECT_EQ(line.host_sent(), nak_frame());
    EXPECT_EQ(link.comm_errors, 1);
    EXPECT_EQ(err.text(), "");
}

TEST_F(LinkTest, EleventhBadFrameEndsTheInput) {
    l001_a010();
    Bytes bad = frame(51, {});
    bad[3] ^= 0x01;
    for (int i = 0; i < 11; ++i) line.device_sends(bad);
    serial::Packet p;
    EXPECT_EQ(link.read_packet(p), 0);
    EXPECT_EQ(link.comm_errors, 10);
    Bytes naks;
    for (int i = 0; i < 10; ++i) naks = concat({naks, nak_frame()});
    EXPECT_EQ(line.host_sent(), naks);
    EXPECT_EQ(err.text(), "velmor: Too many serial communication errors. Check cable, connections, drivers etc.\a\n");
}

TEST_F(LinkTest, NoResponseWarningOnlyWhenNoAcknowledgementIsAwaited) {
    l001_a010();
    serial::Packet p;
    EXPECT_EQ(link.read_packet(p), 0);  // awaiting from the start: silent
    EXPECT_EQ(err.text(), "");
    link.ack.awaiting = false;
    EXPECT_EQ(link.read_packet(p), 0);
    EXPECT_EQ(err.text(), "velmor: No response from serial line. Check cable, connections, drivers etc.\a\n");
}

TEST_F(LinkTest, TransferCompleteWithoutATransferCommandIsInvalid) {
    l001_a010();
    for (Bytes data : {Bytes{}, Bytes{7}, Bytes{2, 0}, Bytes{8, 0}}) {
        testsupport::Capture e;
        rep.set_stream(e.f);
        line.device_sends(frame(12, data));
        serial::Packet p;
        EXPECT_THROW(link.read_packet(p), core::FatalExit) << data.size();
        EXPECT_EQ(e.text(), "velmor: Fatal error\nvelmor: invalid command in XFER_CMPLT record\a\n");
    }
    line.device_sends(frame(12, {4, 0}));
    serial::Packet p;
    EXPECT_EQ(link.read_packet(p), VM_PKTID_XFER_CMPLT_200);
}

TEST_F(LinkTest, RejectionMeansResend) {
    l001_a010();
    line.device_sends(concat({nak_frame(), nak_frame(), ack_frame(10)}));
    link.send_command(VM_CMND_TRANSFER_WPT);
    Bytes cmd = command(7);
    EXPECT_EQ(line.host_sent(), concat({cmd, cmd, cmd}));
    EXPECT_EQ(err.text(), "");
}

TEST_F(LinkTest, FiveRejectionsEndTheRun) {
    l001_a010();
    for (int i = 0; i < 5; ++i) line.device_sends(nak_frame());
    EXPECT_THROW(link.send_command(VM_CMND_TRANSFER_RTE), core::FatalExit);
    Bytes cmd = command(4), five;
    for (int i = 0; i < 5; ++i) five = concat({five, cmd});
    EXPECT_EQ(line.host_sent(), five);
    EXPECT_EQ(err.text(), "velmor: Fatal error\nvelmor: record not acknowledged\a\n");
}

TEST_F(LinkTest, AcknowledgementForAnotherPacketUsesAWait) {
    l001_a010();
    line.device_sends(concat({ack_frame(99), ack_frame(10)}));
    link.send_command(VM_CMND_TRANSFER_TIME);
    EXPECT_EQ(line.host_sent(), command(5));
    EXPECT_EQ(err.text(), "velmor: ACK for wrong packet received\a\n");
}

TEST_F(LinkTest, SilenceInsteadOfAnAcknowledgementIsAParseError) {
    l001_a010();
    EXPECT_THROW(link.send_command(VM_CMND_TRANSFER_TIME), core::FatalExit);
    EXPECT_EQ(err.text(), "velmor: Fatal error\nvelmor: Error parsing serial port: parse error\a\n");
}

TEST_F(LinkTest, PowerOffIsNotAcknowledgedAndNothingIsRead) {
    l001_a010();
    auto t0 = Clock::now();
    switch_off(link);
    EXPECT_LT(Clock::now() - t0, std::chrono::milliseconds(50));
    EXPECT_EQ(line.host_sent(), command(8));
}

TEST_F(LinkTest, A011UnitIsNeverAskedForItsPosition) {
    caps.link_protocol = 2;
    caps.command_protocol = 1;
    EXPECT_FALSE(read_position(link));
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

TEST_F(LinkTest, IdentificationWithProtocolArrayAndExtendedProductData) {
    caps.waypoint_type = 103;  // from an earlier receiver: reset first
    Bytes arr = {'P', 0, 0, 'L', 1, 0, 'A', 10, 0, 'A', 100, 0, 'D', 108, 0};
    Bytes ext = frame(248, {'B', 'M', 'A', 'P', 0});
    line.device_sends(concat({ack_frame(254), product_frame(), ext, ext, frame(253, arr)}));
    auto t0 = Clock::now();
    auto id = identify_receiver(link);
    EXPECT_LT(Clock::now() - t0, std::chrono::milliseconds(200));
    ASSERT_TRUE(id);
    EXPECT_EQ(id->product_id, 179);
    EXPECT_EQ(id->software_version, 370);
    EXPECT_EQ(id->description, "eTrex Legend");
    EXPECT_EQ(id->info, std::vector<std::string>{"Basemap"});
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
    auto id = identify_receiver(link);
    auto took = Clock::now() - t0;
    EXPECT_GE(took, std::chrono::seconds(1));
    EXPECT_LT(took, std::chrono::milliseconds(1300));
    ASSERT_TRUE(id);
    EXPECT_EQ(id->description, "GPS 12");
    EXPECT_TRUE(id->info.empty());
    EXPECT_EQ(caps.waypoint_type, 103);  // array 17
    EXPECT_EQ(caps.proximity_transfer, -1);
    EXPECT_EQ(err.text(), "velmor: No response from serial line. Check cable, connections, drivers etc.\a\n");
}

TEST_F(LinkTest, IdentificationOfASilentOrRefusedReceiverGivesNone) {
    EXPECT_FALSE(identify_receiver(link));  // nothing at all: no message here
    EXPECT_EQ(err.text(), "");
    EXPECT_EQ(line.host_sent(), request);
    line.device_sends(concat({ack_frame(254), frame(255, {1, 0, 2, 0})}));
    EXPECT_FALSE(identify_receiver(link));
    EXPECT_EQ(err.text(), "velmor: invalid ID record\a\n");
}

}  // namespace
