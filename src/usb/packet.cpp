// SPDX-License-Identifier: MIT
#include "usb/packet.hpp"

namespace usb {

void encode(std::uint8_t layer, std::uint16_t id, std::span<const std::uint8_t> data, std::vector<std::uint8_t>& out) {
    // Drops what the reused buffer held and leaves the header bytes not set below at zero.
    out.assign(header_size, 0);
    out[0] = layer;
    out[4] = static_cast<std::uint8_t>(id & 0xFF);
    out[5] = static_cast<std::uint8_t>(id >> 8);
    auto n = static_cast<std::uint32_t>(data.size());
    // Low byte first: 300 data bytes (0x12C) put 2C 01 00 00 in bytes 8 to 11.
    for (int i = 0; i < 4; ++i) out[8 + i] = static_cast<std::uint8_t>(n >> (8 * i));
    out.insert(out.end(), data.begin(), data.end());
}

Reassembler::Result Reassembler::next(Packet& out) {
    std::size_t left = buf_.size() - pos_;
    if (left < header_size) return Result::more;
    const std::uint8_t* h = buf_.data() + pos_;
    std::uint32_t size = h[8] | h[9] << 8 | h[10] << 16 | static_cast<std::uint32_t>(h[11]) << 24;
    if (size > max_data_size) {
        bad_size_ = size;
        clear();
        return Result::bad_size;
    }
    // pos_ has not moved, so the next call reads this header again with more bytes behind it. The
    // check above keeps the subtraction from wrapping.
    if (left - header_size < size) return Result::more;
    out.layer = h[0];
    out.id = static_cast<std::uint16_t>(h[4] | h[5] << 8);
    out.data.assign(h + header_size, h + header_size + size);
    // With a size of 8, pos_ moves on by 20, to the next packet's header.
    pos_ += header_size + size;
    // Keep the buffer from growing over a long transfer.
    if (pos_ == buf_.size()) clear();
    return Result::packet;
}

}  // namespace usb
