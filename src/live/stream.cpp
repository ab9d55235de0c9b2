// SPDX-License-Identifier: MIT
#include "live/stream.hpp"

#include <array>
#include <chrono>

#include "protocol/packet_ids.hpp"

namespace live {

namespace {

using Clock = std::chrono::steady_clock;

std::array<std::uint8_t, 2> command_data(int device_command) {
    return {static_cast<std::uint8_t>(device_command & 0xFF), static_cast<std::uint8_t>((device_command >> 8) & 0xFF)};
}

enum class Ended { signal, output };

Ended read_records(device::PacketLink& line, std::uint16_t pvt_id, core::Reporter& rep, FixSink& sink,
                   TimeShift& shift, const StreamTiming& t) {
    const auto silence = std::chrono::milliseconds(t.silence_ms);
    auto last_fix = Clock::now();
    bool silence_told = false, short_told = false;
    std::optional<SatelliteView> sats;
    Clock::time_point sats_at{};
    std::uint16_t id = 0;
    device::Packet packet;
    for (;;) {
        if (rep.interrupted()) return Ended::signal;
        // A record that came in (and was acknowledged) goes out before a
        // signal is looked at again.
        device::Received got = line.receive(id, packet);
        // The link has said why it cannot go on.
        if (got == device::Received::failed) core::end_run(255);
        auto now = Clock::now();
        if (got == device::Received::packet && id == pvt_id) {
            if (auto pvt = decode_pvt(packet.bytes())) {
                bool fresh = sats && now - sats_at < silence;
                // Judged by a record with a fix: the date of a unit that has
                // none yet may be anything.
                if (!shift.known && pvt->fix >= 2 && pvt->fix <= 5) {
                    auto unit_time = pvt_time_ms(*pvt);
                    if (unit_time) shift.known = shift.decide ? shift.decide(*unit_time / 1000) : 0;
                }
                sink.fix(fix_of(*pvt, shift.known.value_or(0)), fresh ? &*sats : nullptr);
                last_fix = now;
                silence_told = false;
                if (sink.failed_output()) return Ended::output;
            } else if (!short_told) {
                short_told = true;
                rep.warning(core::format("position record of %u bytes, %zu expected (ignored)",
                                         static_cast<unsigned>(packet.length), pvt_size));
            }
        } else if (got == device::Received::packet && id == satellite_packet_id) {
            // A short one is passed over: the fixes go out without it.
            if (auto v = decode_satellites(packet.bytes())) {
                sats = v;
                sats_at = now;
            }
        }
        if (!silence_told && now - last_fix >= silence) {
            silence_told = true;
            rep.note(core::MSG_TEXT,
                       core::format("no position from the receiver for %d s", t.silence_ms / 1000));
            sink.silence();
        }
        sink.tick();
        if (sink.failed_output()) return Ended::output;
    }
}

}  // namespace

void require_live(core::Reporter& rep, const protocol::Capabilities& caps) {
    // The PVT packet exists under L001 only, its commands under A010 only.
    if (caps.pvt < 0 || caps.link_protocol != 1 || caps.command_protocol != 0)
        rep.fatal(core::MSG_TEXT, "receiver cannot send live positions");
}

void stream_fixes(device::PacketLink& line, const protocol::Capabilities& caps, core::Reporter& rep, FixSink& sink,
                  TimeShift shift, const StreamTiming& t) {
    require_live(rep, caps);
    const auto command_id =
        static_cast<std::uint16_t>(protocol::pktid_to_device(rep, caps, protocol::VM_PKTID_COMMAND_DATA));
    const auto pvt_id = static_cast<std::uint16_t>(protocol::pktid_to_device(rep, caps, protocol::VM_PKTID_PVT_DATA));
    const auto start = command_data(protocol::cmnd_to_device(rep, caps, protocol::VM_CMND_START_PVT_DATA));
    const auto stop = command_data(protocol::cmnd_to_device(rep, caps, protocol::VM_CMND_STOP_PVT_DATA));

    // Once the receiver streams, a signal must not end the run before it
    // is told to stop.
    rep.on_signal = core::Reporter::OnSignal::wake;
    // A start cut short by a signal still gets its stop below: the unit may
    // have taken it.
    if (!line.send(command_id, start) && !rep.interrupted())
        rep.fatal(core::MSG_TEXT, "no acknowledgement from the receiver");
    line.set_receive_wait_ms(t.wait_ms);

    // From here on, signals wait until the receiver is stopped and the
    // outputs are complete.
    auto stop_stream = [&] {
        rep.on_signal = core::Reporter::OnSignal::hold;
        if (line.lost()) return;
        try {
            line.send_within(command_id, stop, t.stop_ms);
        } catch (const core::FatalExit&) {
            // Reported already; the run is ending for its first reason.
        }
    };
    Ended ended;
    try {
        ended = read_records(line, pvt_id, rep, sink, shift, t);
    } catch (const core::FatalExit&) {
        // The output holds every fix up to the error.
        stop_stream();
        sink.finish();
        throw;
    }
    stop_stream();
    sink.finish();
    rep.on_signal = core::Reporter::OnSignal::end_run;
    rep.check_interrupt();  // a signal ends the run by that signal
    rep.fatal(core::MSG_WRITE, ended == Ended::output ? sink.failed_output().value_or("output") : "output");
}

}  // namespace live
