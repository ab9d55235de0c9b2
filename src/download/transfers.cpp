// SPDX-License-Identifier: MIT
#include "download/transfers.hpp"

#include <utility>

#include "download/route_track_records.hpp"
#include "download/waypoint_records.hpp"
#include "protocol/packet_ids.hpp"

namespace download {

using core::MSG_TEXT;

// ---- actions ---------------------------------------------------------------------

StoreActions::StoreActions(core::Reporter& rep, const protocol::Capabilities& caps, core::Store& store,
                           DownloadState& state, core::Progress* progress)
    : rep_(rep), caps_(caps), store_(store), state_(state), progress_(progress),
      ctx_{rep, store.flags, state.counters, store.names} {
    // The shift is taken from the state once, here, so state.time_shift has to be set before the
    // actions are built.
    ctx_.time_shift = state.time_shift;
}

// The record handlers call this first, ahead of their protocol checks, so the display also counts
// records that are then dropped, such as a repeated waypoint or a pause point.
void StoreActions::count_record(const protocol::Packet& p) {
    if (progress_) progress_->record(core::packet_wire_bytes(p.length));
}

void StoreActions::records(const protocol::Packet& p) {
    // Reset ahead of the early return, so the warning in end_transfer covers this transfer alone
    // even when no display is attached.
    state_.counters.unusable_floats = 0;
    if (!progress_) return;
    // The count only informs the display; the transfer-complete packet ends
    // the transfer whatever it said.
    progress_->start(p.length >= 2 ? read_s16(p.data.data()) : 0);
}

void StoreActions::end_transfer() {
    if (progress_) progress_->finish();
    // The declaration is also the test: a count of 0 prints nothing, 1 gives "value" and 2 gives
    // "values".
    if (long n = state_.counters.unusable_floats)
        rep_.warning(core::format("%ld value%s from the receiver not a number or beyond its field's range: "
                                  "left without a value",
                                  n, n == 1 ? "" : "s"));
    state_.counters.unusable_floats = 0;
}

// Forgets the run of empty pause points seen so far. Without this, pauses at the end of one track
// would be added to those of the next and could start a segment there that was never sent.
void StoreActions::clear_segment_counters() {
    state_.counters.d303_empty = 0;
    state_.counters.d304_empty = 0;
}

core::Waypoint* StoreActions::known_waypoint(core::Waypoint&& wp, bool& known) {
    // On a hit the freshly decoded values are dropped and the store gets no second record; callers
    // share the pointer to the first one.
    if (core::Waypoint* k = state_.known.find(wp.name)) {
        known = true;
        return k;
    }
    known = false;
    core::Waypoint* rec = store_.new_waypoint(wp);
    // The index is given the store's record, not the argument, because later lookups hand that
    // pointer out again.
    state_.known.add(rec);
    return rec;
}

const WaypointCodec* transfer_waypoint_codec(int type) {
    // Unset types (-1) fall outside the test and give nullptr, which callers must turn into an
    // error before using the codec.
    if ((type >= 100 && type <= 110) || type == 150 || type == 151 || type == 152 || type == 154 || type == 155)
        return find_waypoint_codec(type);
    return nullptr;
}

void StoreActions::waypoint(const protocol::Packet& p) {
    count_record(p);
    if (caps_.waypoint_transfer != 0) rep_.fatal(MSG_TEXT, "A10X protocol not supported by GPS");
    int type = caps_.waypoint_type;
    // Tested before the lookup, which would also fail for -1 but could only report an unknown
    // type.
    if (type == -1) rep_.fatal(MSG_TEXT, "record type not set for A100");
    const WaypointCodec* codec = transfer_waypoint_codec(type);
    if (!codec) rep_.fatal(MSG_TEXT, "unknown record type for A100");
    bool known = false;
    core::Waypoint* rec = known_waypoint(decode_waypoint(*codec, ctx_, p.bytes()), known);
    // A name repeated in the transfer is listed once, with the values it
    // first came with. A name known from an earlier transfer (a route
    // point) is listed as that record: left out, the waypoint would be
    // missing from every output that lists waypoints apart from routes.
    if (known && listed_.contains(rec->name)) return;
    // Names in listed_ are always in state_.known as well, but not the other way round: a point
    // from an earlier route is known and still has to be listed here once.
    listed_.add(rec);
    waypoints_.push_back(rec);
}

// Publishes the list only when the transfer is complete. listed_ is emptied with it, so the next
// waypoint transfer can list the same names again, while state_.known stays filled.
void StoreActions::waypoints_end() {
    state_.waypoint_cell = std::move(waypoints_);
    waypoints_.clear();
    listed_.clear();
}

// D202 route numbers start over with each route transfer.
void StoreActions::routes_begin() { state_.counters.route = 0; }

void StoreActions::route_header(const protocol::Packet& p) {
    count_record(p);
    int transfer = caps_.route_transfer;
    if (transfer != 0 && transfer != 1) rep_.fatal(MSG_TEXT, "A20X protocol not supported by GPS");
    const char* proto = transfer == 0 ? "A200" : "A201";
    int type = caps_.route_header_type;
    if (type == -1) rep_.fatal(MSG_TEXT, core::format("header record type not set for %s", proto));
    const HeaderCodec* codec = find_route_header_codec(type);
    if (!codec) rep_.fatal(MSG_TEXT, core::format("unknown header record type for %s", proto));
    // The store owns the route; open_ only borrows it until route_end. The points are collected in
    // points_ meanwhile and attached there.
    open_ = store_.new_route();
    *open_ = decode_header(*codec, ctx_, p.bytes());
    points_.clear();
}

void StoreActions::route_waypoint(const protocol::Packet& p) {
    count_record(p);
    if (caps_.route_transfer != 0 && caps_.route_transfer != 1)
        rep_.fatal(MSG_TEXT, "A20X protocol not supported by GPS");
    // An unset type (-1) has no message of its own here and ends in the same fatal error as an
    // unknown one.
    const WaypointCodec* codec = transfer_waypoint_codec(caps_.route_waypoint_type);
    if (!codec) rep_.fatal(MSG_TEXT, "unknown waypoint record type for A20X");
    bool known = false;
    // Known or not, the route holds the point: a known name refers to the
    // record received first.
    points_.push_back(known_waypoint(decode_waypoint(*codec, ctx_, p.bytes()), known));
}

// The link's contents are not decoded; the packet only moves the progress display on.
void StoreActions::route_link(const protocol::Packet& p) { count_record(p); }

// Relies on a preceding route_header having set open_. The clear after the move gives points_ a
// defined empty state for the next route.
void StoreActions::route_end() {
    open_->points = std::move(points_);
    points_.clear();
    routes_.push_back(open_);
    open_ = nullptr;
}

void StoreActions::routes_end() {
    state_.route_cell = std::move(routes_);
    routes_.clear();
}

void StoreActions::tracks_begin() { state_.counters.track = 0; }

void StoreActions::track_header(const protocol::Packet& p) {
    count_record(p);
    clear_segment_counters();
    int transfer = caps_.track_transfer;
    // A300 has no track headers, so a header under transfer 0 contradicts the announced protocol
    // and gets its own message.
    if (transfer == 0) rep_.fatal(MSG_TEXT, "incorrect A300 protocol");
    if (transfer != 1 && transfer != 2) rep_.fatal(MSG_TEXT, "A30X protocol not supported by GPS (2)");
    const char* proto = transfer == 1 ? "A301" : "A302";
    int type = caps_.track_header_type;
    if (type == -1) rep_.fatal(MSG_TEXT, core::format("header record type not set for %s", proto));
    const HeaderCodec* codec = find_track_header_codec(type);
    if (!codec) rep_.fatal(MSG_TEXT, core::format("unknown header record type for %s", proto));
    open_ = store_.new_track();
    *open_ = decode_header(*codec, ctx_, p.bytes());
    points_.clear();
}

void StoreActions::track_point(const protocol::Packet& p) {
    count_record(p);
    int transfer = caps_.track_transfer;
    // Unlike in track_header, 0 is accepted: under A300 the points arrive without any header.
    if (transfer < 0 || transfer > 2) rep_.fatal(MSG_TEXT, "A30X protocol not supported by GPS (1)");
    const TrackPointCodec* codec = find_track_point_codec(caps_.track_point_type);
    if (!codec) rep_.fatal(MSG_TEXT, "unknown waypoint record type for A30X");
    std::optional<core::Waypoint> pt = decode_track_point(*codec, ctx_, p.bytes());
    if (!pt) return;  // a pause point adds nothing
    // Track points bypass known_waypoint, so each one gets its own record and none is merged by
    // name.
    points_.push_back(store_.new_waypoint(*pt));
}

// Finished tracks wait in routes_, the same list the routes use; tracks_end moves it to the track
// cell.
void StoreActions::track_end() {
    open_->points = std::move(points_);
    points_.clear();
    routes_.push_back(open_);
    open_ = nullptr;
}

void StoreActions::tracks_end(TrackForm form) {
    clear_segment_counters();
    // Emptied up front, so a form that is neither points nor tracks leaves an empty result.
    state_.track_cell.clear();
    if (form == TrackForm::points) {
        // A300 sends bare points: they become one track of their own.
        core::Track* t = store_.new_track();
        t->number = -1;
        t->name = "the track";
        t->name_quoted = true;
        t->points = std::move(points_);
        state_.track_cell.push_back(t);
    } else if (form == TrackForm::tracks) {
        state_.track_cell = std::move(routes_);
    }
    points_.clear();
    routes_.clear();
}

void StoreActions::course_track_end() { clear_segment_counters(); }

// ---- download operations -----------------------------------------------------------

namespace {

// The cell must belong to the state that the actions were built on: the end handlers fill it
// during run_transfer and it is read back here. The returned pointers refer to records held by the
// store.
template <class T>
std::vector<T*> download(PacketGrammar& grammar, StoreActions& actions,
                         std::vector<T*>& cell, int command, const char* leak_warning) {
    // Checked before the clear, which would hide the leftover list.
    if (!cell.empty()) grammar.link().reporter().note(MSG_TEXT, leak_warning);
    cell.clear();
    grammar.set_actions(&actions);
    run_transfer(grammar, command);
    actions.end_transfer();
    // Detached once the transfer is over, so the grammar keeps no pointer to actions that may not
    // outlive it.
    grammar.set_actions(nullptr);
    std::vector<T*> list = std::move(cell);
    cell.clear();
    return list;
}

}  // namespace

std::vector<core::Waypoint*> download_waypoints(PacketGrammar& grammar, StoreActions& actions,
                                                DownloadState& state) {
    return download(grammar, actions, state.waypoint_cell, protocol::VM_CMND_TRANSFER_WPT,
                    "possible memory leak while reading waypoints");
}

std::vector<core::Route*> download_routes(PacketGrammar& grammar, StoreActions& actions,
                                          DownloadState& state) {
    return download(grammar, actions, state.route_cell, protocol::VM_CMND_TRANSFER_RTE,
                    "possible memory leak while reading routes");
}

// For A300 the list holds the single track that tracks_end builds from the bare points.
std::vector<core::Track*> download_tracks(PacketGrammar& grammar, StoreActions& actions,
                                          DownloadState& state) {
    return download(grammar, actions, state.track_cell, protocol::VM_CMND_TRANSFER_TRK,
                    "possible memory leak while reading tracks");
}

}  // namespace download
