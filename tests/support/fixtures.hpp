// SPDX-License-Identifier: MIT
// Fixtures of the in-process tests: a reporter whose messages a test reads,
// store records built in one line, the geodesy databases of the source tree.
#pragma once

#include <string>

#include "capture.hpp"
#include "core/messages.hpp"
#include "core/store.hpp"
#include "process.hpp"
#include "terrakit/context.hpp"

namespace testsupport {

// A Reporter whose messages end up in text().
struct CapturedReporter {
    Capture cap;
    core::Reporter rep{cap.f};
    std::string text() { return cap.text(); }
};

// A new waypoint at latitude/longitude in `datum`, not yet in any list.
inline core::Waypoint* latlon_waypoint(core::Store& s, const char* name, double lat, double lon,
                                       const char* datum = "WGS84") {
    core::Waypoint* w = s.new_waypoint();
    w->name = name;
    w->lat = lat;
    w->lon = lon;
    w->datum = s.names.intern(datum);
    w->coord_kind = core::COORD_LATLON;
    return w;
}

// The geodesy library reads the databases of the source tree.
inline void use_source_databases(terrakit::Context& ctx) {
    std::string dir = source_dir() + "/data/";
    ctx.ell_path = dir + "ell.cfg";
    ctx.datum_path = dir + "datum.cfg";
    ctx.grid_path = dir + "grid.cfg";
}

}  // namespace testsupport
