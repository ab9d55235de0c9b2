// SPDX-License-Identifier: MIT
// Port names and the taking apart of endpoint bytes into packets.
#include "usb/packet.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "usb/device.hpp"

namespace {

// Checks how port names select a unit and how endpoint bytes are put together into packets. A name
// without the usb: prefix gives nullopt, while one with the prefix but an unusable number gives 0,
// so a caller can tell another kind of port from a bad USB one. The reassembly tests feed bytes in
// with append() and then call next() for what can be taken out.
TEST(UsbPortName, SelectsTheNthUnit) {
    const struct {
        const char* name;
        std::optional<int> unit;
    } cases[] = {
        {"usb:", 1},
        {"usb:1", 1},
        {"usb:2", 2},
        {"USB:3", 3},
        {"usb:0", 0},
        {"usb:x", 0},
        {"usb:2a", 0},
        {"usb:-1", 0},
        {"usb:99999999999", 0},
        {"com1", std::nullopt},
        {"/dev/ttyUSB0", std::nullopt},
        {"usb", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(usb::unit_number(c.name), c.unit) << c.name;
}

// Numbers the data bytes from 0, wrapping at 256, so that a lost or shifted byte changes the value
// found at a given place.
std::vector<std::uint8_t> packet_bytes(std::uint8_t layer, std::uint16_t id, std::size_t size) {
    std::vector<std::uint8_t> data(size), out;
    for (std::size_t i = 0; i < size; ++i) data[i] = static_cast<std::uint8_t>(i);
    usb::encode(layer, id, data, out);
    return out;
}

TEST(UsbReassembler, PacketsSplitAndJoinedAcrossTransfers) {
    // Three packets, the stream cut at every possible point into two
    // transfers: the same three packets come out.
    std::vector<std::uint8_t> stream;
    for (auto [id, size] : {std::pair{255, 40}, {2, 0}, {34, 300}}) {
        auto p = packet_bytes(id == 2 ? usb::layer_usb : usb::layer_app, static_cast<std::uint16_t>(id), size);
        stream.insert(stream.end(), p.begin(), p.end());
    }
    // The stream is 52 + 12 + 312 = 376 bytes long. Both ends are included as cuts, so an empty
    // first or second transfer is tried too.
    for (std::size_t cut = 0; cut <= stream.size(); ++cut) {
        usb::Reassembler r;
        usb::Packet p;
        std::vector<std::pair<int, std::size_t>> got;
        r.append({stream.data(), cut});
        while (r.next(p) == usb::Reassembler::Result::packet) got.push_back({p.id, p.data.size()});
        // The loop above has taken out the packets that were whole; the reassembler must still
        // hold the cut one's beginning for these bytes to complete it.
        r.append({stream.data() + cut, stream.size() - cut});
        while (r.next(p) == usb::Reassembler::Result::packet) {
            got.push_back({p.id, p.data.size()});
            if (p.id == 34) {
                // The last byte of the longest packet: 299 - 256 = 43.
                EXPECT_EQ(p.data[299], 299 % 256);
            }
        }
        std::vector<std::pair<int, std::size_t>> want = {{255, 40}, {2, 0}, {34, 300}};
        EXPECT_EQ(got, want) << "cut at " << cut;
        EXPECT_FALSE(r.partial());
    }
}

TEST(UsbReassembler, OversizedHeaderIsRefusedNotAwaited) {
    usb::Reassembler r;
    usb::Packet p;
    std::vector<std::uint8_t> h = {20, 0, 0, 0, 35, 0, 0, 0, 0x00, 0x00, 0x01, 0x00};  // 65536 bytes
    r.append(h);
    EXPECT_EQ(r.next(p), usb::Reassembler::Result::bad_size);
    EXPECT_EQ(r.bad_size(), 65536u);
    // The refused header is not kept, so the same reassembler can take the next one below.
    EXPECT_FALSE(r.partial());

    h[10] = 0;
    // The size is little-endian in bytes 8 to 11: 00 00 01 00 was 65536, and FF FF 00 00 is 65535.
    h[8] = 0xFF;
    h[9] = 0xFF;  // the largest size taken: waits for its data
    r.append(h);
    EXPECT_EQ(r.next(p), usb::Reassembler::Result::more);
    EXPECT_TRUE(r.partial());
}

}  // namespace
