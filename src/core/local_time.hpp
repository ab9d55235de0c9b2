// SPDX-License-Identifier: MIT
// Local time of the host's time zone: the wall clock (summer time
// included), for the times a user types, and local standard time (summer
// time left out), the clock of the OziExplorer and WP+ files, whose dates
// then never repeat or skip an hour, so that writing and reading are exact
// inverses in every zone.
#pragma once

#include <cstdint>
#include <limits>

namespace core {

// Seconds since 1970-01-01 00:00 of a proleptic Gregorian date and time,
// counted as if in UTC. Months beyond 1..12 move the year, and days, hours,
// minutes and seconds beyond their ranges carry over, as timegm does.
std::int64_t civil_seconds(std::int64_t year, int month, int day, int hour, int minute, int second);

// The proleptic Gregorian date of a count of days since 1970-01-01, as
// civil_seconds counts them.
void civil_from_days(std::int64_t days, std::int64_t& year, int& month, int& day);

// The years a time in every file velmor writes can have: four digits, and
// no year 0, which xsd:dateTime lacks. A writer refuses any other with
// year_range_message rather than write another time.
inline constexpr std::int64_t first_file_year = 1, last_file_year = 9999;
inline constexpr const char* year_range_message = "time beyond the years 0001 to 9999";
inline bool file_year(std::int64_t year) { return year >= first_file_year && year <= last_file_year; }

// A count of seconds as civil_seconds counts them, broken down.
struct CivilTime {
    std::int64_t year = 1970;
    int month = 1, day = 1, hour = 0, minute = 0, second = 0;
};
CivilTime civil_time(std::int64_t seconds);

// Which clock a LocalClock keeps: the wall clock; local standard time,
// with the zone's standard offset at each instant (not 1970's: the zone's
// history counts); or UTC itself (ozi_time: utc, as other converters
// write OziExplorer files).
enum class TimeBasis { wall, standard, utc };

class LocalClock {
public:
    explicit LocalClock(TimeBasis basis = TimeBasis::wall) : basis_(basis) {}

    // Local time minus UTC at the instant `utc`, in seconds; 0 outside the
    // C library's calendar.
    std::int64_t offset(std::int64_t utc) {
        if (basis_ == TimeBasis::utc) return 0;
        return utc >= from_ && utc < to_ ? offset_ : find_offset(utc);
    }

    // Wall-clock seconds of `utc`, counted as civil_seconds counts them.
    std::int64_t to_local(std::int64_t utc) { return utc + offset(utc); }

    // The instant whose wall-clock time is `local`: the inverse of
    // to_local. In the hour that repeats when summer time ends, the first
    // of the two instants; in the hour skipped when it begins, the offset
    // in force before the change (so 02:30 of a skipped hour is 03:30).
    std::int64_t to_utc(std::int64_t local) {
        if (basis_ == TimeBasis::utc) return local;
        return local >= hour_from_ && local < hour_to_ ? local - hour_offset_ : find_utc(local);
    }

private:
    // The offset of the clock's kind at `utc` from the C library; false
    // outside its calendar.
    bool zone_offset(std::int64_t utc, std::int64_t& off) const;

    TimeBasis basis_;
    // The two outside their cached ranges.
    std::int64_t find_offset(std::int64_t utc);
    std::int64_t find_utc(std::int64_t local);
    std::int64_t solve(std::int64_t local, int& solutions);

    // A UTC range over which the offset is known.
    std::int64_t from_ = 0, to_ = 0, offset_ = 0;
    // The UTC hour of the last instant outside it.
    std::int64_t missed_hour_ = std::numeric_limits<std::int64_t>::min();
    // A local hour all of whose times have one instant, `hour_offset_` away.
    std::int64_t hour_from_ = 0, hour_to_ = 0, hour_offset_ = 0;
};

}  // namespace core
