// The records a writer gets, picked by app's selection step as a run with
// these options would pick them.
#pragma once

#include "app/file_formats.hpp"
#include "app/select.hpp"

namespace testsupport {

// The options as the command line would leave them: a filter implies its
// kind.
inline formats::Selection selection(core::Reporter& rep, const core::Store& store, core::Format format,
                                    core::Options o = {}) {
    if (o.waypoint_name) o.waypoints = true;
    if (o.track_name) o.tracks = true;
    if (o.route_number != -1) o.routes = true;
    for (const app::FileFormat& f : app::file_formats())
        if (f.id == format) return app::select_records(rep, store, o, f);
    return {};
}

}  // namespace testsupport
