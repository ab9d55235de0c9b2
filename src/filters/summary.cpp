// SPDX-License-Identifier: MIT
#include "filters/summary.hpp"

#include <algorithm>
#include <cmath>

#include "core/messages.hpp"
#include "filters/geodesy.hpp"
#include "filters/records.hpp"

namespace filters {

// Measures point lists and words the result as a report. summary_text passes each track and route
// to list_block, which formats what list_figures gathers in a single pass over the points, and
// then adds the waypoint count and the limits found by bounding_box. Tracks are measured segment
// by segment, routes as one line. Optional figures stay unset when no point supplies them, and
// list_block tests them before it prints.
ListFigures list_figures(const core::PointList& points, bool segments) {
    ListFigures f;
    f.points = points.size();
    const core::Waypoint* first_timed = nullptr;
    const core::Waypoint* last_timed = nullptr;
    std::optional<double> reference;  // last elevation counted
    for (std::size_t i = 0; i < points.size(); ++i) {
        const core::Waypoint& p = *points[i];
        bool starts = i == 0 || (segments && p.new_segment);
        if (starts) ++f.segments;
        if (has_time(p)) {
            if (!first_timed) first_timed = &p;
            last_timed = &p;
        }
        if (has_elevation(p)) {
            if (!f.has_elevation) f.highest = f.lowest = p.alt;
            f.has_elevation = true;
            f.highest = std::max(f.highest, p.alt);
            f.lowest = std::min(f.lowest, p.alt);
            if (!reference) reference = p.alt;
            // From a reference of 100 m, 102 m adds nothing, but 104 m adds the full 4 m and
            // becomes the new reference. A slow climb is thus counted whole once it has passed the
            // threshold.
            if (p.alt > *reference + climb_hysteresis) {
                f.ascent += p.alt - *reference;
                reference = p.alt;
            } else if (p.alt < *reference - climb_hysteresis) {
                f.descent += *reference - p.alt;
                reference = p.alt;
            }
        }
        // The first point of a segment has no leg behind it, so the gap adds neither length nor
        // speed. Its time and elevation have already been taken above.
        if (starts) continue;
        const core::Waypoint& q = *points[i - 1];
        double d = distance(q.lat, q.lon, p.lat, p.lon);
        f.length += d;
        // Only a growing time gives a speed; equal times would divide by zero.
        if (has_time(p) && has_time(q) && p.time > q.time) {
            double dt = static_cast<double>(p.time - q.time);
            double v = d / dt;
            if (v >= moving_speed) f.moving += p.time - q.time;
            if (!f.max_speed || v > *f.max_speed) f.max_speed = v;
        }
    }
    // Taken in list order, so it is negative when the times run backwards; duration_text prints
    // the sign.
    if (first_timed) f.duration = last_timed->time - first_timed->time;
    return f;
}

std::optional<Box> bounding_box(const core::PointList& points) {
    if (points.empty()) return std::nullopt;
    // South starts at the north pole and north at the south pole, so the first point replaces
    // both.
    Box b{90, -90, 0, 0};
    std::vector<double> lons;
    lons.reserve(points.size());
    for (const core::Waypoint* p : points) {
        b.south = std::min(b.south, p->lat);
        b.north = std::max(b.north, p->lat);
        double lon = std::remainder(p->lon, 360.0);
        // 180 and -180 are the same meridian and must sort as one value. A longitude of 190
        // becomes -170.
        lons.push_back(lon == 180 ? -180 : lon);
    }
    std::sort(lons.begin(), lons.end());
    // The box leaves out the widest stretch of longitude without a point.
    double widest = lons.front() + 360 - lons.back();
    // Begins with the stretch across the date line as the widest. For -170 and 170 that is 20
    // degrees, but the one between them is 340, so the box becomes west 170, east -170.
    b.west = lons.front();
    b.east = lons.back();
    for (std::size_t i = 1; i < lons.size(); ++i)
        if (lons[i] - lons[i - 1] > widest) {
            widest = lons[i] - lons[i - 1];
            b.west = lons[i];
            b.east = lons[i - 1];
        }
    return b;
}

namespace {

std::string length_text(double m) {
    if (m < 1000) return core::format("%.0f m", m);
    return core::format("%.3f km", m / 1000);
}

std::string duration_text(std::int64_t s) {
    const char* sign = s < 0 ? "-" : "";
    // The sign is set apart first, since the remainders of a negative number would be negative
    // too: -90 seconds reads -0:01:30.
    s = std::llabs(s);
    return core::format("%s%lld:%02lld:%02lld", sign, static_cast<long long>(s / 3600),
                        static_cast<long long>(s / 60 % 60), static_cast<long long>(s % 60));
}

std::string latlon_text(double v, char plus, char minus) {
    return core::format("%.6f%c", std::fabs(v), v < 0 ? minus : plus);
}

void list_block(std::string& out, const char* kind, const core::Route& r, bool segments) {
    ListFigures f = list_figures(r.points, segments);
    out += core::format("%s \"%s\": %zu points", kind, r.name.str().c_str(), f.points);
    if (segments) out += core::format(" in %zu segment%s", f.segments, f.segments == 1 ? "" : "s");
    out += "\n  length " + length_text(f.length);
    if (f.duration) {
        out += ", duration " + duration_text(*f.duration) + ", moving " + duration_text(f.moving);
    } else if (segments) {
        out += ", no times";
    }
    out += "\n";
    if (f.has_elevation)
        out += core::format("  ascent %.0f m, descent %.0f m (changes under %.0f m ignored), highest %.1f m, lowest %.1f m\n",
                            f.ascent, f.descent, climb_hysteresis, f.highest, f.lowest);
    else
        out += "  no elevations\n";
    if (f.max_speed) out += core::format("  maximum speed %.1f km/h\n", *f.max_speed * 3.6);
}

}  // namespace

std::string summary_text(const core::Store& store) {
    std::string out;
    for (const core::Track* t : store.track_list) list_block(out, "track", *t, true);
    for (const core::Route* r : store.route_list) list_block(out, "route", *r, false);
    out += core::format("waypoints: %zu", store.waypoint_list.size());
    if (auto b = bounding_box(store.waypoint_list))
        out += ", within " + latlon_text(b->south, 'N', 'S') + " to " + latlon_text(b->north, 'N', 'S') + ", " +
               latlon_text(b->west, 'E', 'W') + " to " + latlon_text(b->east, 'E', 'W');
    out += "\n";
    return out;
}

}  // namespace filters
