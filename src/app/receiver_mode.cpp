#include <cstdio>
#include <ctime>
#include <optional>

#include "app/convert_store.hpp"
#include "app/run.hpp"
#include "app/write_output.hpp"
#include "app/load.hpp"
#include "core/progress.hpp"
#include "core/prompt.hpp"
#include "core/text.hpp"
#include "download/packet_grammar.hpp"
#include "download/queries.hpp"
#include "download/transfers.hpp"
#include "present/coord_text.hpp"
#include "protocol/link.hpp"
#include "serial/port.hpp"
#include "serial/serial_link.hpp"
#include "upload/fit.hpp"
#include "upload/upload.hpp"
#include "usb/usb_link.hpp"

namespace app {

namespace {

void show_identity(const download::Identity& id) {
    std::printf("Device ID:     %s\n", id.description.c_str());
    for (std::size_t i = 0; i < id.info.size(); ++i) std::printf("Device Info %zu: %s\n", i + 1, id.info[i].c_str());
}

void show_time(std::int64_t t) {
    std::time_t tt = static_cast<std::time_t>(t);
    std::tm tm{};
    char text[64] = "";
    if (gmtime_r(&tt, &tm)) std::strftime(text, sizeof text, "%H:%M:%S-%Y/%m/%d", &tm);
    std::printf("Device Time:   %s\n\n", text);
}

void show_current_position(Run& r, download::PacketGrammar& grammar) {
    auto pos = download::read_position(grammar);
    if (!pos) {
        // A011 receivers have no position command.
        std::fputs("Current Position: not available\n", r.style.stream());
        return;
    }
    const core::Options& o = r.options;
    if (o.grid || !core::equal_nocase(o.datum.value_or("WGS84"), "WGS84"))
        show_converted_position(r, pos->lat, pos->lon);
    else
        present::show_position(r.style, pos->lat, pos->lon);
}

// The progress line of the transfers, cleared before any message so that
// the message starts a line of its own.
struct ShownProgress {
    core::Reporter& rep;
    core::Progress progress;
    ShownProgress(core::Reporter& r, std::int64_t rate) : rep(r), progress(r.stream()) {
        progress.set_rate(rate);
        rep.before_report = [this] { progress.finish(); };
    }
    ~ShownProgress() { rep.before_report = nullptr; }
    ShownProgress(const ShownProgress&) = delete;
    ShownProgress& operator=(const ShownProgress&) = delete;
};

std::string count_of(std::size_t n, const char* one, const char* many) {
    return core::format("%zu %s", n, n == 1 ? one : many);
}

// Upload: the -f file into the receiver, waypoints, routes, tracks. A kind
// the receiver has no protocol for is not sent; what could not go in is
// told at the end, and the run fails, for the receiver lacks data the user
// asked to put on it.
void upload_file(Run& r, protocol::Link& link, std::int64_t rate) {
    const core::Options& o = r.options;
    load_input(r.reporter, r.store, r.caps.device_limits, r.config.cpp, *o.file, &r.geodesy, &r.charset);
    const core::Store& s = r.store;
    bool all = !o.selection();
    auto lacks = [&](bool selected, bool empty, const char* text) {
        if (!all && selected && empty) r.reporter.write_line(text);
    };
    lacks(o.waypoints, s.waypoint_list.empty(), "no waypoints in file");
    lacks(o.routes, s.route_list.empty(), "no routes in file");
    lacks(o.tracks, s.track_list.empty(), "no trackpoints in file");
    apply_filters(r);

    // The receiver takes WGS 84 latitude/longitude only.
    bool wpts = all || o.waypoints, routes = all || o.routes, tracks = all || o.tracks;
    convert_store(r, wpts, routes, tracks, "WGS84", std::nullopt, std::nullopt);

    upload::fit_to_device(r.reporter, r.caps, r.product.product_id, r.store);
    ShownProgress shown(r.reporter, rate);
    core::Progress* progress = &shown.progress;
    download::UploadCounters counters;
    download::EncodeContext ctx{r.reporter, counters};
    // A kind that is refused or that the receiver cannot take does not keep
    // the others out; the status tells that not everything went in.
    std::vector<std::string> left_out;
    auto cannot = [&](const char* kind, std::size_t n, const char* one, const char* many) {
        if (n > 0) left_out.push_back(core::format("receiver cannot take %s: %s not uploaded", kind,
                                                   count_of(n, one, many).c_str()));
    };
    int refused = 0;
    if (wpts) {
        if (!upload::takes_waypoints(r.caps))
            cannot("waypoints", upload::waypoints_to_send(s.waypoint_list, o.waypoint_name), "waypoint", "waypoints");
        else if (upload::upload_waypoints(link, ctx, s.waypoint_list, o.waypoint_name, progress) < 0)
            ++refused;
    }
    if (routes) {
        if (!upload::takes_routes(r.caps))
            cannot("routes", upload::routes_to_send(s.route_list, o.route_number), "route", "routes");
        else if (upload::upload_routes(link, ctx, s.route_list, o.route_number, progress) < 0)
            ++refused;
    }
    if (tracks) {
        if (!upload::takes_tracks(r.caps))
            cannot("tracks", upload::tracks_to_send(s.track_list, o.track_name), "track", "tracks");
        else if (upload::upload_tracks(link, ctx, s.track_list, o.track_name, progress) < 0)
            ++refused;
    }
    for (const std::string& text : left_out) r.reporter.report(false, core::MSG_TEXT, text);
    if (refused > 0 || !left_out.empty()) r.reporter.failed = true;
}

// Download: the selected kinds from the receiver into the output file. A kind
// the receiver has no protocol for is not asked for: it is written as an
// empty list, after a warning.
void download_file(Run& r, download::PacketGrammar& grammar, std::int64_t device_time, std::int64_t rate) {
    const core::Options& o = r.options;
    download::DownloadState state;
    ShownProgress shown(r.reporter, rate);
    download::StoreActions actions(r.reporter, r.caps, r.store, state, &shown.progress);
    auto offered = [&](bool has, const char* kind) {
        if (!has) r.reporter.warning(core::format("receiver has no %s transfer (skipped)", kind));
        return has;
    };
    if (o.routes && offered(download::has_route_transfer(r.caps), "route"))
        r.store.route_list = download::download_routes(grammar, actions, state);
    if (o.waypoints && offered(download::has_waypoint_transfer(r.caps), "waypoint"))
        r.store.waypoint_list = download::download_waypoints(grammar, actions, state);
    if (o.tracks && offered(download::has_track_transfer(r.caps), "track"))
        r.store.track_list = download::download_tracks(grammar, actions, state);
    apply_filters(r);
    // Records arrive as WGS 84 latitude/longitude, which is what a file
    // without datum or grid wants.
    if (o.grid || o.datum.value_or("WGS84") != "WGS84") convert_store(r, o.waypoints, o.routes, o.tracks);

    Origin origin;
    origin.from_device = true;
    origin.device_info = r.product.description;
    origin.device_time = device_time;
    if (!reports_only(r) && write_output(r, origin) != 0) r.reporter.failed = true;
}

// The transport the configured port names: a Garmin USB receiver for
// "usb:" and "usb:N", the serial line for every other name.
class Transport {
public:
    Transport(Run& r, serial::TransferLog& log) {
        if (auto unit = usb::unit_number(r.config.port)) {
            usb_.emplace(r.reporter, log, *unit, r.config.port);
            usb_link_.emplace(*usb_, r.reporter);
        } else {
            port_.emplace(r.reporter, log, r.config.port.c_str());
            serial_link_.emplace(*port_, r.reporter);
        }
    }
    device::PacketLink& link() {
        if (usb_link_) return *usb_link_;
        return *serial_link_;
    }
    // Bytes per second for the progress line's time left: the serial line
    // is what limits a transfer, USB is not (0: no estimate).
    std::int64_t rate() const { return usb_link_ ? 0 : core::line_bytes_per_second; }

private:
    std::optional<serial::Port> port_;
    std::optional<serial::SerialLink> serial_link_;
    std::optional<usb::Device> usb_;
    std::optional<usb::UsbLink> usb_link_;
};

}  // namespace

int receiver_mode(Run& r) {
    serial::TransferLog log(r.options.log);
    Transport transport(r, log);
    device::PacketLink& line = transport.link();
    protocol::Link link(line, r.caps, r.product, r.reporter);
    download::PacketGrammar grammar(link, log);

    download::Identification id = download::identify_receiver(grammar);
    switch (id.status) {
    case download::Identification::Status::known: break;
    case download::Identification::Status::no_answer:
        r.reporter.write_line(std::string("no answer from ") + line.name() +
                              ": is the receiver on and set to the Garmin interface?");
        return 255;
    case download::Identification::Status::refused:
        r.reporter.write_line("cannot identify GPS");
        return 255;
    }
    show_identity(id.identity);
    std::int64_t device_time = download::read_receiver_time(grammar);
    show_time(device_time);
    std::fflush(stdout);

    if (r.options.upload)
        upload_file(r, link, transport.rate());
    else if (r.options.selection())
        download_file(r, grammar, device_time, transport.rate());
    else
        show_current_position(r, grammar);

    if (r.options.power_down) {
        int answer = r.options.power_down_now ? 1 : core::ask_yes_no(r.reporter, "Power down GARMIN. Are you sure? ");
        if (answer == 1) download::switch_off(grammar);
        if (answer == core::answer_no_terminal)
            r.reporter.report(false, core::MSG_TEXT, "receiver not switched off (no terminal to ask)");
    }
    return 0;
}

}  // namespace app
