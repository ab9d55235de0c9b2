// SPDX-License-Identifier: MIT
// Dates of OziExplorer files: days since 1899-12-30 (day 25569 is
// 1970-01-01) of the local wall-clock time, with the offset in force at
// that instant, summer time included.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/local_time.hpp"

namespace formats::ozi {

// The date of wall-clock seconds `local` in units of 1e-7 days, as
// local / 86400 + 25569 rounds to seven decimals. Exact integer arithmetic:
// the quotient is a multiple of 1/27 unit and never sits on a rounding
// tie, so the digits equal those of the extended-precision division.
std::int64_t date_units(std::int64_t local);

// Units of 1e-7 as "% 12.7Lf" would write the value, at `p` (room for 32
// characters); returns the end.
char* write_date(char* p, std::int64_t units);
void append_date(std::string& out, std::int64_t units);

// Days since 1899-12-30 back to calendar time, the inverse of the writer's
// dates (to the second); none for a day count no calendar reaches, and for
// day 0, which other programs write for a point without a date.
std::optional<std::int64_t> date_to_time(core::LocalClock& clock, double days);

}  // namespace formats::ozi
