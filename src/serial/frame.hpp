// The Garmin link-layer frame: DLE, packet ID, size, data, checksum, DLE ETX,
// with every DLE in size, data and checksum doubled.
//
// This layer knows bytes only. Packet kinds, acknowledgements and the grammar
// that consumes packets live above it (protocol/link.hpp), which keeps the
// libraries free of cycles: serial <- protocol <- download.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "serial/port.hpp"

namespace serial {

inline constexpr std::uint8_t DLE = 0x10;
inline constexpr std::uint8_t ETX = 0x03;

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

// Two's complement of the low 8 bits of id + size + data.
std::uint8_t checksum(std::uint8_t id, std::span<const std::uint8_t> data);

// Sends one frame byte by byte; a byte that cannot be sent is the fatal
// "send error (n)" of its step (1 opening DLE ... 10 ETX).
void send_frame(Port& port, std::uint8_t id, std::span<const std::uint8_t> data);

enum class FrameStatus {
    none,      // the line stayed quiet where a frame should start
    good,
    rejected,  // bad, and the line is ready for the answer: the frame was
               // closed by DLE ETX, or cut off by a time-out
    lost,      // a wrong byte where the framing needs DLE or ETX: the rest of
               // the frame is still coming
};

struct Frame {
    FrameStatus status = FrameStatus::none;
    std::uint8_t id = 0;
    Packet packet;
};

// Reads one frame. A `lost` frame has been read up to the first byte that
// did not fit; the caller discards the rest (discard_until_quiet).
void read_frame(Port& port, Frame& f);

// Reads and drops bytes until a read times out.
void discard_until_quiet(Port& port);

}  // namespace serial
