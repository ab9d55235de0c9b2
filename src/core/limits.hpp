// SPDX-License-Identifier: MIT
// How long the names and comments of the records may be, and whether routes
// and tracks need names: the readers cut and check what they load against
// it, the native writer marks what goes beyond it. A run without a receiver
// keeps the defaults; a receiver's product data narrows them.
#pragma once

namespace core {

struct NameLimits {
    int waypoint_name = 255;
    int waypoint_comment = 255;
    int route_waypoint_name = 255;
    int route_waypoint_comment = 255;
    int route_name = 255;
    int route_names_required = 0;
    int track_names_required = 0;
};

}  // namespace core
