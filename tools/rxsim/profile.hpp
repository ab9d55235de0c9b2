// SPDX-License-Identifier: MIT
// A receiver profile for rxsim: what the simulated unit answers to the
// product request, to each command and to other packets, as packets written
// by hand (packet ID plus hex data) or built by a few helpers.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace rxsim {

struct ScriptPacket {
    std::uint8_t id = 0;
    std::vector<std::uint8_t> data;
};

using Script = std::vector<ScriptPacket>;

struct Profile {
    int link = 1;                    // L001 or L002: packet IDs of commands, time, position
    bool resend_on_timeout = false;  // resend when the host's ACK does not come
    Script product_request;          // answer to packet 254
    std::map<int, Script> commands;  // by device command number
    std::map<int, Script> packets;   // by packet ID of other host packets

    int command_packet_id() const { return link == 2 ? 11 : 10; }
    int records_packet_id() const { return link == 2 ? 35 : 27; }
};

// Reads a profile; on error returns false with "line N: message" in `error`.
// A packet may carry at most `max_data` bytes: 255 on the serial link, more
// on USB.
bool read_profile(const std::string& path, Profile& out, std::string& error, std::size_t max_data = 255);

}  // namespace rxsim
