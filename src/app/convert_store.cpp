// SPDX-License-Identifier: MIT
#include "app/convert_store.hpp"

#include "app/convert.hpp"
#include "present/position_display.hpp"

namespace app {

// Hands each selected list of the store to convert_list, one call per route or track, while the
// shorter overload and show_converted_position take datum, grid and zone from the run's options.
void convert_store(Run& r, bool waypoints, bool routes, bool tracks, const std::string& datum,
                   const std::optional<std::string>& grid, const std::optional<std::string>& zone) {
    auto convert = [&](const core::PointList& points) {
        convert_list(r.geodesy, r.reporter, r.store, points, datum, grid, zone);
    };
    // Routes go first, so a route point that cannot be converted ends the run before any waypoint
    // or track is changed.
    if (routes)
        for (const core::Route* route : r.store.route_list) convert(route->points);
    if (waypoints) convert(r.store.waypoint_list);
    if (tracks)
        for (const core::Track* track : r.store.track_list) convert(track->points);
}

void convert_store(Run& r, bool waypoints, bool routes, bool tracks) {
    const core::Options& o = r.options;
    // Without a grid the zone has no effect, since convert_list then yields latitude and
    // longitude.
    convert_store(r, waypoints, routes, tracks, o.datum.value_or("WGS84"), o.grid, o.zone);
}

int show_converted_position(Run& r, double lat, double lon) {
    const core::Options& o = r.options;
    return present::show_converted_position(r.geodesy, r.reporter, r.style, lat, lon, o.datum.value_or("WGS84"),
                                         o.grid, o.zone);
}

}  // namespace app
