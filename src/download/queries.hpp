// SPDX-License-Identifier: MIT
// The short exchanges of a receiver session besides the bulk transfers:
// identify the receiver, read its clock and position, switch it off. Each
// is a request followed by one sentence of the packet-stream grammar, and
// each returns what that sentence said.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "download/packet_grammar.hpp"

namespace download {

struct Identity {
    int product_id = -1;
    int software_version = -1;
    std::string description;
    std::vector<std::string> info;
};

struct Identification {
    enum class Status {
        known,
        no_answer,  // nothing took the product request
        refused,    // the product data could not be used
    };
    Status status = Status::no_answer;
    Identity identity;
};

// Resets the capability table, sends the product request and reads the
// product data and protocol array with the short receive time-out.
Identification identify_receiver(PacketGrammar& grammar);

// Seconds since 1970 UTC, -1 when none.
std::int64_t read_receiver_time(PacketGrammar& grammar);

// None under A011, which has no position command.
std::optional<Position> read_position(PacketGrammar& grammar);

void switch_off(PacketGrammar& grammar);

}  // namespace download
