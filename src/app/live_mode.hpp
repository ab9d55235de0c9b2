// SPDX-License-Identifier: MIT
// The live position job of receiver mode.
#pragma once

#include <cstdint>
#include <optional>

#include "app/run.hpp"
#include "device/packet_link.hpp"
#include "download/rollover.hpp"

namespace app {

// The seconds by which the unit's times are moved (week-number rollover),
// said once when the unit's date (its clock, or a live record's) showed the
// need (receiver_mode.cpp).
std::int64_t time_shift(Run& r, const download::RolloverSetting& setting, std::int64_t device_time);

// Streams the identified receiver's fixes to the outputs of the options
// until the run is stopped; ends the run (by the signal that stopped it, or
// with the error). `clock_shift` is the rollover shift its clock showed; a
// unit without a clock is judged by the date of its first record.
[[noreturn]] void live_mode(Run& r, device::PacketLink& line, const download::RolloverSetting& rollover,
                            std::optional<std::int64_t> clock_shift);

}  // namespace app
