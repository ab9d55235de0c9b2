// The native data file writer: header, statistics, then the route,
// waypoint and track sections of the store.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/charset.hpp"
#include "core/messages.hpp"
#include "core/output_file.hpp"
#include "core/settings.hpp"
#include "core/store.hpp"
#include "core/limits.hpp"

namespace formats::native {

struct WriteParams {
    // Header: a download names the receiver and its clock; a conversion
    // shows the current time.
    bool from_device = false;
    std::string device_info;             // product description; empty: none
    std::int64_t device_time = -1;       // receiver clock, seconds since 1970 UTC
    std::optional<std::int64_t> now;     // conversion time; none: the clock now

    std::string file;  // empty: standard output

    // 1 write the section, -1 only when the store list is not empty, 0 not.
    int sel_waypoints = 1;
    int sel_routes = 1;
    int sel_tracks = 1;

    int route_number = -1;  // -1: all routes
    std::optional<std::string> waypoint_name;
    std::optional<std::string> track_name;

    int form = 1;  // 1 latitude/longitude, 2 grid

    // The file's character set; none: ISO-8859-1.
    const core::Charset* charset = nullptr;

    // The overwrite question for an existing file; none: the terminal's.
    core::AskFn ask;
};

// Writes the store; returns 0. Fatal ends (output not creatable, write
// errors, a broken store, a bad form) leave an existing file untouched.
int write_native(core::Reporter& rep, core::Store& store, const core::OutputStyle& style,
                 const core::NameLimits& limits, const WriteParams& params);

// "Tue Dec 22 14:22:29 2026\n" for `t` in UTC (the header's time line).
std::string header_time(std::int64_t t);

// "%H:%M:%S-%Y/%m/%d" of `t` in UTC with four digits of year, appended;
// false (nothing appended) for a year outside 0000..9999.
bool append_point_time(std::string& out, std::int64_t t);

}  // namespace formats::native
