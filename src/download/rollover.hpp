// SPDX-License-Identifier: MIT
// The GPS week-number rollover: a unit whose firmware counts the GPS week in
// ten bits dates everything it reports 1024 weeks (19.6 years) early once
// the count has wrapped. velmor moves every time it reads from such a unit
// forward by the wrapped weeks, and every time it sends back by as many,
// so that the unit's own records stay as it keeps them.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace download {

inline constexpr std::int64_t week_seconds = 7 * 24 * 3600;
inline constexpr std::int64_t rollover_weeks = 1024;

struct RolloverSetting {
    bool automatic = true;  // from the unit's clock
    std::int64_t weeks = 0;  // when not automatic: the weeks to add (0: off)
};

// "auto", "off" or a number of weeks; none for anything else.
std::optional<RolloverSetting> parse_rollover(std::string_view text);

// The seconds to add to a time read from the unit. Automatic: the multiple
// of 1024 weeks by which the unit's clock (seconds since 1970, -1 when it
// has none) is behind `now`, when it is behind by one within four weeks
// (the unit's clock is GPS time; a computer clock may be off a little); 0
// otherwise, for a clock that is wrong in some other way (a unit without a
// fix since its battery went is no rollover to correct).
std::int64_t rollover_shift(const RolloverSetting& setting, std::int64_t device_time, std::int64_t now);

}  // namespace download
