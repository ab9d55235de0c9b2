// SPDX-License-Identifier: MIT
// The line-speed switch of Garmin's serial units, as the technical
// specifications of the GPS 15x/18x sensors describe it:
//
//   host: 0x1C (asynchronous output off, 16-bit 0)       unit: ACK
//   host: 0x30 (the rate wanted, 32-bit)                 unit: perhaps an ACK
//   unit: 0x31 (the rate it will use)                    host: ACK
//   both: about 100 ms, then the new rate
//   host: two command packets 0x3A, within 2 s           unit: ACK each
//
// A unit that gets no confirmation in those 2 s goes back to 9600 baud by
// itself. The rate a unit answers can be a little off the one asked for
// (its clock may not make that rate exactly).
#pragma once

#include <cstdint>

#include "core/messages.hpp"
#include "serial/port.hpp"
#include "serial/serial_link.hpp"

namespace serial {

inline constexpr std::uint8_t async_enable_id = 0x1C;
inline constexpr std::uint8_t baud_request_id = 0x30;
inline constexpr std::uint8_t baud_answer_id = 0x31;
inline constexpr std::uint16_t ping_command = 0x3A;
// The unit's own window for the confirmation, counted from its answer.
inline constexpr int confirm_window_ms = 2000;
// How long the two ends leave the line quiet around the change.
inline constexpr int settle_ms = 100;

// What the unit's command packet looks like on its link protocol.
struct SwitchIds {
    std::uint8_t command_packet = 10;  // 10 on L001, 11 on L002
    std::uint16_t abort_command = 0;   // the abort of a running transfer
};

struct SwitchOutcome {
    enum class Result {
        switched,       // both ends at `rate`
        no_answer,      // no 0x31: the unit takes no speed request
        refused,        // answered with the rate the line has already
        unusable,       // answered a rate no standard rate is close to
        not_confirmed,  // answered, but the pings at the new rate failed
    };
    Result result = Result::no_answer;
    long answered = 0;  // the rate the unit named
    int rate = base_rate;  // the port's rate afterwards
};

// One switch to `baud` (a standard rate). After every result but
// `switched` the port is back at its rate before, and where the unit may
// have changed its rate, its fallback window has been waited out.
SwitchOutcome switch_rate(SerialLink& link, Port& port, int baud, const SwitchIds& ids);

// What --speed asks for: `wanted` a standard rate, or 0 for the fastest
// that works of 115200, 57600 and 38400. Tells the rate in use, or why the
// line stays at 9600. Returns the port's rate.
int raise_line_speed(SerialLink& link, Port& port, core::Reporter& rep, int wanted, const SwitchIds& ids);

// Brings a switched line back to 9600 baud, so that the next program finds
// the unit as it expects it: a transfer still running is aborted first (a
// unit takes no speed request in the middle of one). Nothing here is fatal
// and nothing waits for more than a few seconds; a unit that cannot be
// brought back is told.
void lower_line_speed(SerialLink& link, Port& port, core::Reporter& rep, const SwitchIds& ids, bool abort_first);

}  // namespace serial
