// SPDX-License-Identifier: MIT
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

// A run's part in a write: the options of the writer and the selection of
// the command line.
struct WriteRequest : formats::WriteOptions {
    core::Options select;  // -w -r -t -W -R -T
};

// What `write` makes of the records a run with `req.select` selects.
inline formats::WriteStatus write_selected(formats::WriteFn write, core::Format format, core::Reporter& rep,
                                           const core::Store& store, const WriteRequest& req) {
    return write(rep, store, selection(rep, store, format, req.select), req);
}

}  // namespace testsupport
