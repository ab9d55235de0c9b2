// What the track tools read of a record beyond its position: whether it
// has a time and an elevation. In one place, so that the tools agree on it.
#pragma once

#include <cstdint>

#include "core/store.hpp"

namespace filters {

inline bool has_time(const core::Waypoint& w) { return w.time != 0; }
inline bool has_elevation(const core::Waypoint& w) { return w.alt != 0; }

// A time the records can hold as a time (0 reads as "no time").
inline bool time_representable(std::int64_t t) { return t > 0; }

}  // namespace filters
