/*
 * Each query sends its request, lets the parser take in one sentence and returns what that parse
 * left in the Link; switching off only sends.
 */
#include "protocol/queries.hpp"

#include "protocol/packet_ids.hpp"

namespace protocol {

std::optional<Identity> identify_receiver(Link& link) {
    link.caps().reset();
    const std::uint8_t request[1] = {0};
    if (link.send_packet_acked(VM_PKTID_PRODUCT_RQST, request, true) < 0) return std::nullopt;
    link.port().set_short_timeout();
    int r = link.parser().parse_sentence(true);
    // Restored before the result is looked at, so a failed parse does not leave the short time-out
    // in force.
    link.port().set_normal_timeout();
    if (r != 0) return std::nullopt;
    const ProductData& p = link.product();
    return Identity{p.product_id, p.software_version, p.description, p.info};
}

std::int64_t read_receiver_time(Link& link) {
    link.send_command(VM_CMND_TRANSFER_TIME);
    // Cleared before the parse, so a sentence without a time gives -1, not an earlier answer.
    link.cells.device_time = -1;
    if (link.parser().parse_sentence() != 0) return -1;
    return link.cells.device_time;
}

std::optional<Position> read_position(Link& link) {
    // Checked first, because translating this command under A011 is fatal.
    if (link.caps().command_protocol == 1) return std::nullopt;
    link.send_command(VM_CMND_TRANSFER_POSN);
    link.cells.position.reset();
    if (link.parser().parse_sentence() != 0) return std::nullopt;
    return link.cells.position;
}

void switch_off(Link& link) { link.send_command(VM_CMND_TURN_OFF_PWR); }

}  // namespace protocol
