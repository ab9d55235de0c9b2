// SPDX-License-Identifier: MIT
#include "download/rollover.hpp"

#include <charconv>

namespace download {

// Turns the rollover setting into seconds to add: parse_rollover reads the choice, and
// rollover_shift multiplies out fixed weeks or compares the unit's clock with now.
std::optional<RolloverSetting> parse_rollover(std::string_view text) {
    if (text == "auto") return RolloverSetting{};
    if (text == "off") return RolloverSetting{false, 0};
    std::int64_t weeks = 0;
    // Digits only, and no more weeks than a 32-bit time field spans.
    const char* end = text.data() + text.size();
    auto r = std::from_chars(text.data(), end, weeks);
    // from_chars accepts a minus sign, so the first character is tested too; empty() is asked
    // first because front() needs a character.
    if (text.empty() || text.front() < '0' || text.front() > '9' || r.ec != std::errc() || r.ptr != end ||
        weeks > 8 * rollover_weeks)
        return std::nullopt;
    return RolloverSetting{false, weeks};
}

std::int64_t rollover_shift(const RolloverSetting& setting, std::int64_t device_time, std::int64_t now) {
    if (!setting.automatic) return setting.weeks * week_seconds;
    if (device_time < 0 || now <= device_time) return 0;
    const std::int64_t period = rollover_weeks * week_seconds;
    const std::int64_t behind = now - device_time;
    // Adding half a period rounds to the nearest wrap: 1023 weeks behind gives wraps 1 and off
    // minus one week, so the shift is 1024 weeks.
    const std::int64_t wraps = (behind + period / 2) / period;
    const std::int64_t off = behind - wraps * period;
    if (wraps == 0 || off > 4 * week_seconds || off < -4 * week_seconds) return 0;
    return wraps * period;
}

}  // namespace download
