#include "app/convert_store.hpp"
#include "app/run.hpp"
#include "app/write_output.hpp"
#include "app/load.hpp"

namespace app {

int conversion_mode(Run& r) {
    const core::Options& o = r.options;
    core::StoreFlags& flags = r.store.flags;
    if (o.selection()) {
        load_input(r.reporter, r.store, r.caps.device_limits, r.config.cpp, *o.convert, &r.geodesy);
        convert_store(r, o.waypoints, o.routes, o.tracks);
    } else {
        // Without a selection the file is copied as it stands: everything it
        // holds, with symbols and display modes when it has them.
        r.reporter.quiet = true;
        flags.write_display = true;
        flags.write_symbols = true;
        load_input(r.reporter, r.store, r.caps.device_limits, r.config.cpp, *o.convert, &r.geodesy);
        if (!flags.display_seen) {
            flags.write_display = false;
            if (!flags.symbols_seen) flags.write_symbols = false;
        }
        convert_store(r, true, true, true);
    }
    return write_output(r, Origin{});
}

}  // namespace app
