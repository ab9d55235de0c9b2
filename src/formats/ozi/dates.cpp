#include "formats/ozi/dates.hpp"

#include <cmath>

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
    char buf[32];
    int n = 0;
    unsigned long long a = units < 0 ? 0ULL - static_cast<unsigned long long>(units)
                                     : static_cast<unsigned long long>(units);
    unsigned long long whole = a / 10000000ULL;
    unsigned long long frac = a % 10000000ULL;
    for (int i = 0; i < 7; ++i) {
        buf[n++] = static_cast<char>('0' + frac % 10);
        frac /= 10;
    }
    buf[n++] = '.';
    do {
        buf[n++] = static_cast<char>('0' + whole % 10);
        whole /= 10;
    } while (whole);
    buf[n++] = units < 0 ? '-' : ' ';
    for (int i = n; i < 12; ++i) *p++ = ' ';
    while (n) *p++ = buf[--n];
    return p;
}

void append_date(std::string& out, std::int64_t units) {
    char buf[32];
    out.append(buf, write_date(buf, units));
}

std::int64_t date_to_time(core::LocalClock& clock, double days) {
    // Beyond this no calendar of the C library reaches.
    if (!(std::fabs(days) < 1e8)) return 0;
    // Rounded to the second, as the writer's seven decimals come from whole
    // seconds.
    return clock.to_utc(std::llround((days - 25569) * 86400));
}

}  // namespace formats::ozi
