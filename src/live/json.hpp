// SPDX-License-Identifier: MIT
// A live fix as one line of JSON, named and measured as gpsd's TPV report
// is, so that gpsd clients can read it.
#pragma once

#include <string>
#include <string_view>

#include "live/pvt.hpp"

namespace live {

// {"class":"TPV",...}\n. Absent values are left out. The receiver's error
// estimates are 2-sigma figures, which are gpsd's 95 % figures as they
// stand (2 sigma is 95.4 %): eph, epv and sep carry them unscaled.
// `extra` is inserted before the closing brace as it stands: either empty
// or fields that begin with a comma (the position in another datum or grid).
std::string json_tpv(const Fix& f, std::string_view device, std::string_view extra = {});

// "2026-12-22T14:30:05.250Z"
std::string iso_time_ms(std::int64_t unix_ms);

// A JSON string literal of `text` (quotes, backslashes and control
// characters escaped).
std::string json_string(std::string_view text);

}  // namespace live
