#include "protocol/link.hpp"

#include "protocol/packet_ids.hpp"

namespace protocol {

SentenceParser& Link::parser() {
    if (!parser_) rep_.fatal(core::MSG_TEXT, "internal error, no packet parser");
    return *parser_;
}

void Link::send_packet(int token, std::span<const std::uint8_t> data) {
    int id = pktid_to_device(rep_, caps_, token);
    serial::send_frame(port_, static_cast<std::uint8_t>(id), data);
}

void Link::acknowledge(std::uint8_t device_id) {
    const std::uint8_t data[2] = {device_id, 0};
    send_packet(VM_PKTID_ACK_BYTE, data);
}

void Link::reject() {
    const std::uint8_t data[2] = {2, 0};  // the rejected ID is not carried
    send_packet(VM_PKTID_NAK_BYTE, data);
}

int Link::read_packet(serial::Packet& out) {
    for (;;) {
        serial::read_frame(port_, frame_);
        switch (frame_.status) {
        case serial::FrameStatus::none:
            if (!ack.awaiting)
                rep_.report(false, core::MSG_TEXT,
                            "No response from serial line. Check cable, connections, drivers etc.");
            return 0;
        case serial::FrameStatus::lost:
            serial::discard_until_quiet(port_);
            [[fallthrough]];
        case serial::FrameStatus::rejected:
            if (comm_errors > 9) {
                rep_.report(false, core::MSG_TEXT,
                            "Too many serial communication errors. Check cable, connections, drivers etc.");
                return 0;
            }
            ++comm_errors;
            reject();
            continue;
        case serial::FrameStatus::good:
            break;
        }
        const serial::Packet& p = frame_.packet;
        if (frame_.id == EXT_PRODUCT_DATA_ID) {
            acknowledge(frame_.id);
            continue;
        }
        int token = pktid_from_device(rep_, caps_, frame_.id);
        if (token == XFER_CMPLT_MARKER) {
            // A packet too short to carry its command names none.
            token = 0;
            if (p.length >= 2) {
                int dev = static_cast<std::int16_t>(p.data[0] | p.data[1] << 8);
                token = xfer_cmplt_token(cmnd_from_device(rep_, caps_, dev));
            }
            if (token == 0) rep_.fatal(core::MSG_TEXT, "invalid command in XFER_CMPLT record");
        }
        // Answer first: the receiver is waiting, and a packet the grammar
        // later refuses has still arrived intact.
        if (token != VM_PKTID_ACK_BYTE && token != VM_PKTID_NAK_BYTE) acknowledge(frame_.id);
        out = p;
        return token;
    }
}

int Link::send_packet_acked(int token, std::span<const std::uint8_t> data, bool silence_ok) {
    int id = pktid_to_device(rep_, caps_, token);
    serial::send_frame(port_, static_cast<std::uint8_t>(id), data);
    for (int wait = 1; wait <= 5; ++wait) {
        ack.last_kind = 0;
        ack.awaiting = true;
        if (parser().parse_sentence(silence_ok) < 0) return -1;
        if (ack.last_kind == 6) {
            if (ack.acked_id == id) return 0;
            rep_.report(false, core::MSG_TEXT, "ACK for wrong packet received");
        } else if (ack.last_kind == 21 && wait < 5) {
            serial::send_frame(port_, static_cast<std::uint8_t>(id), data);
        }
    }
    rep_.fatal(core::MSG_TEXT, "record not acknowledged");
}

int Link::send_command(int command) {
    int dev = cmnd_to_device(rep_, caps_, command);
    const std::uint8_t data[2] = {static_cast<std::uint8_t>(dev & 0xFF), static_cast<std::uint8_t>((dev >> 8) & 0xFF)};
    if (command == VM_CMND_TURN_OFF_PWR)
        send_packet(VM_PKTID_COMMAND_DATA, data);
    else
        send_packet_acked(VM_PKTID_COMMAND_DATA, data);
    return 0;
}

}  // namespace protocol
