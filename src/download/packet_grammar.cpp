// SPDX-License-Identifier: MIT
#include "download/packet_grammar.hpp"

#include <algorithm>
#include <cstring>
#include <ctime>

#include "protocol/packet_ids.hpp"
#include "protocol/product.hpp"

namespace download {

using namespace protocol;

namespace {

// Sets the kind alone; callers that carry a time or a position fill it in afterwards.
Sentence said(Sentence::Kind kind) {
    Sentence s;
    s.kind = kind;
    return s;
}

}  // namespace

// With no actions given, actions_ points at consume_, so the transfer methods call through it
// without a null check.
PacketGrammar::PacketGrammar(Link& link, core::TransferLog& log, TransferActions* actions)
    : link_(link), log_(log), actions_(actions ? actions : &consume_) {}

// A negative look_ means that no token is held. A time-out (0) is held like a packet, so repeated
// peeks do not wait again until take() or an explicit reset clears it.
int PacketGrammar::peek() {
    if (look_ < 0) look_ = link_.read_packet(look_packet_);
    return look_;
}

// The reference is to the one lookahead buffer, which the next read from the link fills again: use
// the packet before peeking further. While a bound is active, headers and the closing packet count
// as records too.
const protocol::Packet& PacketGrammar::take() {
    look_ = -1;
    if (bound_.active) count_record();
    return look_packet_;
}

// Called after the announcing packet has been taken, so that packet is not counted against its own
// transfer. The bound is reset whole, which clears the count left by an earlier transfer.
void PacketGrammar::start_bound(const protocol::Packet& records) {
    bound_ = Bound{};
    bound_.active = true;
    // The count is two bytes; a shorter packet announces none.
    bound_.announced = records.length >= 2 ? (records.data[0] | records.data[1] << 8) : 0;
    // The bytes 2C 01 announce 300, giving a limit of 600 plus transfer_extra_records. The fixed
    // extra leaves room for headers and the closing packet when the announced count is small or 0.
    bound_.limit = 2 * bound_.announced + transfer_extra_records;
    // At least 1, because the rate is a divisor in the next step.
    long rate = std::max(1L, link_.transport().bytes_per_second());
    auto per_record = std::chrono::milliseconds(transfer_margin * full_record_bytes * 1000 / rate);
    bound_.start = std::chrono::steady_clock::now();
    // With an announced count of 0 only the floor remains as the time allowed.
    bound_.deadline = bound_.start + transfer_floor_ + per_record * bound_.announced;
}

void PacketGrammar::count_record() {
    core::Reporter& rep = link_.reporter();
    // Incremented before the comparison, so exactly `limit` packets still pass and the next one is
    // fatal.
    if (++bound_.taken > bound_.limit)
        rep.fatal(core::MSG_TEXT, core::format("the receiver sent more than %ld records in a transfer of %ld",
                                               bound_.limit, bound_.announced));
    // The time is looked at only when a packet is taken. A line that falls silent is caught by
    // expect_any() instead, through the link's time-out.
    auto now = std::chrono::steady_clock::now();
    if (now > bound_.deadline) {
        auto s = std::chrono::duration_cast<std::chrono::seconds>(now - bound_.start).count();
        rep.fatal(core::MSG_TEXT, core::format("transfer of %ld records not complete after %lld s (%ld received)",
                                               bound_.announced, static_cast<long long>(s), bound_.taken));
    }
}

// For places inside a sentence, where silence is an error and not an end. The token stays in the
// lookahead for the caller to take.
int PacketGrammar::expect_any() {
    int t = peek();
    if (t == 0) parse_error();
    return t;
}

void PacketGrammar::parse_error() {
    // Dropped before the report, so that the offending token is not met again by a later parse.
    look_ = -1;
    link_.reporter().fatal(core::MSG_SERIAL_PARSE, "parse error");
}

// One token of lookahead picks the sentence. Silence before any packet is `end`; the transfers and
// the product sentence consume their further packets themselves.
Sentence PacketGrammar::parse_sentence() {
    using K = Sentence::Kind;
    // Silence after a command packet is reported as `other`, so expect_sentence() accepts an
    // exchange in which the device sent only commands.
    bool after_command = false;
    for (;;) {
        int t = peek();
        if (t == 0) {
            look_ = -1;  // a time-out is over once seen; the next call reads again
            return said(after_command ? K::other : K::end);
        }
        switch (t) {
        case VM_PKTID_PRODUCT_DATA: return product_sentence();
        case VM_PKTID_COMMAND_DATA:
            // a010_011: a command from the device ends no exchange.
            take();
            after_command = true;
            continue;
        case VM_PKTID_DATE_TIME_DATA: return date_time(take());
        case VM_PKTID_POSITION_DATA: return position(take());
        case VM_PKTID_PVT_DATA:
        case VM_PKTID_FITNESS_USER_PROFILE:
        case VM_PKTID_WORKOUT_LIMITS:
        case VM_PKTID_COURSE_LIMITS: take(); return said(K::other);
        case VM_PKTID_RECORDS:
            // Its count is not used: the transfer-complete packet ends the
            // transfer. The actions may show it as progress.
        {
            // The order matters: take() runs while the bound is inactive, and the packet is used
            // before records_sentence() peeks and may overwrite it.
            const protocol::Packet& records = take();
            start_bound(records);
            actions_->records(records);
            records_sentence();
            // Without this, take() would go on counting the packets of later sentences against
            // this transfer's limit and deadline.
            bound_.active = false;
            return said(K::transfer);
        }
        default: parse_error();
        }
    }
}

// For a caller that is owed an answer: plain silence becomes a parse error, while every other kind
// is handed back for the caller to judge.
Sentence PacketGrammar::expect_sentence() {
    Sentence s = parse_sentence();
    if (s.kind == Sentence::Kind::end) parse_error();
    return s;
}

Sentence PacketGrammar::product_sentence() {
    core::Reporter& rep = link_.reporter();
    // The product data must be decoded first, since the fallback below is chosen from
    // link_.product(). A negative result ends the sentence without looking for an array.
    if (decode_product_data(rep, link_.product(), take().bytes()) < 0) return said(Sentence::Kind::product_refused);
    int t = peek();
    if (t == VM_PKTID_PROTOCOL_ARRAY) {
        // An array that cannot be decoded is replaced by the fallback table, here without the note
        // given below for a missing array.
        if (decode_protocol_array(rep, log_, link_.caps(), take().bytes()) < 0)
            install_fallback(rep, log_, link_.caps(), link_.product());
        return said(Sentence::Kind::product);
    }
    // No array follows (the short time-out ended the wait, or another
    // packet came, which stays the lookahead of the next sentence).
    if (t == 0) look_ = -1;
    install_fallback(rep, log_, link_.caps(), link_.product());
    // Old units announce nothing: the user learns what velmor takes them for.
    const protocol::ProductData& p = link_.product();
    // The version is held in hundredths: 203 prints as 2.03, the %02d keeping the zero.
    rep.note(core::MSG_TEXT,
               core::format("no protocol array from product %d, software %d.%02d: assumed ", p.product_id,
                            p.software_version / 100, p.software_version % 100) +
                   std::string(protocol::fallback_array_text(
                       protocol::fallback_array_number(p.product_id, p.software_version))) +
                   " (product table)");
    return said(Sentence::Kind::product);
}

namespace {

// Transfers whose records are only consumed: item token and closing token.
struct ConsumedTransfer {
    int item, end;
};

// The closing token is listed with the item because an empty transfer begins with it; either one
// selects the row in records_sentence().
constexpr ConsumedTransfer consumed_transfers[] = {
    {VM_PKTID_WPT_CAT, VM_PKTID_XFER_CMPLT_101},
    {VM_PKTID_PRX_WPT_DATA, VM_PKTID_XFER_CMPLT_400},
    {VM_PKTID_ALMANAC_DATA, VM_PKTID_XFER_CMPLT_500},
    {VM_PKTID_FLIGHTBOOK_RECORD, VM_PKTID_XFER_CMPLT_650},
    {VM_PKTID_LAP, VM_PKTID_XFER_CMPLT_906},
    {VM_PKTID_RUN, VM_PKTID_XFER_CMPLT_1000},
    {VM_PKTID_WORKOUT, VM_PKTID_XFER_CMPLT_1002},
    {VM_PKTID_WORKOUT_OCCURENCE, VM_PKTID_XFER_CMPLT_1003},
    {VM_PKTID_COURSE, VM_PKTID_XFER_CMPLT_1006},
    {VM_PKTID_COURSE_LAP, VM_PKTID_XFER_CMPLT_1007},
    {VM_PKTID_COURSE_POINT, VM_PKTID_XFER_CMPLT_1008},
};

}  // namespace

// The first token is only peeked at, so the method chosen here sees the same packet again and
// takes it. The completion IDs appear among the cases because a transfer without records starts
// with its completion packet.
void PacketGrammar::records_sentence() {
    int t = expect_any();
    switch (t) {
    case VM_PKTID_WPT_DATA:
    case VM_PKTID_XFER_CMPLT_100:
        return list_transfer(VM_PKTID_WPT_DATA, VM_PKTID_XFER_CMPLT_100, &TransferActions::waypoint,
                             &TransferActions::waypoints_end);
    case VM_PKTID_RTE_HDR:
    case VM_PKTID_XFER_CMPLT_200: return route_transfer();
    case VM_PKTID_TRK_DATA:
    case VM_PKTID_TRK_HDR:
    case VM_PKTID_XFER_CMPLT_300: return track_transfer();
    case VM_PKTID_COURSE_TRK_HDR:
    case VM_PKTID_XFER_CMPLT_1012: return course_track_transfer();
    default: break;
    }
    for (const auto& c : consumed_transfers)
        if (t == c.item || t == c.end) return list_transfer(c.item, c.end);
    parse_error();
}

// Takes any number of items, none included, up to the closing packet. Either action may be null,
// and the packets are then just consumed.
void PacketGrammar::list_transfer(int item, int end, ItemAction on_item, EndAction on_end) {
    for (;;) {
        int t = expect_any();
        if (t == item) {
            const protocol::Packet& p = take();
            if (on_item) (actions_->*on_item)(p);
        } else if (t == end) {
            // Taken before the action runs, so the next sentence starts from a fresh packet.
            take();
            if (on_end) (actions_->*on_end)();
            return;
        } else {
            parse_error();
        }
    }
}

// Reports routes_begin, then header, points and route_end for each route, then routes_end. A
// transfer without routes reports routes_end alone.
void PacketGrammar::route_transfer() {
    if (peek() == VM_PKTID_XFER_CMPLT_200) {
        take();
        actions_->routes_end();
        return;
    }
    actions_->routes_begin();
    for (;;) {
        // route: header, then no points, plain points (rps), or a first point
        // followed by link/point pairs (rps_linked).
        if (expect_any() != VM_PKTID_RTE_HDR) parse_error();
        actions_->route_header(take());
        int t = expect_any();
        if (t == VM_PKTID_RTE_WPT_DATA) {
            actions_->route_waypoint(take());
            // The token after the first point decides the form. A link starts the pairs; anything
            // else goes to the plain branch, whose loop runs zero times for a route of one point.
            t = expect_any();
            if (t == VM_PKTID_RTE_LINK_DATA) {
                while (t == VM_PKTID_RTE_LINK_DATA) {
                    actions_->route_link(take());
                    // Each link must be followed by a point, so two links in a row are a parse
                    // error.
                    if (expect_any() != VM_PKTID_RTE_WPT_DATA) parse_error();
                    actions_->route_waypoint(take());
                    t = expect_any();
                }
            } else {
                while (t == VM_PKTID_RTE_WPT_DATA) {
                    actions_->route_waypoint(take());
                    t = expect_any();
                }
            }
        }
        // Also refuses mixed forms: in a linked route, a point that follows a point without a link
        // leaves the loop and ends here. A new header is only peeked at, and the top of the loop
        // takes it.
        if (t != VM_PKTID_RTE_HDR && t != VM_PKTID_XFER_CMPLT_200) parse_error();
        actions_->route_end();
        if (t == VM_PKTID_XFER_CMPLT_200) {
            take();
            actions_->routes_end();
            return;
        }
    }
}

// The first token decides between three forms: nothing but the completion packet, points without
// any header, or tracks that each start with a header. The form is passed to tracks_end.
void PacketGrammar::track_transfer() {
    int t = peek();
    if (t == VM_PKTID_XFER_CMPLT_300) {
        take();
        actions_->tracks_end(TransferActions::TrackForm::empty);
        return;
    }
    if (t == VM_PKTID_TRK_DATA) {
        // Headerless points give track_point calls only, with no tracks_begin, track_header or
        // track_end around them.
        while (t == VM_PKTID_TRK_DATA) {
            actions_->track_point(take());
            t = expect_any();
        }
        // A header after headerless points is refused, so one transfer never mixes the two forms.
        if (t != VM_PKTID_XFER_CMPLT_300) parse_error();
        take();
        actions_->tracks_end(TransferActions::TrackForm::points);
        return;
    }
    actions_->tracks_begin();
    for (;;) {
        if (expect_any() != VM_PKTID_TRK_HDR) parse_error();
        actions_->track_header(take());
        t = expect_any();
        while (t == VM_PKTID_TRK_DATA) {
            actions_->track_point(take());
            t = expect_any();
        }
        // A header followed at once by another header or the completion packet is a track without
        // points, and still gets its track_end.
        if (t != VM_PKTID_TRK_HDR && t != VM_PKTID_XFER_CMPLT_300) parse_error();
        actions_->track_end();
        if (t == VM_PKTID_XFER_CMPLT_300) {
            take();
            actions_->tracks_end(TransferActions::TrackForm::tracks);
            return;
        }
    }
}

// Headers and points are consumed unseen; the actions learn only that a track has ended. An empty
// transfer skips the loop and takes just the completion packet.
void PacketGrammar::course_track_transfer() {
    int t = peek();
    while (t != VM_PKTID_XFER_CMPLT_1012) {
        if (t != VM_PKTID_COURSE_TRK_HDR) parse_error();
        take();
        t = expect_any();
        while (t == VM_PKTID_COURSE_TRK_DATA) {
            take();
            t = expect_any();
        }
        if (t != VM_PKTID_COURSE_TRK_HDR && t != VM_PKTID_XFER_CMPLT_1012) parse_error();
        actions_->course_track_end();
    }
    take();
}

Sentence PacketGrammar::date_time(const protocol::Packet& p) {
    core::Reporter& rep = link_.reporter();
    const Capabilities& caps = link_.caps();
    // The protocol is checked before the record type, and -1 before the comparison with 600, so
    // that an unset type gets its own message. Nothing is decoded until all three checks are done.
    if (caps.date_time != 0) rep.fatal(core::MSG_TEXT, "A60X protocol not supported by GPS");
    if (caps.date_time_type == -1) rep.fatal(core::MSG_TEXT, "record type not set for A600");
    if (caps.date_time_type != 600) rep.fatal(core::MSG_TEXT, "unknown record type for A600");
    Sentence s = said(Sentence::Kind::date_time);
    s.time = decode_d600(rep, p);
    return s;
}

Sentence PacketGrammar::position(const protocol::Packet& p) {
    core::Reporter& rep = link_.reporter();
    const Capabilities& caps = link_.caps();
    if (caps.position != 0) rep.fatal(core::MSG_TEXT, "A70X protocol not supported by GPS");
    // Same order as in date_time(): the unset type has to be tested first or it would be reported
    // as unknown.
    if (caps.position_type == -1) rep.fatal(core::MSG_TEXT, "record type not set for A700");
    if (caps.position_type != 700) rep.fatal(core::MSG_TEXT, "unknown record type for A700");
    Sentence s = said(Sentence::Kind::position);
    s.position = decode_d700(rep, p);
    return s;
}

// The record is month, day, two-byte year, two-byte hour, minute, second. 0C 1F CF 07 17 00 3B 3B
// is 1999-12-31 23:59:59, which gives 946684799.
std::int64_t decode_d600(core::Reporter& rep, const protocol::Packet& p) {
    if (p.length < 8) rep.fatal(core::MSG_TEXT, "invalid D600 record");
    const std::uint8_t* d = p.data.data();
    std::tm tm{};
    tm.tm_mon = d[0] - 1;
    tm.tm_mday = d[1];
    tm.tm_year = (d[2] | d[3] << 8) - 1900;
    // Read as signed, so FF FF is hour -1, which timegm turns into 23:00 of the day before.
    tm.tm_hour = static_cast<std::int16_t>(d[4] | d[5] << 8);
    tm.tm_min = d[6];
    tm.tm_sec = d[7];
    tm.tm_isdst = 0;
    // timegm takes the fields as UTC whatever the local zone, and carries out-of-range fields over
    // instead of refusing them: month 13 becomes January of the next year.
    std::time_t t = timegm(&tm);
    if (t == static_cast<std::time_t>(-1)) rep.fatal(core::MSG_TEXT, "illegal time");
    return static_cast<std::int64_t>(t);
}

namespace {

double read_double(const std::uint8_t* p) {
    std::uint64_t bits = 0;
    // Assembled from the last byte down, independent of host order and alignment: 00 00 00 00 00
    // 00 F0 3F gives 1.0.
    for (int i = 7; i >= 0; --i) bits = bits << 8 | p[i];
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

}  // namespace

Position decode_d700(core::Reporter& rep, const protocol::Packet& p) {
    if (p.length < 16) rep.fatal(core::MSG_TEXT, "invalid D700 record");
    constexpr double pi = 3.141592653589793;
    // Two doubles in radians, at offsets 0 and 8, are turned into degrees: 1.5707963 becomes about
    // 90.
    return Position{read_double(&p.data[0]) * 180 / pi, read_double(&p.data[8]) * 180 / pi};
}

// The returned sentence is dropped, since the records have already gone to the grammar's actions
// by then. Silence instead of an answer is a parse error.
void run_transfer(PacketGrammar& grammar, int command) {
    grammar.link().send_command(command);
    grammar.expect_sentence();
}

}  // namespace download
