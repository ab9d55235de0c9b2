// SPDX-License-Identifier: MIT
// What the writers check before they write anything: a record whose values
// the format's reader would not give back (or would give back as another
// value) is refused here, naming the record, with the output untouched.
// Shared by the writers, whatever their shape.
#pragma once

#include <string>
#include <string_view>

#include "core/messages.hpp"
#include "core/store.hpp"
#include "formats/writer.hpp"

namespace formats {

// Calls `f` on every point the selection writes: waypoints, route points,
// track points.
template <class F>
void for_each_point(const Selection& sel, F&& f) {
    for (const core::Waypoint* w : sel.waypoint_list) f(*w);
    for (const core::Route* r : sel.route_list)
        for (const core::Waypoint* w : r->points) f(*w);
    for (const core::Track* t : sel.track_list)
        for (const core::Waypoint* w : t->points) f(*w);
}

// "<NAME>", or "a point without a name".
inline std::string point_label(const core::Waypoint& w) {
    if (w.name.empty()) return "a point without a name";
    std::string label = "<";
    label.append(w.name.view());
    label += '>';
    return label;
}

// The writer's refusal: "<NAME>: WHAT: FORMAT files cannot hold it".
[[noreturn]] inline void refuse_point(core::Reporter& rep, const core::Waypoint& w, std::string_view what,
                                      std::string_view format) {
    refuse(rep, point_label(w) + ": " + std::string(what) + ": " + std::string(format) + " files cannot hold it");
}

}  // namespace formats
