#include "protocol/gps_time.hpp"

namespace protocol {

std::int64_t correct_week_rollover(std::int64_t t, std::int64_t now) {
    constexpr std::int64_t limit = std::int64_t{1000} * 7 * 86400;
    // Bounded: a date of the early 1980s from a clock set in this century
    // takes two steps at most; a nonsense date does not loop for long.
    for (int i = 0; i < 8 && now - t > limit; ++i) t += rollover_seconds;
    return t;
}

}  // namespace protocol
