// SPDX-License-Identifier: MIT
// The device protocol's view of the transport: packets named by VM_PKTID_
// tokens over whatever device::PacketLink carries them, and the command
// sender. The translation between tokens and the receiver's packet IDs
// follows the link protocol in the capability table.
//
// The Link only pulls from and pushes to the transport; the grammar above
// pulls tokens from it, and nothing here calls back up.
#pragma once

#include <cstdint>
#include <span>

#include "core/messages.hpp"
#include "device/packet_link.hpp"
#include "protocol/capabilities.hpp"

namespace protocol {

using Packet = device::Packet;

class Link {
public:
    Link(device::PacketLink& transport, Capabilities& caps, ProductData& product, core::Reporter& rep)
        : transport_(transport), caps_(caps), product_(product), rep_(rep) {}

    // The next packet's token with its data in `out`; 0 for the end of the
    // input (silence where a packet should start, or a line too bad to go
    // on). The extended product data packet is passed over.
    int read_packet(Packet& out);

    // Sends and returns once the receiver has taken the packet; fatal "no
    // acknowledgement from the receiver" when it never does.
    void send_packet(int token, std::span<const std::uint8_t> data);
    // The same, but false instead of the fatal end (identification: no
    // receiver at all).
    bool try_send_packet(int token, std::span<const std::uint8_t> data);
    // Power-off goes out unconfirmed, every other command confirmed.
    void send_command(int command);

    device::PacketLink& transport() { return transport_; }
    Capabilities& caps() { return caps_; }
    ProductData& product() { return product_; }
    core::Reporter& reporter() { return rep_; }

private:
    device::PacketLink& transport_;
    Capabilities& caps_;
    ProductData& product_;
    core::Reporter& rep_;
};

}  // namespace protocol
