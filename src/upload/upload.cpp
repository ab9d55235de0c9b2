// SPDX-License-Identifier: MIT
#include "upload/upload.hpp"

#include <cstdint>
#include <exception>

#include "download/route_track_records.hpp"
#include "download/transfers.hpp"
#include "download/waypoint_records.hpp"
#include "protocol/packet_ids.hpp"

namespace upload {

using core::MSG_TEXT;
using download::EncodeContext;
using download::VM_R;

namespace {

// The records packet carries its count as a two-byte signed number (see send_s16), and 32767 is
// the largest such value. Each upload compares its total with this before it opens the transfer,
// so a list that is too long is refused with nothing sent.
constexpr long max_records = 32767;

void warn(core::Reporter& rep, const char* text) { rep.note(MSG_TEXT, text); }

// Gives 0 whenever it returns. Trouble on the link does not come back through this result, so a
// caller that needs to react to it has to do so while unwinding, as Sender does.
int send_s16(protocol::Link& link, int token, long value) {
    std::uint8_t data[2];
    download::write_s16(link.reporter(), value, data);
    link.send_packet(token, data);
    return 0;
}

int send_records(protocol::Link& link, long count) { return send_s16(link, protocol::VM_PKTID_RECORDS, count); }

// The transfer-complete packet names the transfer's command in the
// receiver's numbering; its acknowledgement decides the upload's result.
int send_complete(protocol::Link& link, int command) {
    int dev = protocol::cmnd_to_device(link.reporter(), link.caps(), command);
    return send_s16(link, protocol::XFER_CMPLT_MARKER, dev);
}

// The packets of one transfer, shown as they go out. The count of the
// records packet is the total; the transfer-complete packet ends the line.
// A transfer that a signal or a fatal error ends half way is aborted, so
// that the unit is not left waiting for the rest of it.
struct Sender {
    protocol::Link& link;
    core::Progress* progress;
    bool open = false;  // records packet sent, transfer-complete not yet taken
    // The number of exceptions in flight when the Sender was built. The destructor looks for a
    // rise above this number, not for a non-zero one, so a Sender built during some other
    // unwinding does not take that exception for its own. Built at 0, a throw during the transfer
    // makes it 1 and the abort goes out; a plain return leaves it at 0.
    int exceptions = std::uncaught_exceptions();

    Sender(protocol::Link& l, core::Progress* p) : link(l), progress(p) {}
    Sender(const Sender&) = delete;
    Sender& operator=(const Sender&) = delete;
    ~Sender() {
        if (open && std::uncaught_exceptions() > exceptions) abort_transfer();
    }
    // Runs from the destructor while an exception is already unwinding the stack. Another one
    // leaving the destructor would terminate the program, which is why FatalExit is swallowed
    // here.
    void abort_transfer() {
        // Unconfirmed: the run is ending and waits for nothing. A second end
        // on the way (the line gone too) changes nothing about the first.
        try {
            int dev = protocol::cmnd_to_device(link.reporter(), link.caps(), protocol::VM_CMND_ABORT_TRANSFER);
            // The device's command number, low byte first: 0x0102 would go out as 02 01.
            const std::uint8_t data[2] = {static_cast<std::uint8_t>(dev & 0xFF),
                                          static_cast<std::uint8_t>((dev >> 8) & 0xFF)};
            int id = protocol::pktid_to_device(link.reporter(), link.caps(), protocol::VM_PKTID_COMMAND_DATA);
            // Goes straight to the transport, past link.send_packet, so the packet id has to be
            // translated by hand above, just as the command was.
            link.transport().send_unconfirmed(static_cast<std::uint16_t>(id), data);
        } catch (const core::FatalExit&) {
        }
    }

    // Progress is told only after send_packet has returned, so a packet whose sending threw is not
    // counted. The size reported is that of the packet on the wire, worked out from the payload
    // size.
    int send(int token, const VM_R& r) {
        link.send_packet(token, r.view());
        if (progress) progress->record(core::packet_wire_bytes(static_cast<std::int64_t>(r.view().size())));
        return 0;
    }
    int records(long count) {
        if (progress) progress->start(static_cast<int>(count));
        // Set before the count is sent: if that very send throws, the receiver may already have
        // seen the packet, and the destructor must still abort.
        open = true;
        return send_records(link, count);
    }
    int complete(int command) {
        if (progress) progress->finish();
        int status = send_complete(link, command);
        // Cleared only once send_complete has returned. If it throws, the transfer still counts as
        // open and is aborted.
        open = false;
        return status;
    }
};

}  // namespace

// A negative protocol number means the receiver has no such transfer. upload_waypoints goes on
// only with protocol 0 and refuses higher numbers with a warning.
bool takes_waypoints(const protocol::Capabilities& caps) { return caps.waypoint_transfer >= 0; }
// Worth asking before upload_routes, which ends the run with a fatal message for any protocol but
// 0 and 1 once its list is not empty.
bool takes_routes(const protocol::Capabilities& caps) { return caps.route_transfer >= 0; }
bool takes_tracks(const protocol::Capabilities& caps) {
    return caps.track_transfer == 0 || caps.track_transfer == 1;
}

namespace {

// Mirrors the choice the uploads make: without a name the whole list goes, with one only the first
// match, compared without regard to case. Two records "HOME" and "Home" therefore count as 1, not
// 2.
template <class T>
std::size_t named_count(const std::vector<T*>& list, const std::optional<std::string>& name) {
    if (!name) return list.size();
    for (const T* r : list)
        if (core::equal_nocase(r->name, *name)) return 1;
    return 0;
}

}  // namespace

std::size_t waypoints_to_send(const std::vector<core::Waypoint*>& list, const std::optional<std::string>& name) {
    return named_count(list, name);
}

// -1 stands for all routes, as in upload_routes; any other number gives 0 or 1.
std::size_t routes_to_send(const std::vector<core::Route*>& list, int number) {
    if (number == -1) return list.size();
    return core::find_route(list, number) ? 1 : 0;
}

std::size_t tracks_to_send(const std::vector<core::Track*>& list, const std::optional<std::string>& name) {
    return named_count(list, name);
}

// An empty list or a name that matches nothing gives 0, since there is nothing to send; a receiver
// or a list that cannot be served gives -1 after a warning. Otherwise the result is that of the
// transfer-complete packet.
int upload_waypoints(protocol::Link& link, EncodeContext& ctx, const std::vector<core::Waypoint*>& list,
                     const std::optional<std::string>& name, core::Progress* progress) {
    Sender out{link, progress};
    core::Reporter& rep = link.reporter();
    if (list.empty()) return 0;
    const protocol::Capabilities& caps = link.caps();
    if (caps.waypoint_transfer < 0) {
        warn(rep, "device doesn't support waypoints");
        return -1;
    }
    if (caps.waypoint_transfer != 0) {
        warn(rep, "unknown waypoint protocol");
        return -1;
    }
    std::vector<core::Waypoint*> chosen;
    if (name) {
        for (core::Waypoint* wp : list) {
            if (core::equal_nocase(wp->name, *name)) {
                chosen.push_back(wp);
                break;
            }
        }
        if (chosen.empty()) {
            rep.note(core::MSG_NO_WAYPOINT, *name);
            return 0;
        }
    }
    // Both sides are existing vectors, so this binds a reference and copies nothing; `chosen` has
    // to outlive the loop below.
    const std::vector<core::Waypoint*>& send_list = name ? chosen : list;
    if (static_cast<long>(send_list.size()) > max_records) {
        warn(rep, "too many waypoints");
        return -1;
    }
    if (out.records(static_cast<long>(send_list.size())) < 0) return -1;
    for (core::Waypoint* wp : send_list) {
        // By now the records packet is out. A fatal error here unwinds through `out`, which then
        // aborts the transfer.
        if (caps.waypoint_type == -1) rep.fatal(MSG_TEXT, "record type not set for A100");
        const download::WaypointCodec* codec = download::transfer_waypoint_codec(caps.waypoint_type);
        if (!codec) rep.fatal(MSG_TEXT, "unknown record type for A100");
        if (out.send(protocol::VM_PKTID_WPT_DATA, download::encode_waypoint(*codec, ctx, *wp)) < 0) return -1;
    }
    return out.complete(protocol::VM_CMND_TRANSFER_WPT);
}

int upload_routes(protocol::Link& link, EncodeContext& ctx, const std::vector<core::Route*>& list, int number,
                  core::Progress* progress) {
    Sender out{link, progress};
    core::Reporter& rep = link.reporter();
    if (list.empty()) return 0;
    const protocol::Capabilities& caps = link.caps();
    if (caps.route_transfer != 0 && caps.route_transfer != 1) rep.fatal(MSG_TEXT, "invalid A20X protocol");
    // A200 has no links; A201 sends them when the receiver names a link type.
    int link_type = caps.route_transfer == 1 ? caps.route_link_type : -1;
    std::vector<core::Route*> chosen;
    if (number != -1) {
        if (core::Route* r = core::find_route(list, number)) chosen.push_back(r);
        if (chosen.empty()) {
            warn(rep, "no such route");
            return 0;
        }
    }
    const std::vector<core::Route*>& routes = number != -1 ? chosen : list;
    long count = 0;
    for (const core::Route* r : routes) {
        long points = static_cast<long>(r->points.size());
        // One header, the points, and a link between each two neighbours. A route of 3 points
        // makes 1 + 3 + 2 = 6 packets with links and 4 without; one without points is still a
        // header. The sending loop below must produce exactly this number, as the receiver is told
        // it beforehand.
        count += 1 + points;
        if (link_type != -1 && points > 1) count += points - 1;
    }
    if (count == 0) return 0;
    if (count > max_records) {
        warn(rep, "too many routes/routepoints");
        return -1;
    }
    if (out.records(count) < 0) return -1;
    for (core::Route* r : routes) {
        const download::HeaderCodec* header = download::find_route_header_codec(caps.route_header_type);
        if (!header) rep.fatal(MSG_TEXT, "invalid D2XX route header type");
        if (out.send(protocol::VM_PKTID_RTE_HDR, download::encode_header(*header, ctx, *r)) < 0) return -1;
        // One identifier serves all links of the route; number 7 gives "Route 007".
        std::string ident = core::format("Route %03d", r->number);
        for (std::size_t i = 0; i < r->points.size(); ++i) {
            if (caps.route_waypoint_type == -1) rep.fatal(MSG_TEXT, "record type not set for A200");
            const download::WaypointCodec* codec = download::transfer_waypoint_codec(caps.route_waypoint_type);
            if (!codec) rep.fatal(MSG_TEXT, "unknown record type for A200");
            if (out.send(protocol::VM_PKTID_RTE_WPT_DATA, download::encode_waypoint(*codec, ctx, *r->points[i])) < 0)
                return -1;
            // The last point has no link after it, which gives the points - 1 links counted above.
            // The link type is checked only past this line, so a route of a single point never
            // reaches that check.
            if (link_type == -1 || i + 1 == r->points.size()) continue;
            if (link_type != 210) rep.fatal(MSG_TEXT, "invalid D2XX route link type");
            if (out.send(protocol::VM_PKTID_RTE_LINK_DATA, download::encode_d210(ctx, ident)) < 0) return -1;
        }
    }
    return out.complete(protocol::VM_CMND_TRANSFER_RTE);
}

// Must agree packet for packet with the loop in upload_tracks. With headers and pauses on, a track
// of 5 points whose first and fourth start a segment gives 1 + 5 + 2 = 8: the first point gets no
// pauses, having nothing before it to be parted from.
long track_packet_count(const std::vector<core::Track*>& tracks, bool headers, bool pauses) {
    long count = 0;
    for (const core::Track* t : tracks) {
        if (headers) ++count;
        count += static_cast<long>(t->points.size());
        if (!pauses) continue;
        for (std::size_t i = 1; i < t->points.size(); ++i)
            if (t->points[i]->new_segment) count += 2;
    }
    return count;
}

int upload_tracks(protocol::Link& link, EncodeContext& ctx, const std::vector<core::Track*>& list,
                  const std::optional<std::string>& name, core::Progress* progress) {
    Sender out{link, progress};
    core::Reporter& rep = link.reporter();
    if (list.empty()) return 0;
    const protocol::Capabilities& caps = link.caps();
    // Stays false for protocol 0 even when a header type is set; the points of all tracks then
    // follow one another with no header between them.
    bool headers = false;
    switch (caps.track_transfer) {
    case 0: break;
    case 1: headers = caps.track_header_type != -1; break;
    case 2: warn(rep, "This device cannot receive track data."); return 0;
    default: rep.fatal(MSG_TEXT, "invalid A30X protocol");
    }
    std::vector<core::Track*> chosen;
    if (name) {
        for (core::Track* t : list) {
            if (core::equal_nocase(t->name, *name)) {
                chosen.push_back(t);
                break;
            }
        }
        if (chosen.empty()) {
            warn(rep, "no such track");
            return 0;
        }
    }
    const std::vector<core::Track*>& tracks = name ? chosen : list;
    int point_type = caps.track_point_type;
    // D303 and D304 mark a segment start with two pause points in front of it.
    bool pauses = point_type == 303 || point_type == 304;
    long count = track_packet_count(tracks, headers, pauses);
    // Possible without headers, when none of the tracks has a point: no transfer is opened at all.
    if (count == 0) return 0;
    if (count > max_records) {
        warn(rep, headers ? "too many tracks/trackpoints" : "too many trackpoints");
        return -1;
    }
    if (out.records(count) < 0) return -1;
    for (core::Track* t : tracks) {
        if (headers) {
            const download::HeaderCodec* header = download::find_track_header_codec(caps.track_header_type);
            if (!header) rep.fatal(MSG_TEXT, "invalid D3XX track header type");
            if (out.send(protocol::VM_PKTID_TRK_HDR, download::encode_header(*header, ctx, *t)) < 0) return -1;
        }
        for (std::size_t i = 0; i < t->points.size(); ++i) {
            const core::Waypoint& pt = *t->points[i];
            // Checked per point, so a track that is only a header goes out without a point type
            // being needed.
            if (point_type == -1) rep.fatal(MSG_TEXT, "record type not set for A30X");
            const download::TrackPointCodec* codec = download::find_track_point_codec(point_type);
            if (!codec) rep.fatal(MSG_TEXT, "unknown record type for A30X");
            // The same condition as in track_packet_count; change both together or the announced
            // total no longer fits.
            if (pauses && pt.new_segment && i > 0) {
                VM_R pause = download::encode_pause_point(*codec);
                for (int k = 0; k < 2; ++k)
                    if (out.send(protocol::VM_PKTID_TRK_DATA, pause) < 0) return -1;
            }
            if (out.send(protocol::VM_PKTID_TRK_DATA, download::encode_track_point(*codec, ctx, pt)) < 0) return -1;
        }
    }
    return out.complete(protocol::VM_CMND_TRANSFER_TRK);
}

}  // namespace upload
