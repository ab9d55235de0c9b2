// The packet-stream grammar: every packet received from the receiver is one
// token, and each exchange (an acknowledgement, the product data, the date
// and time, the position, a complete transfer) is one sentence. One call
// reads exactly one sentence and returns as soon as it is complete.
//
// Hand-written recursive descent over the grammar's rules, one function per
// sentence kind, lists read by loops. The waypoint, route and track records
// are decoded by plug-in actions (TransferActions); without them those
// transfers, like every other transfer, are only consumed.
#pragma once

#include <cstdint>

#include "protocol/link.hpp"
#include "serial/frame.hpp"

namespace download {

// Actions of the waypoint, route and track transfer sentences, called at
// the points the grammar names. Each packet is valid only during its call.
class TransferActions {
public:
    virtual ~TransferActions() = default;

    // The records packet that opens every transfer (its announced count).
    virtual void records(const serial::Packet&) {}

    // a100: each waypoint packet (vm_pktid_wpt_data, then the waypoints
    // list step), then the end of the transfer (with or without waypoints).
    virtual void waypoint(const serial::Packet&) {}
    virtual void waypoints_end() {}

    // a200_201: routes_begin is the empty action before `routes` (clear the
    // route counter); each route is a header, its points (with link packets
    // in between under A201), then route_end. routes_end closes the transfer.
    virtual void routes_begin() {}
    virtual void route_header(const serial::Packet&) {}
    virtual void route_waypoint(const serial::Packet&) {}
    virtual void route_link(const serial::Packet&) {}
    virtual void route_end() {}
    virtual void routes_end() {}

    // a300_301_302: bare points (A300) or tracks with headers. tracks_begin
    // is the empty action before `tracks` (clear the track counter);
    // track_end follows a header and its points; tracks_end closes the
    // transfer and says which of its three forms it had.
    enum class TrackForm { empty, points, tracks };
    virtual void tracks_begin() {}
    virtual void track_header(const serial::Packet&) {}
    virtual void track_point(const serial::Packet&) {}
    virtual void track_end() {}
    virtual void tracks_end(TrackForm) {}

    // a1012: after each course track (c_track_wh).
    virtual void course_track_end() {}
};

class PacketGrammar : public protocol::SentenceParser {
public:
    explicit PacketGrammar(protocol::Link& link, TransferActions* actions = nullptr);
    ~PacketGrammar() override;

    int parse_sentence(bool silence_ok = false) override;

    void set_actions(TransferActions* a) { actions_ = a ? a : &consume_; }

private:
    int peek();                       // the lookahead token, read when needed
    const serial::Packet& take();     // consumes the lookahead
    int expect_any();                 // peek; end of input is a parse error
    [[noreturn]] void parse_error();

    int product_sentence();
    void records_sentence();
    using ItemAction = void (TransferActions::*)(const serial::Packet&);
    using EndAction = void (TransferActions::*)();
    void list_transfer(int item, int end, ItemAction on_item = nullptr, EndAction on_end = nullptr);
    void route_transfer();
    void track_transfer();
    void course_track_transfer();
    void date_time(const serial::Packet& p);
    void position(const serial::Packet& p);
    void ack_sentence(const serial::Packet& p, int kind);

    protocol::Link& link_;
    TransferActions consume_;
    TransferActions* actions_;
    int look_ = -1;  // -1: no lookahead read yet
    serial::Packet look_packet_;
};

// The D600 date and time record as seconds since 1970. Garmin's clock runs
// in UTC, so the fields are read as UTC whatever the local time zone.
std::int64_t decode_d600(core::Reporter& rep, const serial::Packet& p);
protocol::Position decode_d700(core::Reporter& rep, const serial::Packet& p);

// A download operation's exchange: sends `command` (acknowledged) and reads
// the transfer sentence it starts, through the grammar's actions.
void run_transfer(protocol::Link& link, int command);

}  // namespace download
