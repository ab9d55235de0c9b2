// SPDX-License-Identifier: MIT
#include "app/convert_store.hpp"
#include "app/run.hpp"
#include "app/write_output.hpp"
#include "app/load.hpp"

namespace app {

int conversion_mode(Run& r) {
    const core::Options& o = r.options;
    core::StoreFlags& flags = r.store.flags;
    if (o.selection()) {
        const core::Format read = load_input(r.reporter, r.store, r.caps.device_limits, r.config.cpp, *o.convert,
                                             &r.geodesy, &r.charset, r.config.ozi_time);
        if (o.lines_as_routes) lines_as_routes(r.store, read);
        apply_filters(r);
        convert_store(r, o.waypoints, o.routes, o.tracks);
    } else {
        // Without a selection the file is copied as it stands: everything it
        // holds, with symbols and display modes when it has them.
        r.reporter.quiet = true;
        flags.write_display = true;
        flags.write_symbols = true;
        const core::Format read = load_input(r.reporter, r.store, r.caps.device_limits, r.config.cpp, *o.convert,
                                             &r.geodesy, &r.charset, r.config.ozi_time);
        if (o.lines_as_routes) lines_as_routes(r.store, read);
        // What the tools change is said even where a copy is quiet.
        r.reporter.quiet = o.no_warnings;
        apply_filters(r);
        r.reporter.quiet = true;
        if (!flags.display_seen) {
            flags.write_display = false;
            if (!flags.symbols_seen) flags.write_symbols = false;
        }
        convert_store(r, true, true, true);
    }
    if (reports_only(r)) return 0;
    return write_output(r, Origin{});
}

}  // namespace app
