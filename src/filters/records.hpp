// SPDX-License-Identifier: MIT
// What the track tools read of a record beyond its position: whether it
// has a time and an elevation. In one place, so that the tools agree on it.
#pragma once

#include <cstdint>

#include "core/store.hpp"

namespace filters {

inline bool has_time(const core::Waypoint& w) { return w.has_time; }
inline bool has_elevation(const core::Waypoint& w) { return w.has_alt; }

// A time the tools give a record: not before 1970, which the file formats
// and receivers cannot all hold, and far from the end of the integer.
inline bool time_representable(std::int64_t t) { return t >= 0 && t < (std::int64_t{1} << 53); }

}  // namespace filters
