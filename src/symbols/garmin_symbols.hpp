// SPDX-License-Identifier: MIT
// Garmin's own waypoint symbol names, as its mapping software writes them in
// GPX <sym> elements and receivers read them.
#pragma once

#include <string_view>

namespace symbols {

struct GarminSymbolName {
    int number;        // the symbol number of Waypoint::symbol
    const char* name;
    bool primary;      // false: an alias, read but never written
};

// In the order of Garmin's list (alphabetical by primary name).
extern const GarminSymbolName garmin_symbol_names[];
extern const int garmin_symbol_name_count;

// The primary Garmin name of a symbol number, or empty when it has none.
std::string_view garmin_symbol_name(int number);

// The number for a Garmin name or alias, ignoring case; -1 when unknown.
int symbol_from_garmin_name(std::string_view name);

}  // namespace symbols
