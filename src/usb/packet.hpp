// SPDX-License-Identifier: MIT
// The Garmin USB packet: a 12-byte little-endian header (layer, packet id,
// data size) and the data. There is no framing, checksum or acknowledgement
// on USB: the bus delivers a transfer whole or fails it.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace usb {

inline constexpr std::uint8_t layer_usb = 0;   // the USB protocol layer
inline constexpr std::uint8_t layer_app = 20;  // the application layer, the serial link's packets
inline constexpr int id_data_available = 2;
inline constexpr int id_start_session = 5;
inline constexpr int id_session_started = 6;

inline constexpr std::size_t header_size = 12;
// No packet of the protocols velmor speaks comes near this; a larger size
// is a garbled header, not a packet to wait for.
inline constexpr std::uint32_t max_data_size = 0xFFFF;

struct Packet {
    std::uint8_t layer = 0;
    std::uint16_t id = 0;
    std::vector<std::uint8_t> data;  // reused from packet to packet
};

// The header and data of one packet, as one transfer carries it.
void encode(std::uint8_t layer, std::uint16_t id, std::span<const std::uint8_t> data, std::vector<std::uint8_t>& out);

// Bytes from one endpoint, taken apart into packets: a transfer may end
// inside a packet, and the next one carries the rest.
class Reassembler {
public:
    void append(std::span<const std::uint8_t> bytes) { buf_.insert(buf_.end(), bytes.begin(), bytes.end()); }
    enum class Result { packet, more, bad_size };
    // The next whole packet into `out`; `more` while it is incomplete;
    // `bad_size` for a header whose data size exceeds max_data_size (the
    // buffer is dropped, since nothing after it can be trusted).
    Result next(Packet& out);
    bool partial() const { return pos_ < buf_.size(); }
    std::uint32_t bad_size() const { return bad_size_; }
    void clear() {
        buf_.clear();
        pos_ = 0;
    }

private:
    std::vector<std::uint8_t> buf_;
    std::size_t pos_ = 0;
    std::uint32_t bad_size_ = 0;
};

}  // namespace usb
