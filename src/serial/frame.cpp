#include "serial/frame.hpp"

namespace serial {

std::uint8_t checksum(std::uint8_t id, std::span<const std::uint8_t> data) {
    unsigned sum = id + static_cast<unsigned>(data.size());
    for (std::uint8_t b : data) sum += b;
    return static_cast<std::uint8_t>(-sum);
}

namespace {

// Reads one byte of a stuffed field. A DLE must be followed by a second DLE;
// a DLE followed by ETX means the frame closed early, anything else that the
// framing is lost.
enum class Stuffed { ok, timeout, closed, bad };

Stuffed read_stuffed(Port& port, std::uint8_t& out) {
    int c = port.getc();
    if (c < 0) return Stuffed::timeout;
    out = static_cast<std::uint8_t>(c);
    if (c != DLE) return Stuffed::ok;
    int d = port.getc();
    if (d < 0) return Stuffed::timeout;
    if (d == DLE) return Stuffed::ok;
    return d == ETX ? Stuffed::closed : Stuffed::bad;
}

}  // namespace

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
    if (sent < n) port.reporter().fatal(core::MSG_TEXT, core::format("send error (%d)", steps[sent]));
}

void read_frame(Port& port, Frame& f) {
    f.packet.length = 0;
    int c = port.getc();
    if (c < 0) {
        f.status = FrameStatus::none;
        return;
    }
    // A frame that closed with DLE ETX is complete and can be answered at
    // once; so can one cut off by a time-out, which has already shown the
    // line quiet. Only a wrong byte leaves the rest of the frame to discard.
    f.status = FrameStatus::lost;
    if (c != DLE) return;
    c = port.getc();
    if (c < 0) {
        f.status = FrameStatus::rejected;
        return;
    }
    f.id = static_cast<std::uint8_t>(c);

    auto fail = [&](Stuffed s) { f.status = s == Stuffed::bad ? FrameStatus::lost : FrameStatus::rejected; };
    std::uint8_t size;
    if (Stuffed s = read_stuffed(port, size); s != Stuffed::ok) return fail(s);
    for (unsigned i = 0; i < size; ++i) {
        if (Stuffed s = read_stuffed(port, f.packet.data[i]); s != Stuffed::ok) return fail(s);
    }
    f.packet.length = size;
    std::uint8_t sum;
    if (Stuffed s = read_stuffed(port, sum); s != Stuffed::ok) return fail(s);
    c = port.getc();
    if (c != DLE) {
        // DLE DLE ETX after the data: a checksum 0x10 sent without its
        // second DLE, then the closing DLE ETX. The frame is complete.
        bool closed = sum == DLE && c == ETX;
        f.status = c < 0 || closed ? FrameStatus::rejected : FrameStatus::lost;
        return;
    }
    c = port.getc();
    if (c != ETX) {
        f.status = c < 0 ? FrameStatus::rejected : FrameStatus::lost;
        return;
    }
    f.status = sum == checksum(f.id, f.packet.bytes()) ? FrameStatus::good : FrameStatus::rejected;
}

void discard_until_quiet(Port& port) {
    while (port.getc() >= 0) {
    }
}

}  // namespace serial
