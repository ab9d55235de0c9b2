// The WP+ writer: one comma-separated line per record, always WGS 84, as
// decimal latitude/longitude or as UTM grid coordinates.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/messages.hpp"
#include "core/charset.hpp"
#include "core/output_file.hpp"
#include "core/store.hpp"

namespace formats::wpplus {

inline constexpr int form_latlon = 1;
inline constexpr int form_utm = 2;

struct WriteRequest {
    std::optional<std::string> file;  // none: standard output
    int waypoints = 0;                // non-zero: write this kind
    int routes = 0;
    int tracks = 0;
    int route_number = -1;  // -1: all routes
    std::optional<std::string> waypoint_name;
    std::optional<std::string> track_name;
    int form = form_latlon;
    const core::Charset* charset = nullptr;  // of the file; none: ISO-8859-1

    // The overwrite question for an existing file; none: the terminal's.
    core::AskFn ask;
};

// Writes the datum header, then the selected routes, waypoints and tracks.
// The first point of every written track gets its segment flag set in the
// store. A file that cannot be created, or an existing file the user does
// not want overwritten, sends the output to standard output.
void write_wpplus(core::Reporter& rep, core::Store& store, const WriteRequest& req);

}  // namespace formats::wpplus
