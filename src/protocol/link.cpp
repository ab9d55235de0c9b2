// SPDX-License-Identifier: MIT
#include "protocol/link.hpp"

#include "protocol/packet_ids.hpp"

namespace protocol {

// Packets cross here in both directions: device IDs become tokens on the way in, tokens become
// device IDs on the way out, both looked up through the capability table. Until that table holds
// link protocol 1 or 2, only the L000 packets can be translated.
int Link::read_packet(Packet& out) {
    for (;;) {
        std::uint16_t id = 0;
        if (transport_.receive(id, out) != device::Received::packet) return 0;
        if (id == EXT_PRODUCT_DATA_ID) continue;
        int token = pktid_from_device(rep_, caps_, id);
        if (token == XFER_CMPLT_MARKER) {
            // A packet too short to carry its command names none.
            token = 0;
            if (out.length >= 2) {
                // The command is little-endian: under A010 the bytes 07 00 give 7, the waypoint
                // transfer, and so token 263.
                int dev = static_cast<std::int16_t>(out.data[0] | out.data[1] << 8);
                token = xfer_cmplt_token(cmnd_from_device(rep_, caps_, dev));
            }
            // A known command that closes no transfer, such as the time request, ends here too.
            if (token == 0) rep_.fatal(core::MSG_TEXT, "invalid command in XFER_CMPLT record");
        }
        return token;
    }
}

bool Link::try_send_packet(int token, std::span<const std::uint8_t> data) {
    // The translation itself can still be fatal; false reports only a failed send.
    int id = pktid_to_device(rep_, caps_, token);
    return transport_.send(static_cast<std::uint16_t>(id), data);
}

void Link::send_packet(int token, std::span<const std::uint8_t> data) {
    if (!try_send_packet(token, data)) rep_.fatal(core::MSG_TEXT, "no acknowledgement from the receiver");
}

void Link::send_command(int command) {
    int dev = cmnd_to_device(rep_, caps_, command);
    const std::uint8_t data[2] = {static_cast<std::uint8_t>(dev & 0xFF), static_cast<std::uint8_t>((dev >> 8) & 0xFF)};
    if (command == VM_CMND_TURN_OFF_PWR)
        transport_.send_unconfirmed(static_cast<std::uint16_t>(pktid_to_device(rep_, caps_, VM_PKTID_COMMAND_DATA)),
                                    data);
    else
        send_packet(VM_PKTID_COMMAND_DATA, data);
}

}  // namespace protocol
