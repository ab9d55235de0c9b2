// SPDX-License-Identifier: MIT
// Store builder of the native format tests.
#pragma once

#include "fixtures.hpp"

namespace nativetest {

// A WGS 84 waypoint whose name is quoted when it has to be, as the reader
// would set it.
inline core::Waypoint* latlon_point(core::Store& s, const char* name, double lat, double lon, double alt = 0) {
    core::Waypoint* w = testsupport::latlon_waypoint(s, name, lat, lon);
    w->name_quoted = core::needs_quoting(name) && *name;
    w->set_alt(alt);
    return w;
}

}  // namespace nativetest
