// SPDX-License-Identifier: MIT
// Garmin's unit of latitude and longitude: 2^31 semicircles are 180
// degrees. The receiver records and the GPX writer's choice of digits both
// count in it.
#pragma once

#include <cmath>
#include <cstdint>

namespace core {

inline double semicircles_to_degrees(std::int64_t s) { return static_cast<double>(s) * 45.0 * (1.0 / 536870912.0); }

// `deg` limited to +-limit (NaN as 0), in semicircles cut toward zero.
// +180 gives 2^31: the caller decides whether it folds onto -180.
inline std::int64_t degrees_to_semicircles(double deg, double limit) {
    if (std::isnan(deg))
        deg = 0;
    else if (deg > limit)
        deg = limit;
    else if (deg < -limit)
        deg = -limit;
    return static_cast<std::int64_t>(deg * 536870912.0 / 45.0);
}

}  // namespace core
