// SPDX-License-Identifier: MIT
// The Garmin link-layer frame: DLE, packet ID, size, data, checksum, DLE ETX,
// with every DLE in size, data and checksum doubled.
//
// This layer knows bytes and frames only; acknowledgements, resends and the
// packets' meaning live above it (serial/serial_link.hpp).
#pragma once

#include <cstdint>
#include <span>

#include "device/packet_link.hpp"
#include "serial/port.hpp"

namespace serial {

inline constexpr std::uint8_t DLE = 0x10;
inline constexpr std::uint8_t ETX = 0x03;

using Packet = device::Packet;

// Two's complement of the low 8 bits of id + size + data.
std::uint8_t checksum(std::uint8_t id, std::span<const std::uint8_t> data);

// Sends one frame in one write; a byte that cannot be sent is the fatal
// "send error (n)" of its step (1 opening DLE ... 10 ETX).
void send_frame(Port& port, std::uint8_t id, std::span<const std::uint8_t> data);

enum class FrameStatus {
    none,    // no frame started before the deadline
    good,
    broken,  // a frame started (its ID is known) but is not intact
};

struct Frame {
    FrameStatus status = FrameStatus::none;
    std::uint8_t id = 0;
    Packet packet;
    // Broken where a DLE that can start a frame came: either noise made it
    // look like a start, or this frame is not one; the next tells.
    bool cut_by_start = false;
};

// Longest pause between two bytes of one frame: a receiver sends a frame in
// one go, so a longer gap means a byte was lost and the frame is broken.
inline constexpr int frame_gap_ms = 500;

// Reads frames off the line and keeps in step with it. A byte that cannot
// start a frame is dropped at once, up to the next DLE followed by a byte
// that can be a packet ID (neither DLE nor ETX); of a run of DLEs the last
// one counts, so that a stray DLE in front of a frame costs nothing. When a
// frame breaks on a DLE that can start a frame, that DLE starts the next
// one: a frame cut short by a lost byte does not cost the frame after it.
class FrameReader {
public:
    explicit FrameReader(Port& port) : port_(port) {}

    // The next frame, which must start before `deadline`.
    void read(Frame& f, Clock::time_point deadline);

private:
    enum class Stuffed { ok, timeout, closed, restart };
    Stuffed read_stuffed(std::uint8_t& out);
    int next_in_frame();
    bool hunt(Clock::time_point deadline, std::uint8_t& id);

    Port& port_;
    int restart_id_ = -1;  // a frame start (DLE id) met inside the last frame
    int pushed_ = -1;      // a byte read past a broken frame, looked at again
};

}  // namespace serial
