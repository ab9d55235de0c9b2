// SPDX-License-Identifier: MIT
// NMEA 0183 sentences of a live fix, as a serial GPS would send them.
#pragma once

#include <string>
#include <string_view>

#include "live/pvt.hpp"

namespace live {

// "$BODY*CS\r\n", CS the XOR of the body's bytes in two hex digits.
std::string nmea_sentence(std::string_view body);

// The sentences of one fix in the order a receiver sends them: GPRMC,
// GPGGA, GPGSA, GPVTG, then GPGSV when `sats` holds the latest satellite
// record. Without satellite records GGA counts 3 satellites for a 2D fix
// and 4 for a 3D one, the least such a fix needs: readers take a count of 0
// as no fix.
std::string nmea_sentences(const Fix& f, const SatelliteView* sats);

}  // namespace live
