// SPDX-License-Identifier: MIT
// Small stores for the track tool tests.
#pragma once

#include <cstdint>
#include <string>

#include "core/store.hpp"

namespace filtertest {

// A time or altitude of 0 stands for none here, to keep the tables short;
// tests of a real 0 set it on the record.
struct Point {
    double lat, lon;
    std::int64_t time = 0;
    double alt = 0;
    bool segment = false;
};

inline core::Track* add_track(core::Store& s, const std::string& name, std::initializer_list<Point> points) {
    core::Track* t = s.new_track();
    t->name = s.text(name);
    t->number = static_cast<int>(s.track_list.size() + 1);
    for (const Point& p : points) {
        core::Waypoint* w = s.new_waypoint();
        w->lat = p.lat;
        w->lon = p.lon;
        if (p.time) w->set_time(p.time);
        if (p.alt) w->set_alt(p.alt);
        w->new_segment = p.segment || t->points.empty();
        w->coord_kind = core::COORD_LATLON;
        t->points.push_back(w);
    }
    s.track_list.push_back(t);
    return t;
}

inline core::Waypoint* add_waypoint(core::Store& s, const std::string& name, double lat, double lon,
                                    std::int64_t time = 0) {
    core::Waypoint* w = s.new_waypoint();
    w->name = s.text(name);
    w->lat = lat;
    w->lon = lon;
    if (time) w->set_time(time);
    w->coord_kind = core::COORD_LATLON;
    s.waypoint_list.push_back(w);
    return w;
}

}  // namespace filtertest
