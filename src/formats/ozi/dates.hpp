// Dates of OziExplorer files: days since 1899-12-30 (day 25569 is
// 1970-01-01), counted in local standard time, daylight saving off.
#pragma once

#include <cstdint>
#include <string>

namespace formats::ozi {

// Calendar time of 1970-01-01 00:00:00 local standard time.
std::int64_t local_standard_epoch();

// The date of `time` in units of 1e-7 days, as (time - epoch) / 86400 +
// 25569 rounds to seven decimals. Exact integer arithmetic: the quotient
// is a multiple of 1/27 unit and never sits on a rounding tie, so the
// digits equal those of the extended-precision division.
std::int64_t date_units(std::int64_t time, std::int64_t epoch);

// Appends units of 1e-7 as "% 12.7Lf" would write the value.
void append_date(std::string& out, std::int64_t units);

// Days since 1899-12-30 back to calendar time through the local-time
// conversion; 0 when it fails. Remembers the start of the last day, so
// that the points of one track cost one conversion per day (the
// standard-time offset does not change within a day).
class DateReader {
public:
    std::int64_t to_time(double days);

private:
    long long day_ = 0;
    std::int64_t day_start_ = -1;
    bool have_day_ = false;
};

}  // namespace formats::ozi
