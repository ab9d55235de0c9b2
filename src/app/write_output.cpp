#include "app/write_output.hpp"

#include "formats/native/writer.hpp"

namespace app {

int write_output(Run& r, const Selection& sel, const Origin& origin) {
    const core::Options& o = r.options;
    if (o.wpplus) r.reporter.fatal(core::MSG_TEXT, "WP+ output not available in this build");
    if (o.ozi) r.reporter.fatal(core::MSG_TEXT, "OziExplorer output not available in this build");

    formats::native::WriteParams p;
    p.from_device = origin.from_device;
    p.device_info = origin.device_info;
    p.device_time = origin.device_time;
    p.file = o.file.value_or(std::string());
    p.sel_waypoints = sel.waypoints;
    p.sel_routes = sel.routes;
    p.sel_tracks = sel.tracks;
    p.route_number = o.route_number;
    p.waypoint_name = o.waypoint_name;
    p.track_name = o.track_name;
    p.form = o.output_form();
    return formats::native::write_native(r.reporter, r.store, r.style, r.caps, p);
}

}  // namespace app
