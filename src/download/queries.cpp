// SPDX-License-Identifier: MIT
#include "download/queries.hpp"

#include "protocol/packet_ids.hpp"

namespace download {

using protocol::Link;

// Sends one request per query through the grammar's Link, reads one sentence back and reduces its
// kind to a plain result. The product query clears the capability table first; read_position
// consults that same table, so it belongs after identification. Switching off sends its command
// and reads no sentence.
Identification identify_receiver(PacketGrammar& grammar) {
    Link& link = grammar.link();
    link.caps().reset();
    Identification id;
    const std::uint8_t request[1] = {0};
    if (!link.try_send_packet(protocol::VM_PKTID_PRODUCT_RQST, request)) return id;
    link.transport().set_short_wait(true);
    Sentence s = grammar.parse_sentence();
    // Lifted before the kind is looked at, so both returns below leave the usual wait in place.
    link.transport().set_short_wait(false);
    if (s.kind != Sentence::Kind::product) {
        // A sentence of another kind, such as date_time, also counts as refused.
        id.status = s.kind == Sentence::Kind::end ? Identification::Status::no_answer
                                                  : Identification::Status::refused;
        return id;
    }
    const protocol::ProductData& p = link.product();
    id.status = Identification::Status::known;
    id.identity = Identity{p.product_id, p.software_version, p.description, p.info};
    return id;
}

std::int64_t read_receiver_time(PacketGrammar& grammar) {
    grammar.link().send_command(protocol::VM_CMND_TRANSFER_TIME);
    Sentence s = grammar.expect_sentence();
    return s.kind == Sentence::Kind::date_time ? s.time : -1;
}

std::optional<Position> read_position(PacketGrammar& grammar) {
    if (grammar.link().caps().command_protocol == 1) return std::nullopt;
    grammar.link().send_command(protocol::VM_CMND_TRANSFER_POSN);
    Sentence s = grammar.expect_sentence();
    if (s.kind != Sentence::Kind::position) return std::nullopt;
    return s.position;
}

void switch_off(PacketGrammar& grammar) { grammar.link().send_command(protocol::VM_CMND_TURN_OFF_PWR); }

}  // namespace download
