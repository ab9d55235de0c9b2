// SPDX-License-Identifier: MIT
// The serial transport beneath the device protocol: application packets in
// DLE frames, each acknowledged by the other side.
//
// Sending: the frame goes out and the link waits for the receiver's ACK; a
// NAK sends it again at once, silence sends it again after the ACK wait
// (three times), and a packet from the receiver in the meantime shows that
// it has ours (its ACK was lost on the way). Receiving: every intact frame
// is acknowledged as soon as its last byte is in, a broken one is rejected
// at once with a NAK naming its ID, and a frame the receiver sends again
// because our ACK was lost is acknowledged again but handed up once.
#pragma once

#include <cstdint>
#include <deque>
#include <span>
#include <string>

#include "core/messages.hpp"
#include "device/packet_link.hpp"
#include "serial/frame.hpp"
#include "serial/port.hpp"

namespace serial {

inline constexpr std::uint8_t ACK_ID = 6;
inline constexpr std::uint8_t NAK_ID = 21;

// How long a sent packet waits for its ACK before it goes again, and how
// often it goes again on silence or on a NAK.
inline constexpr int ack_timeout_ms = 1000;
inline constexpr int silence_resends = 3;
inline constexpr int nak_resends = 4;

// A frame equal to the last one received counts as the receiver's resend
// when it comes at least this long after our ACK of it; a receiver sends
// its next packet (which may well be equal: two pause points) right after
// the ACK, a resend only after its own ACK wait.
inline constexpr int resend_gap_ms = 250;

// A receiver that sends bytes but never a frame that checks out (endless
// frame starts, noise) or only acknowledgements would keep every wait
// going: past these the run ends, naming what came. A good line brings a
// valid frame within some 520 bytes (the longest frame, every byte
// doubled), and a stray ACK now and then.
inline constexpr long max_bytes_without_frame = 8 * 1024;
inline constexpr int max_stray_acks = 100;

class SerialLink : public device::PacketLink {
public:
    SerialLink(Port& port, core::Reporter& rep) : port_(port), rep_(rep), reader_(port) {}

    bool send(std::uint16_t id, std::span<const std::uint8_t> data) override;
    void send_unconfirmed(std::uint16_t id, std::span<const std::uint8_t> data) override;
    device::Received receive(std::uint16_t& id, device::Packet& packet) override;
    void set_short_wait(bool short_wait) override;
    void set_receive_wait_ms(int ms) override;
    bool send_within(std::uint16_t id, std::span<const std::uint8_t> data, int ms) override;
    bool lost() const override { return port_.gone(); }
    const char* name() const override { return port_.label().c_str(); }
    // 8N1: ten bits a byte.
    long bytes_per_second() const override { return port_.rate() / 10; }

    // The exchanges of a line-speed switch (serial/speed_switch.hpp), where
    // the two ends may be at different rates for a while: nothing in them
    // is fatal.
    //
    // Sends the packet until it is acknowledged, again after `resend_ms`
    // of silence or at once on a NAK; false when `deadline` came first. A
    // broken frame gets no NAK: it is more likely bytes at the other rate.
    bool send_before(std::uint8_t id, std::span<const std::uint8_t> data, Clock::time_point deadline,
                     int resend_ms);
    // Waits for a packet with ID `id` and acknowledges it; a packet with
    // another ID is acknowledged and dropped, a broken one refused. False
    // when none came before `deadline`.
    bool await_packet(std::uint8_t id, device::Packet& out, Clock::time_point deadline);

    // For tests of the waits: milliseconds instead of the defaults.
    void set_ack_timeout_ms(int ms) { ack_timeout_ms_ = ms; }
    int comm_errors() const { return comm_errors_; }

private:
    enum class Step { packet, ack, nak, none, failed };
    // send() with every wait ending by `limit`.
    bool send_until(std::uint16_t id, std::span<const std::uint8_t> data, Clock::time_point limit);
    // Reads one frame before `deadline` and deals with it: a broken frame
    // is rejected, a data packet acknowledged and kept (a resend only
    // acknowledged). `packet` and `ack` tell the caller what came.
    Step step(Clock::time_point deadline, std::uint8_t& acked_id);
    void acknowledge(std::uint8_t id);
    void reject(std::uint8_t id);
    bool is_resend(const Frame& f) const;

    Port& port_;
    core::Reporter& rep_;
    FrameReader reader_;
    Frame frame_;
    int ack_timeout_ms_ = ack_timeout_ms;
    int comm_errors_ = 0;
    std::uint64_t valid_frame_at_ = 0;  // port_.bytes_read() after the last valid frame
    int stray_acks_ = 0;                // ACK/NAK frames since the last packet
    // Packets received while a send waited for its ACK.
    struct Kept {
        std::uint16_t id;
        device::Packet packet;
    };
    std::deque<Kept> kept_;
    // The last packet handed up, and when our ACK of it went out.
    bool have_last_ = false;
    std::uint8_t last_id_ = 0;
    device::Packet last_;
    Clock::time_point last_ack_{};
    bool answered_ = false;       // the receiver has acknowledged something
    bool no_response_told_ = false;
    bool short_wait_ = false;     // set_short_wait(true) in force
    bool quiet_silence_ = false;  // set_receive_wait_ms: silence is not told
};

}  // namespace serial
