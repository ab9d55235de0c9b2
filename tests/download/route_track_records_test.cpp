// SPDX-License-Identifier: MIT
// Route and track records against packets written by hand from the record
// layouts. Runs under TZ=UTC and Europe/Zurich.
#include "download/route_track_records.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codec_fixture.hpp"

using namespace download;
using namespace codec_test;

namespace {

// Decodes hand-written packets into routes, tracks and track points, encodes such records, and
// compares the bytes, for headers D200 to D202 and D310 to D312, points D300 to D304 and the D210
// link. The helpers look a codec up by its type number and run it on a Harness. State stays in the
// Harness between calls: the download counters number routes and tracks and count empty pause
// points, the upload counters number unnamed routes. The order of calls within one test therefore
// matters, and tables use a new Harness per case.
const char* const zurich_lat = "91 b3 b0 21";  // 47.3769, fine
// Degrees travel as signed 32-bit semicircles, degrees * 2^31 / 180: 8.5417 gives 101906450 =
// 0x0612F812, low byte first.
const char* const zurich_lon = "12 f8 12 06";  // 8.5417
// 0x3B9ACA00 is 1000000000 seconds since 1989-12-31 00:00 UTC; adding 631065600 gives unix_time.
const char* const wire_time = "00 ca 9a 3b";   // 2021-09-08 01:46:40 UTC
constexpr std::int64_t unix_time = 1631065600;
const char* const f_none = "51 59 04 69";  // 1.0e25f
// Start of a packet without a position: latitude and longitude 0x7FFFFFFF, then a time of 0. The
// fields that follow decide whether the pause point counts as empty.
const char* const pause = "ff ff ff 7f ff ff ff 7f 00 00 00 00";

core::Route header(Harness& h, const HeaderCodec* c, const Packet& p) {
    if (!c) throw std::runtime_error("no header codec");
    return decode_header(*c, h.dec, p);
}
core::Route route(Harness& h, int type, const Packet& p) { return header(h, find_route_header_codec(type), p); }
core::Route track(Harness& h, int type, const Packet& p) { return header(h, find_track_header_codec(type), p); }

// Encodes and copies the record's bytes into a Packet. The lookup is not checked here, so `type`
// must be one that has a codec.
Packet encode_route(Harness& h, int type, core::Route& r) {
    return bytes_of(encode_header(*find_route_header_codec(type), h.enc, r));
}
Packet encode_track(Harness& h, int type, core::Route& t) {
    return bytes_of(encode_header(*find_track_header_codec(type), h.enc, t));
}

const TrackPointCodec& point_codec(int type) {
    const TrackPointCodec* c = find_track_point_codec(type);
    if (!c) throw std::runtime_error("no point codec");
    return *c;
}
// Empty when the packet was a pause point, which the decoder takes in without producing a track
// point.
std::optional<core::Waypoint> point(Harness& h, int type, const Packet& p) {
    return decode_track_point(point_codec(type), h.dec, p);
}
Packet encode_point(Harness& h, int type, const core::Waypoint& pt) {
    return bytes_of(encode_track_point(point_codec(type), h.enc, pt));
}

std::string fatal_msg(int type) {
    return "velmor: Fatal error\nvelmor: invalid D" + std::to_string(type) + " record\n";
}

// ---- route headers ------------------------------------------------------------

TEST(RouteHeader, Decode) {
    Harness h;
    core::Route a = route(h, 200, hex("05"));
    EXPECT_EQ(a.number, 5);
    EXPECT_EQ(a.name, "");
    EXPECT_TRUE(a.name_quoted);

    core::Route b = route(h, 201, packet({hex("03"), padded("ALPS TOUR", 20)}));
    EXPECT_EQ(b.number, 3);
    EXPECT_EQ(b.name, "ALPS TOUR           ");  // as it stands
    EXPECT_TRUE(b.name_quoted);
    // NUL padding ends the name at the first NUL, while the padding spaces above stay part of the
    // name.
    core::Route c = route(h, 201, packet({hex("04"), padded("Ridge", 20, '\0')}));
    EXPECT_EQ(c.name, "Ridge");
    EXPECT_FALSE(c.name_quoted);
    EXPECT_EQ(h.output(), "");
}

// D202 has only a name, so the number comes from counters.route, which goes up by one per decoded
// header. The name also decides about quotes: 3RD, with its leading digit, gets them and ONE does
// not.
TEST(RouteHeader, D202NumbersRoutesPerTransfer) {
    Harness h;
    std::vector<int> numbers;
    for (const char* name : {"ONE", "TWO", "3RD"}) numbers.push_back(route(h, 202, cstr(name)).number);
    EXPECT_EQ(numbers, (std::vector<int>{0, 1, 2}));
    h.counters.route = 0;  // the grammar clears it at the next route transfer
    core::Route next = route(h, 202, cstr("ONE"));
    EXPECT_EQ(next.number, 0);
    EXPECT_FALSE(next.name_quoted);
    EXPECT_TRUE(route(h, 202, cstr("3RD")).name_quoted);

    // Names are read in full, not cut to 20.
    std::string long_name(200, 'r');
    EXPECT_EQ(route(h, 202, cstr(long_name)).name.str(), long_name);
    // An unterminated name counts as empty.
    EXPECT_EQ(route(h, 202, chars("OPEN")).name, "");
    EXPECT_EQ(h.output(), "velmor: invalid cstring in frame\n");
}

TEST(RouteHeader, Encode) {
    Harness h;
    core::Route r;
    // 261 = 0x105 does not fit the single number byte; its low byte 05 is sent, without a report.
    r.number = 261;
    EXPECT_EQ(dump(encode_route(h, 200, r)), dump(hex("05")));
    r.name = "ALPS";
    EXPECT_EQ(dump(encode_route(h, 201, r)), dump(packet({hex("05"), padded("ALPS", 20)})));
    r.name = "A ROUTE NAME LONGER THAN TWENTY";
    // D201 has a fixed field of 20 characters without a terminator: the longer name is cut, the
    // shorter one above is filled with spaces.
    EXPECT_EQ(dump(encode_route(h, 201, r)), dump(packet({hex("05"), chars("A ROUTE NAME LONGER ")})));
    EXPECT_EQ(dump(encode_route(h, 202, r)), dump(cstr("A ROUTE NAME LONGER THAN TWENTY")));
    // The packet is held to 255 data bytes, so 254 characters and the NUL remain of this name.
    r.name = std::string(255, 'x');
    Packet p = encode_route(h, 202, r);
    ASSERT_EQ(p.size(), 255u);
    EXPECT_EQ(p[253], 'x');
    EXPECT_EQ(p[254], 0);
    EXPECT_EQ(h.output(), "");
}

// Only unnamed routes take a number: HOME in between still leaves ROUTE001 for the next one. The
// name is made up for the packet alone, and the record itself stays unnamed.
TEST(RouteHeader, UnnamedD202RoutesAreNumberedForTheWholeRun) {
    Harness h;
    core::Route unnamed, named;
    named.name = "HOME";
    EXPECT_EQ(dump(encode_route(h, 202, unnamed)), dump(cstr("ROUTE000")));
    EXPECT_EQ(dump(encode_route(h, 202, named)), dump(cstr("HOME")));
    EXPECT_EQ(dump(encode_route(h, 202, unnamed)), dump(cstr("ROUTE001")));
    h.counters = DownloadCounters{};  // download state does not touch it
    EXPECT_EQ(dump(encode_route(h, 202, unnamed)), dump(cstr("ROUTE002")));
    EXPECT_EQ(unnamed.name, "");
}

TEST(RouteLink, D210) {
    Harness h;
    // Twenty fixed bytes: class 0 in two, then an 18-byte subclass of six 00 and twelve ff. The
    // name follows, cut to 50 characters plus the NUL.
    Packet user_class_subclass = hex("00 00  00 00 00 00 00 00 ff ff ff ff ff ff ff ff ff ff ff ff");
    EXPECT_EQ(dump(bytes_of(encode_d210(h.enc, "CAMP1"))),
              dump(packet({Piece(user_class_subclass), cstr("CAMP1")})));
    EXPECT_EQ(dump(bytes_of(encode_d210(h.enc, std::string(60, 'L')))),
              dump(packet({Piece(user_class_subclass), cstr(std::string(50, 'L'))})));
}

// ---- track headers ------------------------------------------------------------

TEST(TrackHeader, Decode) {
    Harness h;
    core::Route a = track(h, 310, packet({hex("01 0c"), cstr("MORNING RUN")}));
    EXPECT_EQ(a.number, 0);
    EXPECT_EQ(a.display, 1);
    // The stored colour is one above the wire value: 0x0C = 12 becomes 13. The wire value ff is
    // the default and is stored as 18.
    EXPECT_EQ(a.color, 13);  // Blue
    EXPECT_EQ(a.name, "MORNING RUN");
    EXPECT_TRUE(a.name_quoted);
    core::Route b = track(h, 310, packet({hex("00 ff"), cstr("Evening")}));
    EXPECT_EQ(b.number, 1);
    EXPECT_EQ(b.display, 0);
    EXPECT_EQ(b.color, 18);  // Default
    EXPECT_FALSE(b.name_quoted);
    core::Route c = track(h, 312, packet({hex("05 10"), cstr("T")}));
    EXPECT_EQ(c.number, 2);
    EXPECT_EQ(c.display, 1);
    EXPECT_EQ(c.color, 17);  // Transparent, which D310 cannot carry
    // 0x10 is known to D312 but not to D310, where it falls back to colour 0. This header also
    // takes a track number, the fourth one.
    EXPECT_EQ(track(h, 310, packet({hex("01 10"), cstr("T")})).color, 0);

    core::Route d = track(h, 311, hex("07 00"));
    EXPECT_EQ(d.number, 7);
    EXPECT_EQ(d.name, "Track_07");
    EXPECT_FALSE(d.name_quoted);
    EXPECT_EQ(track(h, 311, hex("2c 01")).name, "Track_300");
    EXPECT_EQ(h.counters.track, 4);  // D311 headers carry their own number
    EXPECT_EQ(h.output(), "");
}

TEST(TrackHeader, Encode) {
    Harness h;
    core::Route t;
    t.display = 1;
    t.color = 13;
    std::string name60(60, 'n');
    for (int i = 0; i < 60; i += 7) name60[i] = 'A';
    t.name = name60;
    EXPECT_EQ(dump(encode_track(h, 310, t)), dump(packet({hex("01 0c"), cstr(name60.substr(0, 50))})));
    EXPECT_EQ(t.name.str(), name60);  // the encoder leaves the record alone
    t.display = 0;
    // Colour 17 has no D310 code and goes out as ff, the default; D312 sends it as 10.
    t.color = 17;
    t.name = "T";
    EXPECT_EQ(dump(encode_track(h, 310, t)), dump(packet({hex("00 ff"), cstr("T")})));
    EXPECT_EQ(dump(encode_track(h, 312, t)), dump(packet({hex("00 10"), cstr("T")})));
    t.number = 7;
    EXPECT_EQ(dump(encode_track(h, 311, t)), dump(hex("07 00")));
    EXPECT_EQ(h.output(), "");
    // 70000 is above 65535: the encoder still returns a full record, with the number zeroed and a
    // warning.
    t.number = 70000;
    EXPECT_EQ(dump(encode_track(h, 311, t)), dump(hex("00 00")));
    EXPECT_EQ(h.output(), "velmor: not an unsigned word, set to zero\n");
}

// D201 needs its number and 20 name characters, 21 bytes, and accepts more. D310 and D312 need two
// bytes and at least one byte of name, and end at 2 + 50 + 1 = 53. D311 is exactly its two number
// bytes.
TEST(Headers, LengthBounds) {
    struct Case {
        bool is_route;
        int type;
        std::size_t bad[2];   // lengths that end the run (0 also does)
        std::size_t good[2];  // lengths that decode
    } cases[] = {
        {true, 200, {0, 0}, {1, 255}},
        {true, 201, {20, 0}, {21, 255}},
        {true, 202, {256, 0}, {1, 255}},
        {false, 310, {2, 54}, {3, 53}},
        {false, 311, {1, 3}, {2, 2}},
        {false, 312, {2, 54}, {3, 53}},
    };
    for (const Case& c : cases) {
        Harness h;
        auto run = [&](std::size_t n) {
            // All zeros give an empty, terminated name, so an accepted length decodes without a
            // warning.
            Packet p(n, 0);
            return c.is_route ? route(h, c.type, p) : track(h, c.type, p);
        };
        for (std::size_t n : c.bad) EXPECT_EQ(fatal_output(h, [&] { run(n); }), fatal_msg(c.type)) << c.type << " " << n;
        for (std::size_t n : c.good) {
            EXPECT_NO_THROW(run(n)) << c.type << " " << n;
            EXPECT_EQ(h.output(), "") << c.type << " " << n;
        }
    }
    for (int type : {199, 203, 210}) EXPECT_EQ(find_route_header_codec(type), nullptr);
    for (int type : {300, 309, 313}) EXPECT_EQ(find_track_header_codec(type), nullptr);
}

// ---- track points -------------------------------------------------------------

TEST(TrackPoint, Decode) {
    Harness h;
    auto a = point(h, 301, packet({hex(zurich_lat), hex(zurich_lon), hex(wire_time), hex("66 76 be 44"),
                                   hex(f_none), hex("01")}));
    ASSERT_TRUE(a);
    // One semicircle step is 180 / 2^31, about 8.4e-8 degrees, so 1e-7 leaves room for the
    // rounding to whole steps.
    EXPECT_NEAR(a->lat, 47.3769, 1e-7);
    EXPECT_NEAR(a->lon, 8.5417, 1e-7);
    EXPECT_EQ(a->time, unix_time);
    EXPECT_EQ(a->alt, static_cast<double>(1523.7f));  // the float as sent, not cut to metres
    EXPECT_TRUE(a->new_segment);
    EXPECT_FALSE(a->has_extra());  // no depth: nothing allocated
    EXPECT_EQ(a->datum, "WGS84");
    EXPECT_EQ(a->coord_kind, core::COORD_LATLON);

    auto b = point(h, 300, packet({hex(zurich_lat), hex(zurich_lon), hex("ff ff ff ff"), hex("00")}));
    // A time with all bits set means unknown and is stored as 0, without the epoch offset.
    EXPECT_EQ(b->time, 0);
    EXPECT_FALSE(b->new_segment);
    EXPECT_EQ(point(h, 300, packet({hex(zurich_lat), hex(zurich_lon), hex("00 00 00 00"), hex("07")}))->new_segment,
              true);

    auto c = point(h, 302, packet({hex(zurich_lat), hex(zurich_lon), hex(wire_time), hex("9a 99 59 c0"),
                                   hex("00 00 80 40"), hex("00 00 ac 41"), hex("00")}));
    EXPECT_EQ(c->alt, static_cast<double>(-3.4f));
    EXPECT_EQ(c->details().depth, 4);
    EXPECT_EQ(c->details().temperature, 21.5);
    EXPECT_FALSE(c->new_segment);

    auto d = point(h, 303, packet({hex(zurich_lat), hex(zurich_lon), hex(wire_time), hex("66 66 4e 41"), hex("8c")}));
    EXPECT_EQ(d->alt, static_cast<double>(12.9f));
    EXPECT_EQ(d->heart_rate, 140);

    // Behind altitude and distance come heart rate 0x78 = 120, cadence 0x5A = 90 and the sensor
    // flag. An altitude of 1.0e25 means none, so has_alt stays false.
    auto e = point(h, 304, packet({hex(zurich_lat), hex(zurich_lon), hex(wire_time), hex(f_none),
                                   hex("00 50 9a 44"), hex("78 5a 01")}));
    EXPECT_FALSE(e->has_alt);
    EXPECT_EQ(e->details().distance, 1234.5);
    EXPECT_EQ(e->heart_rate, 120);
    EXPECT_EQ(e->cadence, 90);
    EXPECT_TRUE(e->sensor);
    auto f = point(h, 304, packet({hex(zurich_lat), hex(zurich_lon), hex(wire_time), hex(f_none), hex(f_none),
                                   hex("00 ff 00")}));
    EXPECT_FALSE(f->has_cadence);  // 255: none
    EXPECT_FALSE(f->has_heart_rate);  // 0: none
    EXPECT_EQ(f->details().distance, std::nullopt);
    EXPECT_FALSE(f->sensor);
    EXPECT_EQ(h.output(), "");
}

// Runs a stream of D303 or D304 packets; returns the kept points' latitudes
// in degrees (rounded) and whether each starts a segment.
std::vector<std::pair<int, bool>> stream(Harness& h, int type, const std::vector<Packet>& packets) {
    // lround() takes halves away from zero, so the point at 22.5 degrees shows up as 23.
    std::vector<std::pair<int, bool>> out;
    for (const Packet& p : packets)
        if (auto pt = point(h, type, p)) out.push_back({static_cast<int>(std::lround(pt->lat)), bool(pt->new_segment)});
    return out;
}

TEST(TrackPoint, PausePointsStartSegments) {
    // Real points at 45 and 22.5 degrees north.
    Packet a303 = packet({hex("00 00 00 20 00 00 00 00"), hex(wire_time), hex("00 00 c8 42"), hex("00")});
    Packet b303 = packet({hex("00 00 00 10 00 00 00 00"), hex(wire_time), hex(f_none), hex("00")});
    Packet empty303 = packet({hex(pause), hex(f_none), hex("00")});
    Packet hr303 = packet({hex(pause), hex(f_none), hex("50")});  // heart rate 80: not empty
    Packet a304 = packet({hex("00 00 00 20 00 00 00 00"), hex(wire_time), hex(f_none), hex(f_none), hex("00 ff 00")});
    Packet b304 = packet({hex("00 00 00 10 00 00 00 00"), hex(wire_time), hex("00 00 c8 42"), hex(f_none),
                          hex("00 ff 00")});
    Packet empty304 = packet({hex(pause), hex(f_none), hex(f_none), hex("00 ff 00")});
    Packet cad304 = packet({hex(pause), hex(f_none), hex(f_none), hex("00 5a 00")});  // cadence 90
    using R = std::vector<std::pair<int, bool>>;
    // Two or more empty pause points since the last real point make the next real one start a
    // segment; a single one does not. A pause point with a heart rate or cadence is dropped too,
    // but neither adds to the count nor clears it: empty, hr, empty still makes two. A real point
    // clears it, as in the fifth case: its second 45 starts a segment, the 23 after one more pause
    // does not.
    struct Case {
        int type;
        std::vector<Packet> packets;
        R kept;
    } cases[] = {
        {303, {a303, empty303, empty303, b303}, R{{45, false}, {23, true}}},
        {303, {a303, empty303, b303}, R{{45, false}, {23, false}}},
        {303, {a303, hr303, empty303, b303}, R{{45, false}, {23, false}}},
        {303, {a303, empty303, hr303, empty303, b303}, R{{45, false}, {23, true}}},
        {303, {a303, empty303, empty303, a303, empty303, b303}, R{{45, false}, {45, true}, {23, false}}},
        {304, {a304, empty304, empty304, b304}, R{{45, false}, {23, true}}},
        {304, {a304, cad304, empty304, b304}, R{{45, false}, {23, false}}},
        {304, {empty304, empty304, empty304, a304}, R{{45, true}}},
    };
    for (const Case& c : cases) {
        Harness h;
        EXPECT_EQ(stream(h, c.type, c.packets), c.kept) << c.type << " case of " << c.packets.size();
        EXPECT_EQ(h.output(), "");
    }
    // Each type keeps its own count; the grammar clears both at a header.
    Harness h;
    stream(h, 303, {empty303, empty303});
    EXPECT_EQ(h.counters.d303_empty, 2);
    EXPECT_EQ(h.counters.d304_empty, 0);
    h.counters.d303_empty = 0;
    // The extra parentheses keep the comma inside the braces from splitting the macro's argument.
    EXPECT_EQ(stream(h, 303, {b303}), (R{{23, false}}));
}

TEST(TrackPoint, ShortRecordsEndTheRun) {
    // Shortest length per type: 12 bytes of position and time plus the type's own fields, for D304
    // 12 + 4 + 4 + 3 = 23. One byte less ends the run.
    const std::pair<int, std::size_t> length[] = {{300, 13}, {301, 21}, {302, 25}, {303, 17}, {304, 23}};
    for (auto [type, n] : length) {
        Harness h;
        Packet shorter(n - 1, 0);
        EXPECT_EQ(fatal_output(h, [&] { point(h, type, shorter); }), fatal_msg(type));
        EXPECT_EQ(fatal_output(h, [&] { decode_track_point(point_codec(type), h.dec, Bytes()); }), fatal_msg(type));
        // All zeros is a real point at 0/0 and not a pause, which has 0x7FFFFFFF as its position.
        EXPECT_TRUE(point(h, type, Packet(n, 0)).has_value()) << type;
    }
    EXPECT_EQ(find_track_point_codec(305), nullptr);
}

TEST(TrackPoint, Encode) {
    Harness h;
    core::Waypoint pt;
    pt.lat = 47.3769;
    pt.lon = 8.5417;
    pt.set_time(unix_time);
    pt.set_alt(1234.5);
    pt.set_heart_rate(140);
    pt.set_cadence(80);
    pt.sensor = true;
    pt.new_segment = true;
    Packet head = packet({hex(zurich_lat), hex(zurich_lon), hex(wire_time)});
    EXPECT_EQ(dump(encode_point(h, 300, pt)), dump(packet({Piece(head), hex("01")})));
    EXPECT_EQ(dump(encode_point(h, 301, pt)), dump(packet({Piece(head), hex("00 50 9a 44"), hex(f_none), hex("01")})));
    EXPECT_EQ(dump(encode_point(h, 302, pt)),
              dump(packet({Piece(head), hex("00 50 9a 44"), hex(f_none), hex(f_none), hex("01")})));
    EXPECT_EQ(dump(encode_point(h, 303, pt)), dump(packet({Piece(head), hex("00 50 9a 44"), hex("8c")})));
    // The last 01 here is the sensor flag. D303 and D304 have no byte for new_segment, so that is
    // not sent.
    EXPECT_EQ(dump(encode_point(h, 304, pt)), dump(packet({Piece(head), hex("00 50 9a 44"), hex(f_none), hex("8c 50 01")})));
    // What a byte cannot hold goes as the field's "none", never wrapped.
    pt.set_heart_rate(300);
    pt.set_cadence(255);
    EXPECT_EQ(dump(encode_point(h, 304, pt)), dump(packet({Piece(head), hex("00 50 9a 44"), hex(f_none), hex("00 ff 01")})));
    pt.set_heart_rate(140);
    pt.set_cadence(80);

    pt.clear_time();  // unknown time: all bits set
    pt.new_segment = false;
    // 180 degrees is exactly 2^31 steps, one above the signed range. It goes out as 0x80000000,
    // the pattern of -180, which is the same meridian, and nothing is reported.
    pt.lon = 180;
    EXPECT_EQ(dump(encode_point(h, 300, pt)), dump(packet({hex(zurich_lat), hex("00 00 00 80 ff ff ff ff 00")})));
    EXPECT_EQ(h.output(), "");
}

TEST(TrackPoint, PauseEncoders) {
    EXPECT_EQ(dump(bytes_of(encode_pause_point(point_codec(303)))), dump(packet({hex(pause), hex(f_none), hex("00")})));
    EXPECT_EQ(dump(bytes_of(encode_pause_point(point_codec(304)))),
              dump(packet({hex(pause), hex(f_none), hex(f_none), hex("00 ff 00")})));
    // D300 to D302 mark a new segment with a byte of their own and have no pause point to send;
    // the record of length 0 says so.
    for (int type : {300, 301, 302}) EXPECT_EQ(encode_pause_point(point_codec(type)).length, 0);
    // What they send is an empty pause point again.
    Harness h;
    for (int type : {303, 304}) {
        VM_R r = encode_pause_point(point_codec(type));
        EXPECT_FALSE(point(h, type, bytes_of(r)).has_value());
    }
    EXPECT_EQ(h.counters.d303_empty, 1);
    EXPECT_EQ(h.counters.d304_empty, 1);
}

TEST(TrackPoint, RoundTrip) {
    for (int type : {300, 301, 302, 303, 304}) {
        Harness h;
        core::Waypoint pt;
        pt.lat = -41.2865;
        pt.lon = 174.7762;
        pt.set_time(unix_time + 1);
        pt.set_alt(612);
        pt.new_segment = true;
        auto back = point(h, type, encode_point(h, type, pt));
        ASSERT_TRUE(back) << type;
        EXPECT_NEAR(back->lat, -41.2865, 2e-7) << type;
        EXPECT_NEAR(back->lon, 174.7762, 2e-7) << type;
        EXPECT_EQ(back->time, unix_time + 1) << type;
        // D300 has no altitude field, so the 612 does not come back and the altitude reads 0.
        EXPECT_EQ(back->alt, type == 300 ? 0 : 612) << type;
        EXPECT_EQ(back->new_segment, type <= 302) << type;  // D303/D304 have no such byte
        // Depth, temperature and distance were sent as 1.0e25 or not at all, and decoding such a
        // value must not allocate the extra part.
        EXPECT_FALSE(back->has_extra()) << type;
    }
}

}  // namespace
