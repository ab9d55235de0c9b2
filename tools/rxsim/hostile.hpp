// SPDX-License-Identifier: MIT
// Receivers that do not play fair, for the tests of velmor's bounds: each
// mode takes over once the host has sent a command (identification goes
// as usual), so that velmor meets it in the middle of a transfer.
//
//   frame-starts  endless frame starts (DLE and an ID, again and again),
//                 never a frame that ends
//   ack-flood     ACK frames without end, never a data packet
//   endless       the transfer never ends: its last record comes again and
//                 again in place of the transfer-complete packet
//   nan           the float fields of every track point (altitude, depth or
//                 distance) are NaN, once with a quiet NaN, once with the
//                 bytes FF FF FF FF
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "profile.hpp"

namespace rxsim {

enum class Hostile { none, frame_starts, ack_flood, endless, nan };

// The mode of a --hostile argument; false for an unknown name.
bool parse_hostile(const std::string& name, Hostile& out);

// frame-starts and ack-flood: the bytes to send, as fast as the line takes
// them, for as long as the host listens. Empty for the other modes.
std::vector<std::uint8_t> flood_bytes(Hostile mode);

// nan: the script of a command with its track points' floats made NaN.
void poison_floats(Script& script, int track_point_id);

// endless: the packet to send instead of the next one, `next`: the last
// record again when `next` completes the transfer. False to send `next`.
bool endless_instead(const ScriptPacket& next, const ScriptPacket& last_record, int complete_id,
                     ScriptPacket& out);

}  // namespace rxsim
