// The short exchanges of a receiver session besides the bulk transfers:
// identify the receiver, read its clock and position, switch it off. Each
// is a request followed by one sentence of the packet-stream grammar,
// whose actions leave the answer in the Link's result cells.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "protocol/link.hpp"

namespace protocol {

struct Identity {
    int product_id = -1;
    int software_version = -1;
    std::string description;
    std::vector<std::string> info;
};

// Resets the capability table, sends the product request and reads the
// product data and protocol array with the short receive time-out. None
// when the receiver does not answer or its product data is refused.
std::optional<Identity> identify_receiver(Link& link);

// Seconds since 1970 UTC, -1 when none.
std::int64_t read_receiver_time(Link& link);

// None under A011, which has no position command.
std::optional<Position> read_position(Link& link);

void switch_off(Link& link);

}  // namespace protocol
