// SPDX-License-Identifier: MIT
// The packet-stream grammar: every packet received from the receiver is one
// token, and each exchange (an acknowledgement, the product data, the date
// and time, the position, a complete transfer) is one sentence. One call
// reads exactly one sentence and returns as soon as it is complete.
//
// Hand-written recursive descent over the grammar's rules, one function per
// sentence kind, lists read by loops. It pulls its tokens from the Link and
// returns what a sentence said (Sentence); the waypoint, route and track
// records are decoded by plug-in actions (TransferActions), without which
// those transfers, like every other transfer, are only consumed.
// Acknowledgements never reach it: they belong to the transport.
#pragma once

#include <chrono>
#include <cstdint>

#include "core/transfer_log.hpp"
#include "protocol/link.hpp"

namespace download {

// Actions of the waypoint, route and track transfer sentences, called at
// the points the grammar names. Each packet is valid only during its call.
class TransferActions {
public:
    virtual ~TransferActions() = default;

    // The records packet that opens every transfer (its announced count).
    virtual void records(const protocol::Packet&) {}

    // a100: each waypoint packet (vm_pktid_wpt_data, then the waypoints
    // list step), then the end of the transfer (with or without waypoints).
    virtual void waypoint(const protocol::Packet&) {}
    virtual void waypoints_end() {}

    // a200_201: routes_begin is the empty action before `routes` (clear the
    // route counter); each route is a header, its points (with link packets
    // in between under A201), then route_end. routes_end closes the transfer.
    virtual void routes_begin() {}
    virtual void route_header(const protocol::Packet&) {}
    virtual void route_waypoint(const protocol::Packet&) {}
    virtual void route_link(const protocol::Packet&) {}
    virtual void route_end() {}
    virtual void routes_end() {}

    // a300_301_302: bare points (A300) or tracks with headers. tracks_begin
    // is the empty action before `tracks` (clear the track counter);
    // track_end follows a header and its points; tracks_end closes the
    // transfer and says which of its three forms it had.
    enum class TrackForm { empty, points, tracks };
    virtual void tracks_begin() {}
    virtual void track_header(const protocol::Packet&) {}
    virtual void track_point(const protocol::Packet&) {}
    virtual void track_end() {}
    virtual void tracks_end(TrackForm) {}

    // a1012: after each course track (c_track_wh).
    virtual void course_track_end() {}
};

struct Position {
    double lat = 0;  // degrees, WGS 84
    double lon = 0;
};

// What one sentence said.
struct Sentence {
    enum class Kind {
        end,              // the input ended before a sentence began
        product,          // product data (and protocol array) decoded
        product_refused,  // product data the decoder refused
        date_time,
        position,
        transfer,  // a records transfer, through the actions
        other,     // a packet or exchange that carries nothing for us
    };
    Kind kind = Kind::end;
    std::int64_t time = -1;  // date_time: seconds since 1970 UTC
    Position position{};     // position
};

// A receiver that never ends a transfer (or ends it too slowly to be
// working) must not keep velmor for ever nor fill its memory. A transfer
// ends the run when it brings more than twice its announced records and
// transfer_extra_records more, or when it outlasts its deadline: the floor
// plus, for each announced record, transfer_margin times the time of a
// full-length record at the line's rate.
inline constexpr long transfer_extra_records = 1000;
inline constexpr int transfer_margin = 3;
inline constexpr long full_record_bytes = 255 + 16;  // data, frame and its ACK
inline constexpr std::chrono::milliseconds transfer_floor{60000};

class PacketGrammar {
public:
    PacketGrammar(protocol::Link& link, core::TransferLog& log, TransferActions* actions = nullptr);

    // Reads one sentence; the end of the input inside one is a parse error.
    Sentence parse_sentence();
    // The same, where the end of the input before it is one too.
    Sentence expect_sentence();

    void set_actions(TransferActions* a) { actions_ = a ? a : &consume_; }
    protocol::Link& link() { return link_; }

    // For tests of the transfer deadline: its floor instead of the default.
    void set_transfer_floor(std::chrono::milliseconds floor) { transfer_floor_ = floor; }

private:
    int peek();                       // the lookahead token, read when needed
    const protocol::Packet& take();     // consumes the lookahead
    int expect_any();                 // peek; end of input is a parse error
    [[noreturn]] void parse_error();

    Sentence product_sentence();
    void records_sentence();
    using ItemAction = void (TransferActions::*)(const protocol::Packet&);
    using EndAction = void (TransferActions::*)();
    void list_transfer(int item, int end, ItemAction on_item = nullptr, EndAction on_end = nullptr);
    void route_transfer();
    void track_transfer();
    void course_track_transfer();
    Sentence date_time(const protocol::Packet& p);
    Sentence position(const protocol::Packet& p);

    protocol::Link& link_;
    core::TransferLog& log_;
    TransferActions consume_;
    TransferActions* actions_;
    int look_ = -1;  // -1: no lookahead read yet
    protocol::Packet look_packet_;

    // The bounds of the transfer being read (see TransferBound).
    void start_bound(const protocol::Packet& records);
    void count_record();
    struct Bound {
        bool active = false;
        long announced = 0, taken = 0, limit = 0;
        std::chrono::steady_clock::time_point start{}, deadline{};
    };
    Bound bound_;
    std::chrono::milliseconds transfer_floor_ = transfer_floor;
};

// The D600 date and time record as seconds since 1970. Garmin's clock runs
// in UTC, so the fields are read as UTC whatever the local time zone.
std::int64_t decode_d600(core::Reporter& rep, const protocol::Packet& p);
Position decode_d700(core::Reporter& rep, const protocol::Packet& p);

// A download operation's exchange: sends `command` (acknowledged) and reads
// the transfer sentence it starts, through the grammar's actions.
void run_transfer(PacketGrammar& grammar, int command);

}  // namespace download
