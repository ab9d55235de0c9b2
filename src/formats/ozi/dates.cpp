// SPDX-License-Identifier: MIT
#include "formats/ozi/dates.hpp"

#include <cmath>

#include "core/number_text.hpp"

namespace formats::ozi {

namespace {

__int128 floor_div(__int128 a, __int128 b) {
    __int128 q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

}  // namespace

std::int64_t date_units(std::int64_t local) {
    // 1e7 / 86400 = 3125 / 27. Within some 35 million years of 1970 the
    // numerator fits 64 bits (and 128-bit division is a slow library call).
    constexpr std::int64_t reach = std::int64_t{1} << 50;
    if (local > -reach && local < reach) {
        const std::int64_t n = local * 6250 + 27;
        const std::int64_t rounded = n / 54 - (n % 54 < 0);
        return rounded + std::int64_t{25569} * 10000000;
    }
    __int128 q = static_cast<__int128>(local) * 3125;
    __int128 rounded = floor_div(2 * q + 27, 54);
    return static_cast<std::int64_t>(rounded + static_cast<__int128>(25569) * 10000000);
}

char* write_date(char* p, std::int64_t units) {
    const auto a = static_cast<std::uint64_t>(units);
    return core::write_scaled(p, units < 0, units < 0 ? 0 - a : a, 12, 7);
}

void append_date(std::string& out, std::int64_t units) {
    char buf[32];
    out.append(buf, write_date(buf, units));
}

std::optional<std::int64_t> date_to_time(core::LocalClock& clock, double days) {
    // Beyond this no calendar of the C library reaches.
    if (!(std::fabs(days) < 1e8) || days == 0) return std::nullopt;
    // Rounded to the second, as the writer's seven decimals come from whole
    // seconds.
    return clock.to_utc(std::llround((days - 25569) * 86400));
}

}  // namespace formats::ozi
