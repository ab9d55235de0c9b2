// SPDX-License-Identifier: MIT
// The boundary between the receiver's transport and the device protocol
// above it.
//
// A PacketLink carries application packets: a device packet ID and up to 255
// bytes of data. Everything below the boundary belongs to the transport: on
// the serial line the DLE framing, checksums, ACK/NAK, resends and their
// timers (serial::SerialLink); on USB its own packet headers. Nothing below
// calls back up: the packet-stream grammar pulls packets with receive() and
// pushes them with send(), and a transport keeps its own retry state.
//
//     app ── download/upload (grammar, records) ── protocol (IDs, queries)
//                                   │
//                           device::PacketLink      <- this header
//                          ┌────────┴────────┐
//                 serial::SerialLink     (USB link)
//                          │
//                    serial::Port (bytes, one poll loop)
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace device {

// One packet's data as the program holds it: at most 255 bytes, kept inline
// so that receiving a track point allocates nothing.
struct Packet {
    std::uint8_t length = 0;
    std::array<std::uint8_t, 255> data{};

    std::span<const std::uint8_t> bytes() const { return {data.data(), length}; }
    void assign(std::span<const std::uint8_t> b) {
        length = static_cast<std::uint8_t>(b.size() > 255 ? 255 : b.size());
        for (std::size_t i = 0; i < length; ++i) data[i] = b[i];
    }
};

// What a receive() brings: a packet with its device ID, or the reason there
// is none.
enum class Received {
    packet,   // `id` and `packet` hold the next application packet
    silence,  // the receive wait passed without the start of a packet
    failed,   // the line is too bad to go on (the link has said why)
};

class PacketLink {
public:
    virtual ~PacketLink() = default;

    // Sends one packet and returns once the receiver has taken it; false
    // when it never did (the link tried again as its transport allows and
    // gave up). Packets the receiver sends meanwhile are kept for receive().
    virtual bool send(std::uint16_t id, std::span<const std::uint8_t> data) = 0;

    // Sends one packet without waiting to learn whether it arrived (the
    // power-off command, after which the receiver answers nothing).
    virtual void send_unconfirmed(std::uint16_t id, std::span<const std::uint8_t> data) = 0;

    // The next packet from the receiver, already confirmed to it. A packet
    // the receiver sent twice because its confirmation was lost comes once.
    virtual Received receive(std::uint16_t& id, Packet& packet) = 0;

    // While the product request waits for an answer that may never come
    // (the protocol array), the receive wait is short.
    virtual void set_short_wait(bool short_wait) = 0;

    // A receive wait of `ms` whose silence is the caller's to explain (the
    // live stream counts its own gaps): the link tells nothing of it.
    virtual void set_receive_wait_ms(int ms) = 0;

    // send(), but given up after `ms` in all, resends included (the stop
    // command of a run that is ending).
    virtual bool send_within(std::uint16_t id, std::span<const std::uint8_t> data, int ms) = 0;

    // True once the receiver has gone from the line (unplugged, its
    // pseudo-terminal closed): nothing more can be sent to it.
    virtual bool lost() const = 0;

    // The name of the line for messages ("/dev/ttyUSB0").
    virtual const char* name() const = 0;

    // The fewest bytes a second the line carries while the receiver sends:
    // the grammar's deadline for a whole transfer is made from it.
    virtual long bytes_per_second() const = 0;
};

}  // namespace device
