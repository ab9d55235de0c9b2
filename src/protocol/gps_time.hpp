// Receiver dates as Unix times, and the GPS week-number rollover: the
// week counter of the navigation message has ten bits, so a receiver whose
// firmware predates a rollover dates the present 1024 weeks (about 19.6
// years) too early.
#pragma once

#include <cstdint>

namespace protocol {

// 1989-12-31 00:00:00 UTC, day 0 of Garmin's dates.
inline constexpr std::int64_t garmin_epoch_unix = 631065600;
inline constexpr std::int64_t rollover_seconds = std::int64_t{1024} * 7 * 86400;

// `t` (a Unix time from the receiver) moved forward by 1024 weeks as often
// as it lies more than 1000 weeks before `now` (the computer's clock). A
// date that close to the clock is taken as it is: the computer may be the
// one that is wrong, and no rollover is that small.
std::int64_t correct_week_rollover(std::int64_t t, std::int64_t now);

}  // namespace protocol
