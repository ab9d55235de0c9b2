// SPDX-License-Identifier: MIT
#include "serial/speed_switch.hpp"

#include <chrono>
#include <span>

namespace serial {

namespace {

using std::chrono::milliseconds;

// The unit counts its window from its answer, velmor from the answer's
// arrival: the pings must be done a little before, the fallback waited out
// a little after.
constexpr int window_margin_ms = 200;

}  // namespace

// Everything after the answer is timed from its arrival: the pings have to end before the unit's
// window closes, and a failed attempt returns only once that window is over. Until an answer
// comes, the result keeps its default, no_answer, and the port is left as it was.
SwitchOutcome switch_rate(SerialLink& link, Port& port, int baud, const SwitchIds& ids) {
    SwitchOutcome out;
    const int before = port.rate();
    out.rate = before;
    const std::uint8_t off[2] = {0, 0};
    if (!link.send_before(async_enable_id, off, Clock::now() + milliseconds(1000), 300)) return out;
    // Sent low byte first: 57600 is 0xE100 and goes out as 00 E1 00 00.
    const auto b = static_cast<std::uint32_t>(baud);
    const std::uint8_t ask[4] = {static_cast<std::uint8_t>(b), static_cast<std::uint8_t>(b >> 8),
                                 static_cast<std::uint8_t>(b >> 16), static_cast<std::uint8_t>(b >> 24)};
    // Some units acknowledge the request, some do not: only the answer counts.
    link.send_unconfirmed(baud_request_id, ask);
    device::Packet answer;
    if (!link.await_packet(baud_answer_id, answer, Clock::now() + milliseconds(1000))) return out;
    const auto answered_at = Clock::now();
    auto wait_out_fallback = [&] {
        auto end = answered_at + milliseconds(confirm_window_ms + window_margin_ms);
        // Only the rest of the window is slept: 1800 ms after the answer, 2200 - 1800 leaves 400
        // ms. The discard comes last, so that bytes received during the wait do not reach the next
        // exchange.
        auto left = std::chrono::duration_cast<milliseconds>(end - Clock::now()).count();
        if (left > 0) port.pause(static_cast<int>(left));
        port.discard_input();
    };
    // From here on the unit may change its rate by itself, so every failure but `refused` waits
    // out the fallback.
    out.result = SwitchOutcome::Result::unusable;
    // A short answer leaves `answered` at 0, and that is the number raise_line_speed then shows.
    if (answer.length < 4) {
        wait_out_fallback();
        return out;
    }
    // Low byte first again: 00 C2 01 00 gives 0x1C200, 115200. The top byte becomes unsigned
    // before its shift, because 128 or more moved up 24 bits does not fit a signed int.
    out.answered = static_cast<long>(static_cast<std::uint32_t>(answer.data[0] | answer.data[1] << 8 |
                                                                answer.data[2] << 16) |
                                     static_cast<std::uint32_t>(answer.data[3]) << 24);
    const int use = nearest_standard_rate(out.answered);
    // The unit named the rate the port already has, so there is no change to confirm and no window
    // to wait out.
    if (use == before) {
        out.result = SwitchOutcome::Result::refused;
        return out;
    }
    if (use == 0) {
        wait_out_fallback();
        return out;
    }
    // Our ACK of the answer leaves at the old rate; then the line rests.
    port.drain();
    port.pause(settle_ms);
    if (!port.set_rate(use)) {
        wait_out_fallback();
        return out;
    }
    // 1800 ms after the answer. Both pings share this deadline, so the second gets what the first
    // left over.
    const auto window_end = answered_at + milliseconds(confirm_window_ms - window_margin_ms);
    const std::uint8_t ping[2] = {static_cast<std::uint8_t>(ping_command), static_cast<std::uint8_t>(ping_command >> 8)};
    if (link.send_before(ids.command_packet, ping, window_end, 250) &&
        link.send_before(ids.command_packet, ping, window_end, 250)) {
        out.result = SwitchOutcome::Result::switched;
        out.rate = use;
        return out;
    }
    // The old rate is set before the wait, so that the discard at its end also clears what came in
    // after the change back.
    port.set_rate(before);
    out.result = SwitchOutcome::Result::not_confirmed;
    wait_out_fallback();
    return out;
}

int raise_line_speed(SerialLink& link, Port& port, core::Reporter& rep, int wanted, const SwitchIds& ids) {
    static constexpr int auto_rates[] = {115200, 57600, 38400};
    // A fixed rate becomes a list of one, so both cases run through the same loop. The span points
    // at the parameter itself and is good until the return.
    std::span<const int> tries = wanted == 0 ? std::span<const int>(auto_rates) : std::span<const int>(&wanted, 1);
    using R = SwitchOutcome::Result;
    for (int baud : tries) {
        if (baud == port.rate()) return baud;
        SwitchOutcome o = switch_rate(link, port, baud, ids);
        switch (o.result) {
        case R::switched:
            rep.note(core::MSG_TEXT,
                       o.answered == o.rate ? core::format("serial line at %d baud", o.rate)
                                            : core::format("serial line at %d baud (the receiver answered %ld)",
                                                           o.rate, o.answered));
            return o.rate;
        // This case and `refused` end the search. The other two failures go on to the next rate,
        // which they can do because switch_rate has restored the port and waited for the unit's
        // return.
        case R::no_answer:
            rep.warning(core::format("no answer to the request for %d baud: receiver stays at %d baud", baud,
                                     port.rate()));
            return port.rate();
        case R::refused:
            rep.warning(core::format("receiver answered the request for %d baud with %ld: receiver stays at %d baud",
                                     baud, o.answered, port.rate()));
            return port.rate();
        case R::unusable:
            rep.warning(core::format("receiver answered the request for %d baud with %ld, a rate this line cannot "
                                     "take; 2 s lost while it returned to %d baud",
                                     baud, o.answered, port.rate()));
            continue;
        case R::not_confirmed:
            // Names the rate the pings ran at, which comes from the answer and can differ from
            // `baud`.
            rep.warning(core::format("no confirmation at %d baud; 2 s lost while the receiver returned to %d baud",
                                     nearest_standard_rate(o.answered), port.rate()));
            continue;
        }
    }
    rep.warning(core::format("receiver stays at %d baud", port.rate()));
    return port.rate();
}

void lower_line_speed(SerialLink& link, Port& port, core::Reporter& rep, const SwitchIds& ids, bool abort_first) {
    const int before = port.rate();
    if (before == base_rate) return;
    if (abort_first) {
        const std::uint8_t abort[2] = {static_cast<std::uint8_t>(ids.abort_command),
                                       static_cast<std::uint8_t>(ids.abort_command >> 8)};
        link.send_before(ids.command_packet, abort, Clock::now() + milliseconds(1000), 300);
        // What the unit had on its way still comes; an ACK is never handed
        // over, so this takes and acknowledges every packet until the line
        // has been quiet a while.
        device::Packet dropped;
        link.await_packet(ACK_ID, dropped, Clock::now() + milliseconds(150));
    }
    // The switch is tried whether or not the abort was acknowledged; only its own result decides
    // about the warning.
    SwitchOutcome o = switch_rate(link, port, base_rate, ids);
    if (o.result != SwitchOutcome::Result::switched)
        rep.warning(core::format("receiver may still be at %d baud: switch it off and on again", before));
}

}  // namespace serial
