// SPDX-License-Identifier: MIT
// The live stream of A800: the start command, the receiver's records as
// fixes for the outputs until the run is stopped, then the stop command.
//
// The run stops on a signal (Ctrl-C, SIGTERM, SIGHUP, or SIGPIPE from an
// output pipe whose reader went away), on an output that cannot be written
// or on a fatal error of the link. In each case the receiver is told to stop
// (unless it has gone), the outputs are completed and the run ends: by the
// signal, or with the error. A receiver that falls silent is told of once per
// silence, and the stream goes on when it comes back.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "core/messages.hpp"
#include "device/packet_link.hpp"
#include "live/pvt.hpp"
#include "protocol/capabilities.hpp"

namespace live {

// Where the fixes go.
class FixSink {
public:
    virtual ~FixSink() = default;
    // One record; `sats` is the latest satellite record, when one came
    // within the silence time.
    virtual void fix(const Fix& f, const SatelliteView* sats) = 0;
    // The receiver has sent no record for the silence time.
    virtual void silence() = 0;
    // After every receive wait, record or not (for work done at intervals).
    virtual void tick() = 0;
    // The output that could not be written, once one could not.
    virtual std::optional<std::string> failed_output() const = 0;
    // The stream has ended: every output made complete.
    virtual void finish() = 0;
};

struct StreamTiming {
    // One receive wait; bounds how soon a link that does not watch the
    // signal pipe (USB) notices a signal.
    int wait_ms = 250;
    int silence_ms = 5000;
    int stop_ms = 1000;  // for the stop command's acknowledgement
};

// The seconds added to the unit's dates (the week-number rollover): known
// from the unit's clock, or decided from the date of its first record by
// `decide` (a unit without a clock; none: no shift).
struct TimeShift {
    std::optional<std::int64_t> known;
    std::function<std::int64_t(std::int64_t unit_time)> decide;
};

// Fatal "receiver cannot send live positions" unless the receiver has A800
// (over the link and command protocols that carry it).
void require_live(core::Reporter& rep, const protocol::Capabilities& caps);

// Streams into `sink` until the run is stopped, and ends the run.
[[noreturn]] void stream_fixes(device::PacketLink& line, const protocol::Capabilities& caps, core::Reporter& rep,
                               FixSink& sink, TimeShift shift = {}, const StreamTiming& timing = {});

}  // namespace live
