#include "formats/ozi/dates.hpp"

#include <cmath>
#include <ctime>

namespace formats::ozi {

namespace {

// Calendar time of local standard time 1970-01-01 plus `days` days and
// `seconds` seconds; -1 when mktime cannot represent it.
std::int64_t local_standard_time(long long days, long long seconds) {
    std::tm t{};
    t.tm_year = 70;
    t.tm_mday = static_cast<int>(1 + days);
    t.tm_sec = static_cast<int>(seconds);
    t.tm_isdst = 0;
    std::time_t r = std::mktime(&t);
    return r == static_cast<std::time_t>(-1) ? -1 : static_cast<std::int64_t>(r);
}

__int128 floor_div(__int128 a, __int128 b) {
    __int128 q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

}  // namespace

std::int64_t local_standard_epoch() { return local_standard_time(0, 0); }

std::int64_t date_units(std::int64_t time, std::int64_t epoch) {
    // 1e7 / 86400 = 3125 / 27
    __int128 q = static_cast<__int128>(time - epoch) * 3125;
    __int128 rounded = floor_div(2 * q + 27, 54);
    return static_cast<std::int64_t>(rounded + static_cast<__int128>(25569) * 10000000);
}

void append_date(std::string& out, std::int64_t units) {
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
    for (int i = n; i < 12; ++i) out += ' ';
    while (n) out += buf[--n];
}

std::int64_t DateReader::to_time(double days) {
    // Beyond this mktime has nothing to give and the day count would not
    // fit the conversion's fields.
    if (!(std::fabs(days) < 1e8)) return 0;
    long long d = static_cast<long long>(days);  // fraction cut off
    long long seconds = static_cast<long long>((days - static_cast<double>(d)) * 86400 + 0.5);
    if (!have_day_ || d != day_) {
        day_ = d;
        day_start_ = local_standard_time(d - 25569, 0);
        have_day_ = true;
    }
    if (day_start_ == -1) return 0;
    return day_start_ + seconds;
}

}  // namespace formats::ozi
