// SPDX-License-Identifier: MIT
#include <chrono>
#include <cstdio>
#include <ctime>
#include <optional>

#include "app/convert_store.hpp"
#include "app/run.hpp"
#include "app/write_output.hpp"
#include "app/live_mode.hpp"
#include "app/load.hpp"
#include "core/progress.hpp"
#include "core/prompt.hpp"
#include "core/text.hpp"
#include "download/packet_grammar.hpp"
#include "download/queries.hpp"
#include "download/rollover.hpp"
#include "download/transfers.hpp"
#include "present/coord_text.hpp"
#include "protocol/link.hpp"
#include "protocol/packet_ids.hpp"
#include "serial/port.hpp"
#include "serial/serial_link.hpp"
#include "serial/speed_switch.hpp"
#include "upload/fit.hpp"
#include "upload/upload.hpp"
#include "usb/usb_link.hpp"

namespace app {

namespace {

// The identity and clock lines go to standard output, unless a download
// writes its data there: then they are no part of it and go with the
// messages.
void show_lines(Run& r, const std::string& text) {
    const core::Options& o = r.options;
    const bool data_on_stdout = !o.upload && o.selection() && (!o.file || *o.file == "-");
    if (data_on_stdout)
        r.reporter.echo(text);
    else
        std::fputs(text.c_str(), stdout);
}

void show_identity(Run& r, const download::Identity& id) {
    std::string text = "Device ID:     " + id.description + "\n";
    for (std::size_t i = 0; i < id.info.size(); ++i)
        text += "Device Info " + std::to_string(i + 1) + ": " + id.info[i] + "\n";
    show_lines(r, text);
}

void show_time(Run& r, std::int64_t t) {
    std::time_t tt = static_cast<std::time_t>(t);
    std::tm tm{};
    char text[64] = "";
    if (gmtime_r(&tt, &tm)) std::strftime(text, sizeof text, "%H:%M:%S-%Y/%m/%d", &tm);
    show_lines(r, std::string("Device Time:   ") + text + "\n\n");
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
    ShownProgress(core::Reporter& r, std::int64_t rate) : rep(r), progress(r.terminal()) {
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
void upload_file(Run& r, protocol::Link& link, std::int64_t rate, std::int64_t time_shift) {
    const core::Options& o = r.options;
    const core::Format read =
        load_input(r.reporter, r.store, r.caps.device_limits, r.config.cpp, *o.file, &r.geodesy, &r.charset, r.config.ozi_time);
    if (o.lines_as_routes) lines_as_routes(r.store, read);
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
    download::EncodeContext ctx{r.reporter, counters, time_shift};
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
    for (const std::string& text : left_out) r.reporter.note(core::MSG_TEXT, text);
    if (refused > 0 || !left_out.empty()) r.reporter.failed = true;
}

// Download: the selected kinds from the receiver into the output file. A kind
// the receiver has no protocol for is not asked for: it is written as an
// empty list, after a warning. False when the output could not be written
// (the writer said why): the run ends there, as after any error.
bool download_file(Run& r, download::PacketGrammar& grammar, std::int64_t device_time, std::int64_t rate,
                   std::int64_t time_shift) {
    const core::Options& o = r.options;
    download::DownloadState state;
    state.time_shift = time_shift;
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
    return reports_only(r) || write_output(r, origin) == 0;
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
    // (ten bits a byte) is what limits a transfer, USB is not (0: no
    // estimate).
    std::int64_t rate() const { return usb_link_ ? 0 : port_->rate() / 10; }

    serial::Port* port() { return port_ ? &*port_ : nullptr; }
    serial::SerialLink* serial_link() { return serial_link_ ? &*serial_link_ : nullptr; }

private:
    std::optional<serial::Port> port_;
    std::optional<serial::SerialLink> serial_link_;
    std::optional<usb::Device> usb_;
    std::optional<usb::UsbLink> usb_link_;
};

}  // namespace

bool identify_port_receiver(Run& r) {
    serial::TransferLog log(r.options.log);
    Transport transport(r, log);
    device::PacketLink& line = transport.link();
    protocol::Link link(line, r.caps, r.product, r.reporter);
    download::PacketGrammar grammar(link, log);
    download::Identification id = download::identify_receiver(grammar);
    if (id.status == download::Identification::Status::known) return true;
    if (id.status == download::Identification::Status::no_answer)
        r.reporter.write_line(std::string("no answer from ") + line.name() +
                              ": is the receiver on and set to the Garmin interface?");
    else
        r.reporter.write_line("cannot identify GPS");
    return false;
}

namespace {

// The serial line at the speed of --speed for the transfers, and back at
// 9600 baud when the run ends, however it ends: after the transfers, on a
// fatal error or a signal (then by the unwinding that restores the line).
class LineSpeed {
public:
    LineSpeed(Run& r, Transport& t) : rep_(r.reporter), port_(t.port()), link_(t.serial_link()) {
        if (!port_) return;
        ids_.command_packet =
            static_cast<std::uint8_t>(protocol::pktid_to_device(rep_, r.caps, protocol::VM_PKTID_COMMAND_DATA));
        ids_.abort_command =
            static_cast<std::uint16_t>(protocol::cmnd_to_device(rep_, r.caps, protocol::VM_CMND_ABORT_TRANSFER));
    }
    ~LineSpeed() {
        if (!port_ || lowered_ || port_->rate() == serial::base_rate) return;
        // The run is ending (a fatal error, a signal): a few seconds at
        // most, and a line that fails now can only be given up.
        port_->begin_closing(serial::Clock::now() + std::chrono::seconds(6));
        try {
            lower();
        } catch (const serial::LineLost&) {
        }
    }
    LineSpeed(const LineSpeed&) = delete;
    LineSpeed& operator=(const LineSpeed&) = delete;

    void raise(int wanted) {
        if (port_ && wanted != serial::base_rate) serial::raise_line_speed(*link_, *port_, rep_, wanted, ids_);
    }
    // Between these a transfer runs, which must be aborted before the
    // line can change back.
    void transfer_begins() { in_transfer_ = true; }
    void transfer_ends() { in_transfer_ = false; }
    void lower() {
        if (!port_) return;
        serial::lower_line_speed(*link_, *port_, rep_, ids_, in_transfer_);
        in_transfer_ = false;
        lowered_ = true;  // once, however it went
    }

private:
    core::Reporter& rep_;
    serial::Port* port_;
    serial::SerialLink* link_;
    serial::SwitchIds ids_;
    bool in_transfer_ = false;
    bool lowered_ = false;
};

}  // namespace

// The seconds by which the unit's times are moved (week-number rollover),
// said once when the unit's own clock showed the need.
std::int64_t time_shift(Run& r, const download::RolloverSetting& setting, std::int64_t device_time) {
    std::int64_t shift = download::rollover_shift(setting, device_time, static_cast<std::int64_t>(std::time(nullptr)));
    if (shift != 0 && setting.automatic)
        r.reporter.note(core::MSG_TEXT,
                        core::format("receiver clock %lld weeks behind (GPS week-number rollover): its times are "
                                     "corrected by as much (--rollover=off keeps them)",
                                     static_cast<long long>(shift / download::week_seconds)));
    return shift;
}

int receiver_mode(Run& r) {
    std::optional<download::RolloverSetting> rollover = download::parse_rollover(r.config.rollover);
    if (!rollover) {
        r.reporter.note(core::MSG_TEXT,
                          "invalid rollover \"" + r.config.rollover + "\": auto, off or a number of weeks");
        return 255;
    }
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
    if (!r.options.live) show_identity(r, id.identity);
    // A sensor without a clock protocol (the GPS 18x) is not asked: its
    // live records carry the date.
    std::int64_t device_time =
        r.options.live && r.caps.date_time < 0 ? -1 : download::read_receiver_time(grammar);
    std::int64_t shift = time_shift(r, *rollover, device_time);
    // The stream is the output: no identity lines before it.
    if (r.options.live) live_mode(r, line, *rollover, device_time >= 0 ? std::optional(shift) : std::nullopt);
    if (device_time >= 0) device_time += shift;
    show_time(r, device_time);
    std::fflush(stdout);

    // Only a transfer is long enough to gain from a faster line.
    LineSpeed speed(r, transport);
    bool transfer = r.options.upload || r.options.selection();
    if (transfer) speed.raise(r.config.speed);
    speed.transfer_begins();
    if (r.options.upload)
        upload_file(r, link, transport.rate(), shift);
    else if (transfer) {
        if (!download_file(r, grammar, device_time, transport.rate(), shift)) return 255;
    } else {
        show_current_position(r, grammar);
    }
    speed.transfer_ends();
    speed.lower();

    if (r.options.power_down) {
        const core::Answer answer =
            r.options.power_down_now ? core::Answer::yes : core::ask_yes_no(r.reporter, "Power down GARMIN. Are you sure? ");
        if (answer == core::Answer::yes) download::switch_off(grammar);
        if (answer == core::Answer::no_terminal)
            r.reporter.note(core::MSG_TEXT, "receiver not switched off (no terminal to ask)");
    }
    return 0;
}

}  // namespace app
