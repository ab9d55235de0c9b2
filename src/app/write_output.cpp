#include "app/write_output.hpp"

#include <ctime>

#include "core/prompt.hpp"
#include "formats/gpx/writer.hpp"
#include "formats/native/writer.hpp"
#include "formats/ozi/writer.hpp"
#include "formats/wpplus/writer.hpp"

namespace app {

namespace {

// What the writers do with an existing output file: --force or --no-clobber
// answer for the user, the configured "force: 1;" when neither is given;
// otherwise (empty) the question on the terminal.
core::AskFn overwrite_answer(const Run& r) {
    bool force = r.options.force.value_or(r.config.force);
    if (r.options.force == false) return [](std::string_view) { return core::answer_never; };
    if (force) return [](std::string_view) { return 1; };
    return {};
}

// The output file of -f; "-" is standard output, as for other tools.
std::optional<std::string> output_file(const core::Options& o) {
    if (o.file && *o.file == "-") return std::nullopt;
    return o.file;
}

// A WP+ or OziExplorer request with the file, the sections and the -R, -W,
// -T filters of the run.
template <typename Request>
Request request_for(const Run& r, const Selection& sel) {
    const core::Options& o = r.options;
    Request q;
    q.ask = overwrite_answer(r);
    q.file = output_file(o);
    q.waypoints = sel.waypoints;
    q.routes = sel.routes;
    q.tracks = sel.tracks;
    q.route_number = o.route_number;
    q.waypoint_name = o.waypoint_name;
    q.track_name = o.track_name;
    return q;
}

}  // namespace

int write_output(Run& r, const Selection& sel, const Origin& origin) {
    const core::Options& o = r.options;
    if (o.wpplus) {
        auto w = request_for<formats::wpplus::WriteRequest>(r, sel);
        w.form = o.output_form();
        formats::wpplus::write_wpplus(r.reporter, r.store, w);
        return 0;
    }
    if (o.gpx) {
        auto g = request_for<formats::gpx::WriteRequest>(r, sel);
        // The receiver's clock for a download, else the time of the run.
        g.time = origin.device_time > 0 ? origin.device_time : static_cast<std::int64_t>(std::time(nullptr));
        return formats::gpx::write_gpx(r.reporter, r.store, g);
    }
    if (o.ozi) {
        auto q = request_for<formats::ozi::WriteRequest>(r, sel);
        q.from_device = origin.from_device;
        return formats::ozi::write_ozi(r.reporter, r.store, r.config, q);
    }

    formats::native::WriteParams p;
    p.from_device = origin.from_device;
    p.device_info = origin.device_info;
    p.device_time = origin.device_time;
    p.file = output_file(o).value_or(std::string());
    p.ask = overwrite_answer(r);
    p.sel_waypoints = sel.waypoints;
    p.sel_routes = sel.routes;
    p.sel_tracks = sel.tracks;
    p.route_number = o.route_number;
    p.waypoint_name = o.waypoint_name;
    p.track_name = o.track_name;
    p.form = o.output_form();
    return formats::native::write_native(r.reporter, r.store, r.style, r.caps.device_limits, p);
}

}  // namespace app
