// SPDX-License-Identifier: MIT
#include "serial/frame.hpp"

namespace serial {

std::uint8_t checksum(std::uint8_t id, std::span<const std::uint8_t> data) {
    unsigned sum = id + static_cast<unsigned>(data.size());
    for (std::uint8_t b : data) sum += b;
    return static_cast<std::uint8_t>(-sum);
}

void send_frame(Port& port, std::uint8_t id, std::span<const std::uint8_t> data) {
    // The whole frame goes out in one write: a system call per byte costs
    // a noticeable share of an upload's time. Each byte keeps the step that
    // names it in a send error.
    std::uint8_t bytes[2 * 257 + 4];
    std::uint8_t steps[sizeof bytes];
    std::size_t n = 0;
    auto add = [&](std::uint8_t b, int step) {
        bytes[n] = b;
        steps[n++] = static_cast<std::uint8_t>(step);
    };
    auto add_stuffed = [&](std::uint8_t b, int step) {
        add(b, step);
        if (b == DLE) add(DLE, step + 1);
    };
    auto size = static_cast<std::uint8_t>(data.size());
    add(DLE, 1);
    add(id, 2);
    add_stuffed(size, 3);
    for (std::uint8_t b : data) add_stuffed(b, 5);
    add_stuffed(checksum(id, data), 7);
    add(DLE, 9);
    add(ETX, 10);
    std::size_t sent = port.put_block(std::span<const std::uint8_t>(bytes, n));
    if (sent < n) port.send_failed(steps[sent]);
}

int FrameReader::next_in_frame() {
    return port_.read_byte(Clock::now() + std::chrono::milliseconds(frame_gap_ms));
}

// Drops bytes up to a frame start; false when none came before `deadline`.
bool FrameReader::hunt(Clock::time_point deadline, std::uint8_t& id) {
    if (restart_id_ >= 0) {
        id = static_cast<std::uint8_t>(restart_id_);
        restart_id_ = -1;
        return true;
    }
    int c = pushed_ >= 0 ? pushed_ : port_.read_byte(deadline);
    pushed_ = -1;
    for (;;) {
        if (c < 0) return false;
        if (c != DLE) {
            c = port_.read_byte(deadline);
            continue;
        }
        int d = port_.read_byte(deadline);
        if (d < 0) return false;
        if (d == DLE) continue;  // the later DLE may be the start
        if (d == ETX) {
            c = port_.read_byte(deadline);  // the end of a frame we missed
            continue;
        }
        id = static_cast<std::uint8_t>(d);
        return true;
    }
}

// One byte of a stuffed field: a DLE must be doubled. DLE ETX closes the
// frame early; DLE and any other byte may be the start of the next frame.
FrameReader::Stuffed FrameReader::read_stuffed(std::uint8_t& out) {
    int c = next_in_frame();
    if (c < 0) return Stuffed::timeout;
    out = static_cast<std::uint8_t>(c);
    if (c != DLE) return Stuffed::ok;
    int d = next_in_frame();
    if (d < 0) return Stuffed::timeout;
    if (d == DLE) return Stuffed::ok;
    if (d == ETX) return Stuffed::closed;
    restart_id_ = d;
    return Stuffed::restart;
}

void FrameReader::read(Frame& f, Clock::time_point deadline) {
    f.packet.length = 0;
    f.cut_by_start = false;
    if (!hunt(deadline, f.id)) {
        f.status = FrameStatus::none;
        return;
    }
    f.status = FrameStatus::broken;
    auto field = [&](std::uint8_t& out) {
        Stuffed s = read_stuffed(out);
        if (s == Stuffed::restart) f.cut_by_start = true;
        return s == Stuffed::ok;
    };
    std::uint8_t size;
    if (!field(size)) return;
    for (unsigned i = 0; i < size; ++i)
        if (!field(f.packet.data[i])) return;
    std::uint8_t sum;
    if (!field(sum)) return;
    int c = next_in_frame();
    if (c != DLE) {
        // DLE DLE ETX after the data: a checksum 0x10 sent without its
        // second DLE, then the closing DLE ETX; the frame is over. Any other
        // byte is looked at again as the line's next byte.
        if (c >= 0 && !(sum == DLE && c == ETX)) pushed_ = c;
        return;
    }
    c = next_in_frame();
    if (c != ETX) {
        if (c >= 0 && c != DLE) {
            restart_id_ = c;
            f.cut_by_start = true;
        }
        return;
    }
    if (sum != checksum(f.id, std::span<const std::uint8_t>(f.packet.data.data(), size))) return;
    f.packet.length = size;
    f.status = FrameStatus::good;
}

}  // namespace serial
