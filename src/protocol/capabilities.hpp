// SPDX-License-Identifier: MIT
// The capability table: which protocols and record types the connected
// receiver speaks, and the length limits of its names and comments.
// Every entry is -1 until a receiver announces it.
#pragma once

#include <string>
#include <vector>

#include "core/limits.hpp"

namespace protocol {

struct Capabilities {
    int link_protocol = -1;     // L000/L001/L002 -> 0/1/2
    int command_protocol = -1;  // A010/A011 -> 0/1

    int waypoint_transfer = -1;  // A100
    int waypoint_type = -1;
    int waypoint_category_transfer = -1;  // A101
    int waypoint_category_type = -1;

    int route_transfer = -1;  // A200 -> 0, A201 -> 1
    int route_header_type = -1;
    int route_waypoint_type = -1;
    int route_link_type = -1;

    int track_transfer = -1;  // A300/A301/A302 -> 0/1/2
    int track_header_type = -1;
    int track_point_type = -1;

    int proximity_transfer = -1;  // A400
    int proximity_type = -1;
    int almanac_transfer = -1;  // A500
    int almanac_type = -1;
    int date_time = -1;  // A600
    int date_time_type = -1;
    int flightbook_transfer = -1;  // A650
    int flightbook_type = -1;
    int position = -1;  // A700
    int position_type = -1;
    int pvt = -1;  // A800
    int pvt_type = -1;
    int a801 = -1;
    int a801_type = -1;
    int a802 = -1;
    int a802_type = -1;
    int a900 = -1;
    int a901 = -1;
    int a902 = -1;
    int a903 = -1;
    int lap_transfer = -1;  // A906
    int lap_type = -1;
    int run_transfer = -1;  // A1000
    int run_type = -1;
    int workout_transfer = -1;  // A1002
    int workout_type = -1;
    int workout_occurrence_transfer = -1;  // A1003
    int workout_occurrence_type = -1;
    int fitness_profile = -1;  // A1004
    int fitness_profile_type = -1;
    int workout_limits = -1;  // A1005
    int workout_limits_type = -1;
    int course_transfer = -1;  // A1006
    int course_type = -1;
    int course_lap_transfer = -1;  // A1007
    int course_lap_type = -1;
    int course_point_transfer = -1;  // A1008
    int course_point_type = -1;
    int course_limits = -1;  // A1009
    int course_limits_type = -1;
    int course_track_transfer = -1;  // A1012
    int course_track_header_type = -1;
    int course_track_point_type = -1;

    core::NameLimits device_limits;

    // Every protocol entry and data type to -1, the limits to their reset
    // values. Product data lives elsewhere and is not touched.
    void reset() { *this = Capabilities{}; }
};

// What the receiver says about itself (product data packet).
struct ProductData {
    int product_id = -1;
    int software_version = -1;
    std::string description;        // first text of the packet
    std::vector<std::string> info;  // further texts, "Device Info %d"
};

}  // namespace protocol
