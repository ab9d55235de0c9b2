// SPDX-License-Identifier: MIT
// The packet-stream grammar over a device played by the test: which packet
// sequences form a sentence, the actions run at their places, and the
// date/time and position records.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

#include "../protocol/session.hpp"
#include "protocol/packet_ids.hpp"

namespace {

using namespace protocol;
using testsupport::Bytes;
using testsupport::concat;
using testsupport::frame;
using Actions = download::TransferActions;

// Writes down the actions the grammar runs, with the first data byte.
struct Recorder : Actions {
    // One running log, compared as a whole string, so it checks order as well as presence. Each
    // action adds its mark, the first data byte in decimal if it got a packet with data, and a
    // space. Tests number their packets in that byte: two waypoints and the end give "W1 W2 W. ".
    std::string events;
    void add(const char* what, const protocol::Packet* p = nullptr) {
        events += what;
        if (p && p->length) events += std::to_string(p->data[0]);
        events += ' ';
    }
    void waypoint(const protocol::Packet& p) override { add("W", &p); }
    void waypoints_end() override { add("W."); }
    void routes_begin() override { add("R["); }
    void route_header(const protocol::Packet& p) override { add("H", &p); }
    void route_waypoint(const protocol::Packet& p) override { add("P", &p); }
    void route_link(const protocol::Packet& p) override { add("L", &p); }
    void route_end() override { add("R"); }
    void routes_end() override { add("R."); }
    void tracks_begin() override { add("T["); }
    void track_header(const protocol::Packet& p) override { add("TH", &p); }
    void track_point(const protocol::Packet& p) override { add("TP", &p); }
    void track_end() override { add("T"); }
    // The form tells how the track transfer arrived: no points at all, points without a header, or
    // tracks with headers. Only the last of these also runs tracks_begin() and track_end().
    void tracks_end(TrackForm f) override {
        add(f == TrackForm::empty ? "T.empty" : f == TrackForm::points ? "T.points" : "T.tracks");
    }
    void course_track_end() override { add("C"); }
};

// L001 device packet IDs.
constexpr std::uint8_t RECORDS = 27, XFER = 12, WPT = 35, RTE_HDR = 29, RTE_WPT = 30, RTE_LINK = 98,
                       TRK_HDR = 99, TRK = 34, CMD = 10, PRX = 19, ALM = 31, PVT = 51, CTRK_HDR = 0xFF,
                       PRODUCT_RQST = 254;

Bytes p(std::uint8_t id, std::uint8_t first = 0) { return frame(id, {first}); }
// Announces three records, low byte first. The count is not held against what follows: cases below
// send two packets or none and still parse without a report.
Bytes records() { return frame(RECORDS, {3, 0}); }
// The command byte names the transfer that ends: 7 waypoints, 4 routes, 6 tracks, 3 proximity
// waypoints, 1 almanac. With no records in between, it is the only thing that tells one empty
// transfer from another.
Bytes done(std::uint8_t command) { return frame(XFER, {command, 0}); }

struct Grammar : ::testing::Test, testsupport::Session {
    Recorder rec;
    Grammar() {
        l001_a010();
        grammar.set_actions(&rec);
    }
    // Feeds one sentence and returns its log. The log is cleared first because the table test
    // calls this repeatedly on one fixture. Kind::end would mean that input ran out before a
    // sentence began.
    std::string parse(const Bytes& wire) {
        rec.events.clear();
        line.device_sends(wire);
        EXPECT_NE(grammar.parse_sentence().kind, download::Sentence::Kind::end);
        return rec.events;
    }
    void expect_parse_error(const Bytes& wire) {
        line.device_sends(wire);
        EXPECT_THROW(grammar.parse_sentence(), core::FatalExit);
        EXPECT_EQ(err.text(), "velmor: Fatal error\nvelmor: Error parsing serial port: parse error\n");
    }
};

// The cases share one grammar, so each sentence must use up exactly its own packets, or the next
// case would start in the wrong place. A route or track is closed by the next header or by the
// transfer's end, not by a packet of its own: in the links case header 2 first gives "R" for route
// 1, then "H2", and the last packet gives "R R. ". A header without points is allowed.
TEST_F(Grammar, TransferSentencesRunTheirActions) {
    struct Case {
        const char* what;
        Bytes wire;
        const char* events;
    } cases[] = {
        {"waypoints", concat({records(), p(WPT, 1), p(WPT, 2), done(7)}), "W1 W2 W. "},
        {"no waypoints", concat({records(), done(7)}), "W. "},
        {"a device command first", concat({p(CMD, 5), records(), p(WPT, 1), done(7)}), "W1 W. "},
        {"routes with plain points", concat({records(), p(RTE_HDR, 1), p(RTE_WPT, 1), p(RTE_WPT, 2), done(4)}),
         "R[ H1 P1 P2 R R. "},
        {"routes with links",
         concat({records(), p(RTE_HDR, 1), p(RTE_WPT, 1), p(RTE_LINK, 9), p(RTE_WPT, 2), p(RTE_LINK, 9),
                 p(RTE_WPT, 3), p(RTE_HDR, 2), done(4)}),
         "R[ H1 P1 L9 P2 L9 P3 R H2 R R. "},
        {"no routes", concat({records(), done(4)}), "R. "},
        {"bare track points", concat({records(), p(TRK, 1), p(TRK, 2), done(6)}), "TP1 TP2 T.points "},
        {"tracks with headers",
         concat({records(), p(TRK_HDR, 1), p(TRK, 1), p(TRK_HDR, 2), p(TRK_HDR, 3), p(TRK, 2), p(TRK, 3), done(6)}),
         "T[ TH1 TP1 T TH2 T TH3 TP2 TP3 T T.tracks "},
        {"no tracks", concat({records(), done(6)}), "T.empty "},
        {"proximity waypoints, consumed", concat({records(), p(PRX), p(PRX), done(3)}), ""},
        {"almanac, consumed", concat({records(), p(ALM), done(1)}), ""},
        {"PVT, consumed", p(PVT), ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parse(c.wire), c.events) << c.what;
        EXPECT_EQ(err.text(), "") << c.what;
    }
}

TEST_F(Grammar, EachPacketIsAcknowledgedBeforeTheNextSentenceStarts) {
    parse(concat({records(), p(WPT, 1), done(7)}));
    EXPECT_EQ(line.host_sent(), concat({testsupport::ack_frame(RECORDS), testsupport::ack_frame(WPT),
                                        testsupport::ack_frame(XFER)}));
    // The sentence ended at its transfer-complete packet: the next one waits.
    line.device_sends(p(PVT));
    // The earlier acknowledgements are gone from host_sent(), so empty here means that the PVT
    // packet has not been taken yet.
    EXPECT_EQ(line.host_sent(), Bytes{});
}

// A receiver that keeps a transfer going, each packet in time but the whole
// too slow to be working (here: none announced, so the floor alone), ends
// the run when the deadline has passed, saying so.
TEST_F(Grammar, TransferThatOutlastsItsDeadlineEndsTheRun) {
    grammar.set_transfer_floor(std::chrono::milliseconds(300));
    line.device_sends(frame(RECORDS, {0, 0}));
    std::atomic<bool> stop{false};
    // Sends a waypoint every 40 ms, far inside the 300 ms floor, so it is the total time that runs
    // out and not a single gap. The loop ends after 100 turns, about 4 s, even if the deadline
    // does not strike.
    std::thread drip([&] {
        for (int i = 0; i < 100 && !stop; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(40));
            line.device_sends(p(WPT, 1));
        }
    });
    auto start = std::chrono::steady_clock::now();
    // EXPECT rather than ASSERT: a fatal assertion would return from the test with `drip` still
    // joinable, and its destructor would then terminate the program.
    EXPECT_THROW(grammar.parse_sentence(), core::FatalExit);
    auto took = std::chrono::steady_clock::now() - start;
    stop = true;
    drip.join();
    EXPECT_GE(took, std::chrono::milliseconds(300));
    EXPECT_EQ(err.text().rfind("velmor: Fatal error\nvelmor: transfer of 0 records not complete after 0 s (", 0), 0u)
        << err.text();
}

// A lone command is a complete sentence without actions. After a records packet, silence is a
// parse error instead.
TEST_F(Grammar, DeviceCommandThenSilenceEndsTheSentence) { EXPECT_EQ(parse(p(CMD, 5)), ""); }

// What the query sentences return, and the end of the input before any.
TEST_F(Grammar, SentencesSayWhatTheyCarried) {
    using K = download::Sentence::Kind;
    caps.date_time = 0;
    caps.date_time_type = 600;
    // D600 in wire order: month 12, day 22, year 0x07EA = 2026, hour 14 in two bytes, minute 30,
    // second 5.
    line.device_sends(frame(14, {12, 22, 0xEA, 0x07, 14, 0, 30, 5}));
    download::Sentence s = grammar.parse_sentence();
    EXPECT_EQ(s.kind, K::date_time);
    EXPECT_EQ(s.time, 1797949805);
    // Nothing is left to read. parse_sentence() returns that as a kind, while expect_sentence()
    // treats it as a parse error, as the "nothing at all" case below shows.
    EXPECT_EQ(grammar.parse_sentence().kind, K::end);
    EXPECT_EQ(err.text(), "");
}

struct Misfit {
    const char* what;
    Bytes wire;
};

TEST_F(Grammar, PacketsOutOfPlaceAreParseErrors) {
    Misfit cases[] = {
        {"route complete inside a waypoint transfer", concat({records(), p(WPT), done(4)})},
        {"route header inside a waypoint transfer", concat({records(), p(WPT), p(RTE_HDR)})},
        {"product request", frame(PRODUCT_RQST, {0})},
        {"records then silence", records()},
        {"missing transfer complete", concat({records(), p(WPT)})},
        {"link after plain route points", concat({records(), p(RTE_HDR), p(RTE_WPT), p(RTE_WPT), p(RTE_LINK)})},
        {"two points after a link", concat({records(), p(RTE_HDR), p(RTE_WPT), p(RTE_LINK), p(RTE_WPT), p(RTE_WPT)})},
        {"route points without header", concat({records(), p(RTE_WPT)})},
        {"track header after bare points", concat({records(), p(TRK), p(TRK_HDR)})},
        {"nothing at all", {}},
    };
    for (const auto& c : cases) {
        // A new Session per case, because a refused stream can leave packets unread and the
        // grammar in the middle of a sentence.
        testsupport::Session s;
        s.l001_a010();
        s.line.device_sends(c.wire);
        EXPECT_THROW(s.grammar.expect_sentence(), core::FatalExit) << c.what;
        EXPECT_EQ(s.err.text(), "velmor: Fatal error\nvelmor: Error parsing serial port: parse error\n") << c.what;
    }
    (void)CTRK_HDR;
}

// The command is 0x0234 = 564, which needs both bytes, so done() cannot build it. The empty log
// shows that course_track_end() does not run for this sentence.
TEST_F(Grammar, CourseTracksNeedAHeader) {
    // Course packets have L001 IDs above 255: no frame can carry them, so
    // only the empty course track transfer can arrive.
    EXPECT_EQ(parse(concat({records(), frame(XFER, {0x34, 0x02})})), "");
}

struct Record : ::testing::Test, testsupport::Session {};

// Eight bytes make a D600; the third case has a ninth, which is ignored. The Zurich case would be
// an hour off if the fields were taken as local time in that zone.
TEST_F(Record, DateAndTimeAreUtc) {
    struct Case {
        Bytes d600;
        std::int64_t t;
    } cases[] = {
        {{12, 22, 0xEA, 0x07, 14, 0, 30, 5}, 1797949805},  // 2026-12-22 14:30:05
        {{3, 29, 0xEA, 0x07, 1, 0, 30, 0}, 1774747800},    // the night clocks change in Zurich
        {{7, 4, 0xD1, 0x07, 9, 0, 15, 30, 0xFF}, 994238130},
        {{1, 1, 0xC6, 0x07, 0, 0, 0, 0}, 631152000},  // 1990-01-01
    };
    for (const auto& c : cases) {
        protocol::Packet pk;
        pk.assign(c.d600);
        EXPECT_EQ(download::decode_d600(rep, pk), c.t);
    }
}

TEST_F(Record, PositionFromRadians) {
    Bytes d;
    for (double v : {0.5, -2.0}) {
        std::uint64_t bits;
        // Copies the bit pattern, which reading through a cast pointer may not do under the
        // aliasing rules. The shifts then put the low byte first whatever the host's byte order.
        std::memcpy(&bits, &v, 8);
        for (int i = 0; i < 8; ++i) d.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
    }
    protocol::Packet pk;
    pk.assign(d);
    auto pos = download::decode_d700(rep, pk);
    EXPECT_DOUBLE_EQ(pos.lat, 0.5 * 180 / 3.141592653589793);
    EXPECT_DOUBLE_EQ(pos.lon, -2.0 * 180 / 3.141592653589793);
}

TEST(RecordErrors, ShortRecordsAndMissingProtocolsAreFatal) {
    struct Case {
        const char* what;
        // -1 means not supported for a protocol and not set for a type. 0 is a valid protocol
        // value here, so it cannot serve as "none".
        int date_time, date_time_type, position, position_type;
        std::uint8_t id;
        // Only the two short cases are cut, by one byte each: 7 of 8 and 15 of 16. The others have
        // full length, so that the protocol or type check is what ends the run.
        Bytes data;
        const char* message;
    } cases[] = {
        {"short D600", 0, 600, 0, 700, 14, Bytes(7, 1), "invalid D600 record"},
        {"short D700", 0, 600, 0, 700, 17, Bytes(15, 0), "invalid D700 record"},
        {"no A600", -1, -1, 0, 700, 14, Bytes(8, 1), "A60X protocol not supported by GPS"},
        {"A600 without type", 0, -1, 0, 700, 14, Bytes(8, 1), "record type not set for A600"},
        {"A600 D601", 0, 601, 0, 700, 14, Bytes(8, 1), "unknown record type for A600"},
        {"no A700", 0, 600, -1, -1, 17, Bytes(16, 0), "A70X protocol not supported by GPS"},
        {"A700 without type", 0, 600, 0, -1, 17, Bytes(16, 0), "record type not set for A700"},
        {"A700 D701", 0, 600, 0, 701, 17, Bytes(16, 0), "unknown record type for A700"},
    };
    for (const auto& c : cases) {
        testsupport::Session s;
        s.l001_a010();
        s.caps.date_time = c.date_time;
        s.caps.date_time_type = c.date_time_type;
        s.caps.position = c.position;
        s.caps.position_type = c.position_type;
        s.line.device_sends(frame(c.id, c.data));
        EXPECT_THROW(s.grammar.parse_sentence(), core::FatalExit) << c.what;
        EXPECT_EQ(s.err.text(), std::string("velmor: Fatal error\nvelmor: ") + c.message + "\n") << c.what;
    }
}

}  // namespace
