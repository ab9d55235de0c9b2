// SPDX-License-Identifier: MIT
// Waypoint, route and track downloads: the grammar's actions that decode
// the records into the store, the known-waypoints check, and the three
// download operations of the run modes.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

#include "core/progress.hpp"
#include "core/store.hpp"
#include "download/packet_grammar.hpp"
#include "download/record_fields.hpp"

namespace download {

struct WaypointCodec;

// The codec of a waypoint or route point type as the transfers take it:
// D100-D110, D150, D151, D152, D154, D155; nullptr for any other type.
const WaypointCodec* transfer_waypoint_codec(int type);

// Whether the receiver announced a transfer protocol for the kind; one it
// did not is never asked for.
inline bool has_waypoint_transfer(const protocol::Capabilities& caps) { return caps.waypoint_transfer >= 0; }
inline bool has_route_transfer(const protocol::Capabilities& caps) { return caps.route_transfer >= 0; }
inline bool has_track_transfer(const protocol::Capabilities& caps) { return caps.track_transfer >= 0; }

// The result cells of the three transfers and the state that outlives one
// download: the known waypoints of the run and the decoders' counters.
struct DownloadState {
    std::vector<core::Waypoint*> waypoint_cell;
    std::vector<core::Route*> route_cell;
    std::vector<core::Track*> track_cell;

    // Every distinct waypoint received in this run, by name ignoring case;
    // never emptied, so a route point shares the record of a waypoint of the
    // same name received earlier, and the other way round.
    core::WaypointIndex known;
    DownloadCounters counters;
    std::int64_t time_shift = 0;  // see download/rollover.hpp
};

// The decoding actions of the waypoint, route and track sentences. Records
// go into `store`'s pools; the lists land in the state's cells when their
// transfer completes.
class StoreActions : public TransferActions {
public:
    StoreActions(core::Reporter& rep, const protocol::Capabilities& caps, core::Store& store, DownloadState& state,
                 core::Progress* progress = nullptr);

    void records(const protocol::Packet& p) override;

    void waypoint(const protocol::Packet& p) override;
    void waypoints_end() override;

    void routes_begin() override;
    void route_header(const protocol::Packet& p) override;
    void route_waypoint(const protocol::Packet& p) override;
    void route_link(const protocol::Packet& p) override;
    void route_end() override;
    void routes_end() override;

    void tracks_begin() override;
    void track_header(const protocol::Packet& p) override;
    void track_point(const protocol::Packet& p) override;
    void track_end() override;
    void tracks_end(TrackForm form) override;
    void course_track_end() override;

    // After each transfer: clears the progress display.
    // Closes the progress display and says once how many of the
    // transfer's floats were no values.
    void end_transfer();

private:
    // The known record of the name, or the new one entered under it; `known`
    // tells which.
    core::Waypoint* known_waypoint(core::Waypoint&& wp, bool& known);
    void clear_segment_counters();
    void count_record(const protocol::Packet& p);

    core::Reporter& rep_;
    const protocol::Capabilities& caps_;
    core::Store& store_;
    DownloadState& state_;
    core::Progress* progress_;
    DecodeContext ctx_;

    std::vector<core::Waypoint*> waypoints_;
    core::WaypointIndex listed_;  // names in the waypoint transfer being read
    std::vector<core::Route*> routes_;
    core::PointList points_;  // of the route or track being read
    core::Route* open_ = nullptr;
};

// The download operations: each sends its transfer command, reads the
// transfer and hands over the list (the cell is emptied). A list still in
// the cell from an earlier transfer gives the memory-leak warning first.
std::vector<core::Waypoint*> download_waypoints(PacketGrammar& grammar, StoreActions& actions,
                                                DownloadState& state);
std::vector<core::Route*> download_routes(PacketGrammar& grammar, StoreActions& actions,
                                          DownloadState& state);
std::vector<core::Track*> download_tracks(PacketGrammar& grammar, StoreActions& actions,
                                          DownloadState& state);

}  // namespace download
