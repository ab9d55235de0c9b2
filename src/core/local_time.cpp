// SPDX-License-Identifier: MIT
#include "core/local_time.hpp"

#include <cstddef>
#include <ctime>
#include <initializer_list>

namespace core {

namespace {

std::int64_t floor_div(std::int64_t a, std::int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// Days from 1970-01-01 to a proleptic Gregorian date (H. Hinnant).
std::int64_t days_from_civil(std::int64_t y, int m, int d) {
    y -= m <= 2;
    const std::int64_t era = floor_div(y, 400);
    const std::int64_t yoe = y - era * 400;
    const std::int64_t doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

bool gmtoff(std::int64_t utc, std::int64_t& off, int* dst = nullptr) {
    std::time_t t = static_cast<std::time_t>(utc);
    std::tm tm;
    if (!localtime_r(&t, &tm)) return false;
    off = tm.tm_gmtoff;
    if (dst) *dst = tm.tm_isdst;
    return true;
}

// The zone's standard offset at `utc`: its offset where summer time is not
// in force, else that of the nearest instant before (then after) it
// without summer time. Summer time lasts less than a year, and a month's
// step cannot pass over a winter.
bool standard_offset(std::int64_t utc, std::int64_t& off) {
    int dst = 0;
    if (!gmtoff(utc, off, &dst)) return false;
    if (dst <= 0) return true;
    constexpr std::int64_t step = 28 * 86400;
    for (int dir : {-1, 1})
        for (int k = 1; k <= 14; ++k) {
            std::int64_t o = 0;
            if (gmtoff(utc + dir * k * step, o, &dst) && dst <= 0) {
                off = o;
                return true;
            }
        }
    return true;  // summer time for ever: its offset is the zone's
}

// Every zone's offset lies within this of UTC, so the instant of a local
// time lies within it of the local time read as UTC.
constexpr std::int64_t max_offset = 15 * 3600;

}  // namespace

std::int64_t civil_seconds(std::int64_t year, int month, int day, int hour, int minute, int second) {
    std::int64_t m0 = month - 1;
    year += floor_div(m0, 12);
    m0 -= floor_div(m0, 12) * 12;
    std::int64_t days = days_from_civil(year, static_cast<int>(m0) + 1, 1) + day - 1;
    return days * 86400 + static_cast<std::int64_t>(hour) * 3600 + static_cast<std::int64_t>(minute) * 60 + second;
}

void civil_from_days(std::int64_t z, std::int64_t& y, int& m, int& d) {
    // H. Hinnant's algorithm, the inverse of days_from_civil.
    z += 719468;
    const std::int64_t era = floor_div(z, 146097);
    const auto doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = static_cast<std::int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    if (m <= 2) ++y;
}

CivilTime civil_time(std::int64_t seconds) {
    CivilTime c;
    const std::int64_t days = floor_div(seconds, 86400);
    const auto in_day = static_cast<int>(seconds - days * 86400);
    civil_from_days(days, c.year, c.month, c.day);
    c.hour = in_day / 3600;
    c.minute = in_day / 60 % 60;
    c.second = in_day % 60;
    return c;
}

bool LocalClock::zone_offset(std::int64_t utc, std::int64_t& off) const {
    return basis_ == TimeBasis::standard ? standard_offset(utc, off) : gmtoff(utc, off);
}

std::int64_t LocalClock::find_offset(std::int64_t utc) {
    std::int64_t off = 0;
    if (!zone_offset(utc, off)) return 0;
    // Offsets change on whole minutes at most a few times a year: one that
    // holds at both ends of the UTC hour holds within it. The two more
    // calls pay only when a second instant of the hour is asked for: times
    // far apart cost one call each.
    std::int64_t start = floor_div(utc, 3600) * 3600;
    if (start != missed_hour_) {
        missed_hour_ = start;
        return off;
    }
    std::int64_t a = 0, b = 0;
    if (zone_offset(start, a) && zone_offset(start + 3599, b) && a == off && b == off) {
        from_ = start;
        to_ = start + 3600;
        offset_ = off;
    }
    return off;
}

std::int64_t LocalClock::solve(std::int64_t local, int& solutions) {
    // The offsets in force within reach of `local`, sampled more densely
    // than any zone changes its offset twice.
    std::int64_t offsets[7];
    std::size_t count = 0;
    for (std::int64_t k = -3; k <= 3; ++k) {
        std::int64_t o = offset(local + k * (max_offset / 3));
        bool seen = false;
        for (std::size_t i = 0; i < count; ++i) seen = seen || offsets[i] == o;
        if (!seen) offsets[count++] = o;
    }
    solutions = 0;
    std::int64_t best = 0;
    for (std::size_t i = 0; i < count; ++i) {
        std::int64_t o = offsets[i];
        std::int64_t t = local - o;
        if (offset(t) != o) continue;
        if (solutions == 0 || t < best) best = t;
        ++solutions;
    }
    if (solutions == 0) best = local - offset(local - max_offset);  // skipped: the offset before
    return best;
}

std::int64_t LocalClock::find_utc(std::int64_t local) {
    std::int64_t hour = floor_div(local, 3600);
    int n = 0;
    std::int64_t t = solve(local, n);
    // The whole hour maps with one offset when both its ends do so alone.
    int n1 = 0, n2 = 0;
    std::int64_t first = hour * 3600;
    std::int64_t t1 = solve(first, n1);
    std::int64_t t2 = solve(first + 3599, n2);
    if (n1 == 1 && n2 == 1 && first - t1 == first + 3599 - t2) {
        hour_from_ = first;
        hour_to_ = first + 3600;
        hour_offset_ = first - t1;
    }
    return t;
}

}  // namespace core
