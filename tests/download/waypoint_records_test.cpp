// SPDX-License-Identifier: MIT
// Waypoint records against packets written by hand from the record layouts.
// Runs under TZ=UTC and Europe/Zurich: receiver times are UTC either way.
#include "download/waypoint_records.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "codec_fixture.hpp"
#include "symbols/symbols.hpp"

using namespace download;
using namespace codec_test;

namespace {

// 47.3769 N, 8.5417 E and -33.8568, 151.2153 as semicircles; the first
// pair with its low six bits cleared as older units send positions, which
// velmor reads as they are and sends back in all 32 bits.
const char* const zurich_lat = "91 b3 b0 21";
// Read low byte first this is 0x0612f812 = 101906450 semicircles, and 101906450 * 180 / 2^31 gives
// 8.5417 degrees.
const char* const zurich_lon = "12 f8 12 06";
// Clearing six bits turns 0x91 into 0x80. At most 63 semicircles are lost, about 5.3e-6 degrees,
// which is why tests on these values allow 2e-5 where the full ones allow 1e-7.
const char* const zurich_lat_coarse = "80 b3 b0 21";
const char* const zurich_lon_coarse = "00 f8 12 06";
const char* const sydney_lat = "c3 8e ec e7";
const char* const sydney_lon = "c0 e7 87 6b";
// Wire time 1000000000: 2021-09-08 01:46:40 UTC.
const char* const wire_time = "00 ca 9a 3b";
// Receiver time counts from 1989-12-31 00:00:00 UTC, which is 631065600 in Unix time, so
// 1000000000 on the wire becomes 1631065600.
constexpr std::int64_t unix_time = 1631065600;
const char* const f_none = "51 59 04 69";  // 1.0e25f
// Stands in the D108 to D110 packets fed to the decoder and is also what the encoder must write
// for a waypoint without a subclass of its own.
const char* const user_subclass = "00 00 00 00 00 00 ff ff ff ff ff ff ff ff ff ff ff ff";

// Throws for an unknown type, so a wrong number in a table fails with its name instead of through
// a null pointer. The test of unknown types calls find_waypoint_codec() directly for that reason.
const WaypointCodec& codec(int type) {
    const WaypointCodec* c = find_waypoint_codec(type);
    if (!c) throw std::runtime_error("no codec for D" + std::to_string(type));
    return *c;
}

core::Waypoint decode(Harness& h, int type, const Packet& p) { return decode_waypoint(codec(type), h.dec, p); }

// Takes the waypoint by non-const reference, so tests on cut names also check that the record
// itself is unchanged after encoding.
Packet encode(Harness& h, int type, core::Waypoint& wp) { return bytes_of(encode_waypoint(codec(type), h.enc, wp)); }

void expect_receiver_point(const core::Waypoint& wp) {
    EXPECT_EQ(wp.datum, "WGS84");
    EXPECT_EQ(wp.coord_kind, core::COORD_LATLON);
}

// ---- one realistic packet per layout ----------------------------------------

TEST(WaypointDecode, D100) {
    Harness h;
    core::Waypoint wp = decode(h, 100,
                               packet({chars("CAMP 1"), hex(zurich_lat), hex(zurich_lon), hex(wire_time),
                                       padded("LAKE SHORE", 40)}));
    EXPECT_EQ(wp.name, "CAMP 1");  // a space inside the identifier is kept
    EXPECT_NEAR(wp.lat, 47.3769, 1e-7);
    EXPECT_NEAR(wp.lon, 8.5417, 1e-7);
    EXPECT_EQ(wp.time, unix_time);
    EXPECT_EQ(wp.comment, "LAKE SHORE");
    EXPECT_TRUE(wp.name_quoted);
    EXPECT_TRUE(wp.comment_quoted);
    // D100 carries neither symbol nor display mode, so these are the defaults 18 and 2, and both
    // write flags stay off to tell them from values a receiver sent.
    EXPECT_EQ(wp.symbol, 18);
    EXPECT_EQ(wp.display, 2);
    EXPECT_FALSE(wp.has_extra());
    expect_receiver_point(wp);
    EXPECT_FALSE(h.flags.write_symbols);
    EXPECT_FALSE(h.flags.write_display);
    EXPECT_EQ(h.output(), "");
}

TEST(WaypointDecode, D101ToD104AndD107Tails) {
    // These layouts all begin with the 58 bytes of D100 and differ only in what follows. The
    // comment is 40 spaces, which must decode to an empty text.
    Packet head = packet({padded("HUT", 6), hex(zurich_lat), hex(zurich_lon), hex(wire_time), padded("", 40)});
    // In the tails, 00 80 7a 43 is the float 0x437a8000 = 250.5, and 36 20 is the symbol 0x2036 =
    // 8246. D101 has one byte for the symbol, so 97 is 151. A colour of 0 marks a layout without
    // one, while a received Default is 18.
    struct Case {
        int type;
        const char* tail;
        int symbol;
        int display;
        std::optional<double> proximity;  // a proximity of 0 is the receiver's none
        int color;
    } cases[] = {
        {101, "00 80 7a 43  97", 151, 2, 250.5, 0},
        {102, "00 80 7a 43  36 20", 8246, 2, 250.5, 0},
        {103, "0b  02", 151, 3, {}, 0},     // code 11 is camp; display byte 2 is mode 3
        {103, "0a  01", 178, 1, {}, 0},     // code 10 is the flag
        {103, "0c  00", 179, 2, {}, 0},     // code 12 is circle_x
        {103, "63  07", 18, 2, {}, 0},      // unknown code and display byte
        {104, "00 80 7a 43  36 20  05", 8246, 3, 250.5, 0},
        {104, "00 00 00 00  36 20  03", 8246, 2, {}, 0},
        {107, "0e  01  00 00 c8 42  02", 156, 1, 100, 11},  // first_aid, Green
        {107, "0e  01  00 00 c8 42  00", 156, 1, 100, 18},  // code 0 is Default
    };
    for (const Case& c : cases) {
        // The write flags are checked for both true and false, so each row needs a harness on
        // which no earlier record has set them.
        Harness h;
        core::Waypoint wp = decode(h, c.type, packet({Piece(head), hex(c.tail)}));
        SCOPED_TRACE(c.type);
        SCOPED_TRACE(c.tail);
        EXPECT_EQ(wp.name, "HUT");
        EXPECT_FALSE(wp.name_quoted);
        EXPECT_EQ(wp.comment, "");
        // An empty text counts as needing quotes, unlike the plain word HUT above.
        EXPECT_TRUE(wp.comment_quoted);
        EXPECT_EQ(wp.time, unix_time);
        EXPECT_EQ(wp.symbol, c.symbol);
        EXPECT_EQ(wp.display, c.display);
        EXPECT_EQ(wp.details().proximity, c.proximity);
        EXPECT_EQ(wp.color, c.color);
        EXPECT_TRUE(h.flags.write_symbols);
        // D101 and D102 have a symbol but no display byte, so only the symbol flag may rise for
        // them.
        EXPECT_EQ(h.flags.write_display, c.type != 101 && c.type != 102);
        expect_receiver_point(wp);
    }
}

TEST(WaypointDecode, D105AndD106) {
    Harness h;
    core::Waypoint a = decode(h, 105, packet({hex(zurich_lat_coarse), hex(zurich_lon_coarse), hex("0a 00"),
                                              cstr("HOME")}));
    EXPECT_EQ(a.name, "HOME");
    // An unnamed D105 is the 10 fixed bytes and the terminator alone.
    core::Waypoint unnamed = decode(h, 105, packet({hex(zurich_lat_coarse), hex(zurich_lon_coarse), hex("0a 00"), cstr("")}));
    // The shortest valid D105 is 11 bytes, so an empty name must pass the length check and give no
    // warning.
    EXPECT_EQ(unnamed.name, "");
    EXPECT_NEAR(unnamed.lat, 47.3769, 2e-5);
    EXPECT_NEAR(a.lat, 47.3769, 2e-5);
    EXPECT_NEAR(a.lon, 8.5417, 2e-5);
    EXPECT_EQ(a.symbol, 10);
    EXPECT_EQ(a.comment, "");
    EXPECT_TRUE(a.comment_quoted);
    EXPECT_TRUE(h.flags.write_symbols);
    EXPECT_FALSE(h.flags.write_display);
    expect_receiver_point(a);

    core::Waypoint b = decode(h, 106,
                              packet({hex("40"), hex("05 00 00 00 00 00 00 00 00 00 00 00 00"),
                                      hex(zurich_lat_coarse), hex(zurich_lon_coarse), hex("36 20"), cstr("PEAK"),
                                      cstr("LNK7")}));
    EXPECT_EQ(b.wpt_class, 64);
    // The subclass of D106 is 13 bytes, low byte first, so a leading 05 followed by zeros reads as
    // 5.
    EXPECT_EQ(b.details().subclass, 5);
    EXPECT_EQ(b.symbol, 8246);
    EXPECT_EQ(b.name, "PEAK");
    EXPECT_EQ(b.details().link_ident, "LNK7");
    EXPECT_TRUE(b.comment_quoted);
    // Both records went through the same harness, so this shows that neither D105 nor D106 raised
    // the display flag.
    EXPECT_FALSE(h.flags.write_display);
    EXPECT_EQ(h.output(), "");
}

TEST(WaypointDecode, D108) {
    Harness h;
    // The fixed part is 48 bytes: six of class, colour, display, attributes and symbol, 18 of
    // subclass, two positions, three floats and four characters. Six terminated strings follow in
    // the order name, comment, facility, city, address, cross road.
    core::Waypoint wp = decode(
        h, 108,
        packet({hex("00 ff 01 60 36 20"), hex(user_subclass), hex(sydney_lat), hex(sydney_lon),
                hex("66 66 4e 41"), hex(f_none), hex("00 00 c8 42"), chars("NSAU"), cstr("OPERA HOUSE"),
                cstr("Sydney"), cstr(""), cstr("Sydney"), cstr("Bennelong Point"), cstr("")}));
    EXPECT_EQ(wp.wpt_class, 0);
    EXPECT_EQ(wp.color, 18);  // 255: Default, not index 0
    EXPECT_EQ(wp.display, 1);
    EXPECT_EQ(wp.symbol, 8246);
    EXPECT_NEAR(wp.lat, -33.8568, 1e-7);
    EXPECT_NEAR(wp.lon, 151.2153, 1e-7);
    // Compared with the float widened to double, because 12.9 as a double differs from 12.9f in
    // the low digits and an exact comparison would fail.
    EXPECT_EQ(wp.alt, static_cast<double>(12.9f));  // the float as sent
    EXPECT_TRUE(wp.has_alt);
    EXPECT_EQ(wp.details().depth, std::nullopt);  // the mark of no value
    EXPECT_EQ(wp.details().proximity, 100);
    // State and country are two characters each with no terminator, so NSAU has to be split by
    // position.
    EXPECT_EQ(wp.details().state, "NS");
    EXPECT_EQ(wp.details().country, "AU");
    EXPECT_EQ(wp.name, "OPERA HOUSE");
    EXPECT_TRUE(wp.name_quoted);
    EXPECT_EQ(wp.comment, "Sydney");
    EXPECT_FALSE(wp.comment_quoted);
    EXPECT_EQ(wp.details().facility, "");
    EXPECT_EQ(wp.details().city, "Sydney");
    EXPECT_EQ(wp.details().address, "Bennelong Point");
    EXPECT_EQ(wp.details().cross_road, "");
    EXPECT_EQ(wp.time, 0);
    EXPECT_TRUE(h.flags.write_symbols);
    EXPECT_TRUE(h.flags.write_display);
    expect_receiver_point(wp);
    EXPECT_EQ(h.output(), "");
}

TEST(WaypointDecode, D109ColourAndDisplayByte) {
    Harness h;
    core::Waypoint wp = decode(
        h, 109,
        packet({hex("01 81 45 70 12 00"), hex(user_subclass), hex(zurich_lat), hex(zurich_lon), hex(f_none),
                hex("00 00 78 41"), hex("00 00 00 00"), chars("  "), chars("SZ"), hex("2c 01 00 00"),
                cstr("BOAT"), cstr("pier 3"), cstr(""), cstr(""), cstr(""), cstr("")}));
    EXPECT_EQ(wp.wpt_class, 0x81);
    // Byte 0x45 packs two values: the low five bits are colour code 5, and codes are one less than
    // the colour index.
    EXPECT_EQ(wp.color, 6);  // code 5: Dark_Magenta
    // The bits above the colour, (0x45 >> 5) & 3, give 2, and display code 2 is mode 3 just as in
    // D103.
    EXPECT_EQ(wp.display, 3);
    EXPECT_EQ(wp.symbol, 18);
    EXPECT_EQ(wp.alt, 0);                // no value
    EXPECT_EQ(wp.details().depth, 15.5);
    // Two spaces are kept as sent; trailing spaces are dropped from identifiers, not from this
    // field.
    EXPECT_EQ(wp.details().state, "  ");
    EXPECT_EQ(wp.details().country, "SZ");
    // The four bytes 2c 01 00 00 are 0x012c = 300. They stand between the country and the first
    // string, so the fixed part is 52 bytes against 48 in D108.
    EXPECT_EQ(wp.details().ete, 300u);
    EXPECT_EQ(wp.name, "BOAT");
    EXPECT_EQ(wp.comment, "pier 3");
    EXPECT_TRUE(wp.comment_quoted);
    EXPECT_EQ(h.output(), "");
}

TEST(WaypointDecode, D110) {
    Harness h;
    core::Waypoint wp = decode(
        h, 110,
        packet({hex("01 41 1f 80 97 00"), hex(user_subclass), hex(zurich_lat), hex(zurich_lon),
                hex("00 50 9a 44"), hex(f_none), hex(f_none), chars("ZHCH"), hex("ff ff ff ff"),
                hex("00 00 ac 41"), hex(wire_time), hex("03 00"), cstr("CAMP1"), cstr("lake"), cstr("fac"),
                cstr("town"), cstr("addr"), cstr("cross")}));
    EXPECT_EQ(wp.wpt_class, 65);
    EXPECT_EQ(wp.color, 18);  // 0x1F: Default
    // In 0x1f all five colour bits are set and the display bits are 0, which is mode 2.
    EXPECT_EQ(wp.display, 2);
    EXPECT_EQ(wp.symbol, 151);
    EXPECT_EQ(wp.alt, 1234.5);
    EXPECT_EQ(wp.details().proximity, std::nullopt);  // the mark of no value
    // The temperature is the float 0x41ac0000. Temperature, time and category come after the ETE
    // and bring the fixed part to 62 bytes.
    EXPECT_EQ(wp.details().temperature, 21.5);
    EXPECT_EQ(wp.time, unix_time);
    EXPECT_EQ(wp.details().category, 3);
    EXPECT_EQ(wp.details().ete, std::nullopt);  // all bits set: none
    EXPECT_EQ(wp.details().facility, "fac");
    EXPECT_EQ(wp.details().city, "town");
    EXPECT_EQ(wp.details().address, "addr");
    EXPECT_EQ(wp.details().cross_road, "cross");
    EXPECT_EQ(h.output(), "");
}

TEST(WaypointDecode, D110ClassAndTimeRules) {
    // Only the first six bytes and the time vary; everything else is fixed to values that mean
    // nothing is known.
    auto d110 = [](const char* head, const char* time) {
        return packet({hex(head), hex(user_subclass), hex(zurich_lat), hex(zurich_lon), hex(f_none), hex(f_none),
                       hex(f_none), chars("    "), hex("00 00 00 00"), hex(f_none), hex(time), hex("00 00"),
                       cstr("X"), cstr(""), cstr(""), cstr(""), cstr(""), cstr("")});
    };
    Harness h;
    core::Waypoint a = decode(h, 110, d110("01 05 00 80 00 00", "ff ff ff ff"));
    EXPECT_EQ(a.wpt_class, 0);  // 5 is no class of this record
    EXPECT_EQ(a.color, 1);      // code 0: Black
    EXPECT_FALSE(a.has_time);   // all bits set: unknown
    EXPECT_EQ(a.details().temperature, std::nullopt);
    core::Waypoint b = decode(h, 110, d110("01 84 10 80 00 00", "80 51 01 00"));
    // Class byte 0x84 is 132, the highest class the record accepts, and colour code 0x10 is 16,
    // one below its index 17.
    EXPECT_EQ(b.wpt_class, 132);
    EXPECT_EQ(b.color, 17);          // Transparent
    EXPECT_EQ(b.time, 631152000);    // 86400: 1990-01-01 00:00:00 UTC
}

TEST(WaypointDecode, AviationLayouts) {
    Harness h;
    // The fields add up to 115 bytes with no strings of variable length. The altitude at offset 17
    // is a 16-bit whole number, be 01 or 0x01be = 446, not a float as in D108.
    core::Waypoint a = decode(h, 150,
                              packet({chars("LSZH  "), chars("SZ"), hex("01"), hex(zurich_lat_coarse),
                                      hex(zurich_lon_coarse), hex("be 01"), padded("ZURICH", 24), chars("ZH"),
                                      padded("KLOTEN", 30), padded("INTL AIRPORT", 40)}));
    EXPECT_EQ(a.name, "LSZH");
    EXPECT_EQ(a.details().country, "SZ");
    EXPECT_EQ(a.wpt_class, 1);
    EXPECT_EQ(a.alt, 446);
    EXPECT_EQ(a.details().city, std::string("ZURICH") + std::string(18, ' '));  // as it stands
    EXPECT_EQ(a.details().state, "ZH");
    EXPECT_EQ(a.details().facility, std::string("KLOTEN") + std::string(24, ' '));
    // The comment loses its padding, while city and facility in the same record keep theirs, so
    // the two kinds of field cannot share one reading rule.
    EXPECT_EQ(a.comment, "INTL AIRPORT");
    EXPECT_EQ(a.time, 0);
    EXPECT_FALSE(h.flags.write_symbols);

    // Builds the 124 bytes shared by D151, D152, D154 and D155. The pair 00 03 is one byte whose
    // value no check looks at, then the class. A tail adds the two symbol bytes of D154, and one
    // display byte more for D155.
    auto d151 = [](const char* tail) {
        return packet({chars("LSZH  "), hex(zurich_lat_coarse), hex(zurich_lon_coarse), hex(wire_time),
                       padded("TOWER", 40), hex("00 00 c8 42"), padded("KLOTEN", 30), padded("ZURICH", 24),
                       chars("ZH"), hex("be 01"), chars("SZ"), hex("00 03"), hex(tail)});
    };
    struct Case {
        int type;
        const char* tail;
        std::int64_t time;
        int symbol;
        int display;
        bool symbols_flag;
    } cases[] = {
        {151, "", 0, 18, 2, false},  // its time is not used
        {152, "", 0, 18, 2, false},
        {154, "36 20", unix_time, 8246, 2, true},
        {155, "36 20 05", unix_time, 8246, 3, true},
        {155, "36 20 01", unix_time, 8246, 1, true},
    };
    for (const Case& c : cases) {
        Harness g;
        SCOPED_TRACE(c.type);
        core::Waypoint wp = decode(g, c.type, d151(c.tail));
        EXPECT_EQ(wp.name, "LSZH");
        EXPECT_EQ(wp.comment, "TOWER");
        EXPECT_EQ(wp.details().proximity, 100);
        EXPECT_EQ(wp.details().city, std::string("ZURICH") + std::string(18, ' '));
        EXPECT_EQ(wp.details().state, "ZH");
        EXPECT_EQ(wp.details().country, "SZ");
        EXPECT_EQ(wp.alt, 446);
        EXPECT_EQ(wp.wpt_class, 3);
        EXPECT_EQ(wp.time, c.time);
        EXPECT_EQ(wp.symbol, c.symbol);
        EXPECT_EQ(wp.display, c.display);
        EXPECT_EQ(g.flags.write_symbols, c.symbols_flag);
        // D155 alone among these has a display byte. D154 raises the symbol flag without raising
        // this one.
        EXPECT_EQ(g.flags.write_display, c.type == 155);
        expect_receiver_point(wp);
    }
}

// ---- fixed and terminated text ------------------------------------------------

TEST(WaypointDecode, IdentifiersLoseTrailingSpacesOnly) {
    // Each identifier literal is exactly six characters, the width of the field. In the last one
    // the zero ends the name and XYZ behind it must be ignored.
    struct Case {
        const char* ident;
        const char* name;
    } cases[] = {
        {"AB CD ", "AB CD"},
        {"CAMP 1", "CAMP 1"},
        {"CAMP 2", "CAMP 2"},
        {"ABC   ", "ABC"},
        {"      ", ""},
        {"AB\0XYZ", "AB"},
    };
    for (const Case& c : cases) {
        Harness h;
        core::Waypoint wp = decode(h, 100,
                                   packet({Piece(Packet(c.ident, c.ident + 6)), hex(zurich_lat), hex(zurich_lon),
                                           hex("00 00 00 00"), padded("  NOTE  ", 40)}));
        EXPECT_EQ(wp.name, c.name) << c.name;
        EXPECT_EQ(wp.name_quoted, core::needs_quoting(c.name));
        // Leading spaces belong to the text; only the padding at the end goes.
        EXPECT_EQ(wp.comment, "  NOTE");
        // A wire time of 0 means no time. It must stay 0 and not become 631065600, the Unix time
        // of the receiver's epoch.
        EXPECT_EQ(wp.time, 0);
    }
}

TEST(WaypointDecode, BrokenStringsCountAsEmpty) {
    Harness h;
    // D108 whose identifier runs to the end of the packet.
    Packet p = packet({hex("00 00 00 60 00 00"), hex(user_subclass), hex(zurich_lat), hex(zurich_lon),
                       hex(f_none), hex(f_none), hex(f_none), chars("    "), chars("NOTERMINATOR")});
    core::Waypoint wp = decode(h, 108, p);
    EXPECT_EQ(wp.name, "");
    EXPECT_TRUE(wp.name_quoted);
    EXPECT_EQ(wp.comment, "");
    // One warning only, although five more strings should follow: the broken name uses up the
    // packet, and strings missing after that are silent.
    EXPECT_EQ(h.output(), "velmor: invalid cstring in frame\n");

    // The last strings missing altogether: no warning.
    Packet q = packet({hex("00 00 00 60 00 00"), hex(user_subclass), hex(zurich_lat), hex(zurich_lon),
                       hex(f_none), hex(f_none), hex(f_none), chars("    "), cstr("NAME"), cstr("C")});
    wp = decode(h, 108, q);
    EXPECT_EQ(wp.name, "NAME");
    EXPECT_EQ(wp.comment, "C");
    // Still empty after the warning above, which relies on output() handing over only what was
    // written since its last call.
    EXPECT_EQ(h.output(), "");
}

// ---- length checks ----------------------------------------------------------

TEST(WaypointDecode, ShortRecordsEndTheRun) {
    // Each minimum is the fixed part plus one terminator for every string: D105 is 10 + 1, D106 is
    // 24 + 2, D108 is 48 + 6, D109 is 52 + 6 and D110 is 62 + 6. The other layouts have only fixed
    // fields, so the minimum is their full length.
    const std::pair<int, std::size_t> minimum[] = {
        {100, 58}, {101, 63}, {102, 64}, {103, 60}, {104, 65}, {105, 11}, {106, 26}, {107, 65},
        {108, 54}, {109, 58}, {110, 68}, {150, 115}, {151, 124}, {152, 124}, {154, 126}, {155, 127},
    };
    for (auto [type, min] : minimum) {
        Harness h;
        std::string msg = "velmor: Fatal error\nvelmor: invalid D" + std::to_string(type) + " record\n";
        // One byte short must end the run, and the same length plus one must pass without a
        // warning, which pins the limit from both sides.
        Packet shorter(min - 1, 0);
        EXPECT_EQ(fatal_output(h, [&] { decode(h, type, shorter); }), msg);
        // A view with no data behind it must fail on its length before any field is read.
        EXPECT_EQ(fatal_output(h, [&] { decode_waypoint(codec(type), h.dec, Bytes()); }), msg);
        Packet enough(min, 0);
        EXPECT_NO_THROW(decode(h, type, enough)) << type;
        EXPECT_EQ(h.output(), "") << type;
    }
    for (int type : {99, 111, 153, 156, -1}) EXPECT_EQ(find_waypoint_codec(type), nullptr);
}

// ---- encoders -----------------------------------------------------------------

core::Waypoint known_waypoint() {
    // The base for the encoder tests. Symbol 151 fits one byte and has a D103 code of its own, and
    // display 3 is not the default, so a field left unwritten shows up.
    core::Waypoint wp;
    wp.name = "ABC";
    wp.comment = "HUT";
    wp.lat = 47.3769;
    wp.lon = 8.5417;
    wp.set_time(unix_time);
    wp.set_alt(1234.5);
    wp.symbol = 151;
    wp.display = 3;
    return wp;
}

TEST(WaypointEncode, FixedLayouts) {
    Packet head = packet({padded("ABC", 6), hex(zurich_lat), hex(zurich_lon), hex(wire_time),
                          padded("HUT", 40)});
    // The layouts number display modes in different ways: modes 1, 2, 3 go out as 1, 0, 2 in D103
    // and D107, but as 1, 3, 5 in D104. The four zero bytes are a proximity of 0, sent when the
    // waypoint has none.
    struct Case {
        int type;
        int symbol;
        int display;
        int color;
        const char* tail;
    } cases[] = {
        {100, 151, 3, 0, ""},
        {101, 151, 3, 0, "00 00 00 00  97"},
        {101, 8246, 3, 0, "00 00 00 00  12"},  // above 255: wpt_dot
        {102, 8246, 3, 0, "00 00 00 00  36 20"},
        {103, 151, 3, 0, "0b  02"},
        {103, 151, 1, 0, "0b  01"},
        {103, 151, 2, 0, "0b  00"},
        {103, 178, 0, 0, "0a  00"},   // flag
        {103, 179, 2, 0, "0c  00"},   // circle_x
        {103, 4, 2, 0, "00  00"},     // dive1 has no code of its own
        {103, 29, 2, 0, "00  00"},    // nor buoy_red
        {103, 173, 2, 0, "01  00"},   // lodging goes out as house
        {103, 9000, 2, 0, "00  00"},
        {104, 8246, 0, 0, "00 00 00 00  36 20  00"},
        {104, 8246, 1, 0, "00 00 00 00  36 20  01"},
        {104, 8246, 2, 0, "00 00 00 00  36 20  03"},
        {104, 8246, 3, 0, "00 00 00 00  36 20  05"},
        {107, 151, 3, 13, "0b  02  00 00 00 00  03"},  // Blue
        {107, 151, 3, 0, "0b  02  00 00 00 00  00"},
        {107, 151, 3, 5, "0b  02  00 00 00 00  ff"},   // Dark_Blue: none in D107
    };
    for (const Case& c : cases) {
        Harness h;
        core::Waypoint wp = known_waypoint();
        wp.symbol = c.symbol;
        wp.display = static_cast<std::uint8_t>(c.display);
        wp.color = static_cast<std::int16_t>(c.color);
        EXPECT_EQ(dump(encode(h, c.type, wp)), dump(packet({Piece(head), hex(c.tail)}))) << c.type << " " << c.tail;
        // Symbols and colours that a layout cannot express are replaced without a warning, in
        // contrast to numbers that do not fit the field at all.
        EXPECT_EQ(h.output(), "");
    }
}

TEST(WaypointEncode, PositionRulesAndLimits) {
    // Values out of range are held to the limit: latitude 95 goes out as 90, or 0x40000000.
    // Longitude 180 would be 2^31 semicircles, one more than a signed 32-bit number holds, so 180,
    // -180 and 200 are all sent as 0x80000000.
    struct Case {
        int type;  // a fixed layout and a string layout: the same rule
        double lat, lon;
        const char* lat_bytes;
        const char* lon_bytes;
    } cases[] = {
        {100, -90, 200, "00 00 00 c0", "00 00 00 80"},
        {108, -90, 200, "00 00 00 c0", "00 00 00 80"},
        {100, 95, 180, "00 00 00 40", "00 00 00 80"},
        {108, 90, -180, "00 00 00 40", "00 00 00 80"},
        {100, -33.8568, 151.2153, "c3 8e ec e7", "c0 e7 87 6b"},
        {108, -33.8568, 151.2153, "c3 8e ec e7", "c0 e7 87 6b"},
    };
    for (const Case& c : cases) {
        Harness h;
        core::Waypoint wp = known_waypoint();
        wp.lat = c.lat;
        wp.lon = c.lon;
        Packet p = encode(h, c.type, wp);
        // In D100 the position follows the six-character name. In D108 it follows six single
        // fields and 18 bytes of subclass, hence 24.
        std::size_t at = c.type == 100 ? 6 : 24;
        EXPECT_EQ(dump(Packet(p.begin() + at, p.begin() + at + 4)), dump(hex(c.lat_bytes))) << c.type << " " << c.lat;
        EXPECT_EQ(dump(Packet(p.begin() + at + 4, p.begin() + at + 8)), dump(hex(c.lon_bytes)))
            << c.type << " " << c.lon;
        EXPECT_EQ(h.output(), "");
    }
}

TEST(WaypointEncode, Times) {
    Harness h;
    core::Waypoint wp = known_waypoint();
    wp.clear_time();
    Packet p = encode(h, 100, wp);
    // Bytes 14 to 17 are the time, after six of name and eight of position. An unset time is sent
    // as 0 here, while D110 marks it with all bits set.
    EXPECT_EQ(dump(Packet(p.begin() + 14, p.begin() + 18)), dump(hex("00 00 00 00")));
    wp.set_time(631152000);  // 1990-01-01 00:00:00 UTC
    p = encode(h, 100, wp);
    EXPECT_EQ(dump(Packet(p.begin() + 14, p.begin() + 18)), dump(hex("80 51 01 00")));
    // Sending subtracts 631065600 and leaves 86400, which is 0x15180; reading adds it back.
    EXPECT_EQ(decode(h, 100, p).time, 631152000);
    // Before 1990 it cannot be sent.
    wp.set_time(86400);
    // 86400 lies before the receiver's epoch, so the difference is negative and does not fit the
    // unsigned field.
    p = encode(h, 100, wp);
    EXPECT_EQ(dump(Packet(p.begin() + 14, p.begin() + 18)), dump(hex("00 00 00 00")));
    EXPECT_EQ(h.output(), "velmor: not an unsigned longword, set to zero\n");
}

// The encoder cuts in the packet only, so that the record stays within a
// packet; the record keeps its text.
TEST(WaypointEncode, D105AndD106CutLongNames) {
    Harness h;
    core::Waypoint wp = known_waypoint();
    wp.name = std::string(250, 'N');
    Packet p = encode(h, 105, wp);
    EXPECT_EQ(wp.name.size(), 250u);
    // A packet holds at most 255 bytes. With 10 fixed bytes and the terminator, 244 characters of
    // the 250 fit, so the last N is at index 253.
    ASSERT_EQ(p.size(), 255u);
    EXPECT_EQ(dump(Packet(p.begin(), p.begin() + 10)), dump(hex("91 b3 b0 21 12 f8 12 06 97 00")));
    EXPECT_EQ(p[253], 'N');
    EXPECT_EQ(p[254], 0);

    wp.name = std::string(240, 'M');
    p = encode(h, 106, wp);
    EXPECT_EQ(wp.name.size(), 240u);
    // D106 has 24 fixed bytes and ends with two strings, so both terminators must fit: 255 - 24 -
    // 2 leaves 229 characters, at indexes 24 to 252.
    ASSERT_EQ(p.size(), 255u);
    EXPECT_EQ(dump(Packet(p.begin(), p.begin() + 24)),
              dump(packet({hex("00"), padded("", 13, '\0'), hex("91 b3 b0 21 12 f8 12 06 97 00")})));
    EXPECT_EQ(p[252], 'M');
    EXPECT_EQ(p[253], 0);  // name ends
    EXPECT_EQ(p[254], 0);  // empty link identifier

    wp.name = "HOME";
    // A short name is not padded; the packet ends right after its terminator.
    EXPECT_EQ(dump(encode(h, 105, wp)), dump(packet({hex("91 b3 b0 21 12 f8 12 06 97 00"), cstr("HOME")})));
    EXPECT_EQ(h.output(), "");
}

TEST(WaypointEncode, D108) {
    Harness h;
    core::Waypoint wp = known_waypoint();
    wp.name = "CAMP1";
    wp.comment = "LAKE";
    wp.lat = -33.8568;
    wp.lon = 151.2153;
    // Optional values are set through extra() and read through details(). Those not set here, such
    // as state and country, go out as spaces.
    wp.extra().proximity = 500;
    wp.extra().depth = 3;
    // The colour was never set, so it is sent as ff for default. Display mode 3 becomes byte 2,
    // depth 3 is the float 0x40400000 and proximity 500 is 0x43fa0000.
    Packet want = packet({hex("00 ff 02 60 97 00"), hex(user_subclass), hex(sydney_lat), hex(sydney_lon),
                          hex("00 50 9a 44"), hex("00 00 40 40"), hex("00 00 fa 43"), chars("    "), cstr("CAMP1"),
                          cstr("LAKE"), hex("00 00 00 00")});
    EXPECT_EQ(dump(encode(h, 108, wp)), dump(want));

    struct Case {
        int wpt_class;
        int sent;
    } classes[] = {{0, 0}, {3, 0}, {63, 0}, {64, 64}, {70, 70}, {71, 0}, {128, 128}, {132, 132}, {133, 0}};
    // Classes 64 to 70 and 128 to 132 pass and the rest become 0; the table has both ends of each
    // range and their neighbours. D109 and D110 start with an extra byte 01, which moves the class
    // from index 0 to index 1.
    for (auto c : classes) {
        wp.wpt_class = static_cast<std::uint8_t>(c.wpt_class);
        EXPECT_EQ(encode(h, 108, wp)[0], c.sent) << c.wpt_class;
        EXPECT_EQ(encode(h, 109, wp)[1], c.sent) << c.wpt_class;
        EXPECT_EQ(encode(h, 110, wp)[1], c.sent) << c.wpt_class;
    }
    EXPECT_EQ(h.output(), "");
}

TEST(WaypointEncode, NewLayoutsCutNameAndComment) {
    for (int type : {108, 109, 110}) {
        Harness h;
        core::Waypoint wp = known_waypoint();
        std::string name60;
        // The letters change along the name, so the comparison also shows which end was cut. A run
        // of equal letters would match any 50 of them.
        for (int i = 0; i < 60; ++i) name60 += static_cast<char>('A' + i % 26);
        wp.name = name60;
        wp.comment = std::string(70, 'c');
        Packet p = encode(h, type, wp);
        EXPECT_EQ(wp.name.str(), name60) << type;
        std::size_t head = type == 108 ? 48 : type == 109 ? 52 : 62;
        // Name and comment are each cut to 50 characters plus a terminator, 51 + 51, and four
        // empty strings add 4, giving 106 bytes after the fixed part.
        ASSERT_EQ(p.size(), head + 106) << type;
        EXPECT_EQ(std::string(p.begin() + head, p.begin() + head + 51), name60.substr(0, 50) + '\0');
        EXPECT_EQ(decode(h, type, p).name.str(), name60.substr(0, 50));
    }
}

TEST(WaypointEncode, D109AndD110) {
    Harness h;
    core::Waypoint wp = known_waypoint();
    wp.name = "X";
    wp.comment = "";
    wp.display = 2;
    wp.extra().category = 0x10003;  // low 16 bits go out
    // No depth, proximity or ETE: the marks of no value.
    Packet mid = packet({hex(user_subclass), hex(zurich_lat), hex(zurich_lon), hex("00 50 9a 44"), hex(f_none),
                         hex(f_none), chars("    "), hex("ff ff ff ff")});
    Packet strings = packet({cstr("X"), hex("00 00 00 00 00")});
    // In 0x1f the low five bits ask for the default colour and display mode 2 adds nothing. D110
    // then differs in its attribute byte, 80 instead of 70, and in the temperature, time and
    // category before the strings.
    EXPECT_EQ(dump(encode(h, 109, wp)), dump(packet({hex("01 00 1f 70 97 00"), Piece(mid), Piece(strings)})));
    EXPECT_EQ(dump(encode(h, 110, wp)), dump(packet({hex("01 00 1f 80 97 00"), Piece(mid), hex(f_none),
                                                     hex(wire_time), hex("03 00"), Piece(strings)})));
    wp.clear_time();
    Packet p = encode(h, 110, wp);
    // The time sits at 56 because the fixed part ends at 62 with four bytes of time and two of
    // category.
    EXPECT_EQ(dump(Packet(p.begin() + 56, p.begin() + 60)), dump(hex("ff ff ff ff")));
    EXPECT_EQ(h.output(), "");
}

TEST(WaypointEncode, ColourAndDisplayByte) {
    // The byte is the display code shifted left by five, with the colour code below it. Colour 6
    // with mode 3 gives code 5 and 2 << 5 = 0x40, so 0x45; colour 17 with mode 1 gives 0x10 and
    // 0x20, so 0x30.
    struct Case {
        int color, display;
        std::uint8_t d109, d110;
    } cases[] = {
        {0, 2, 0x1f, 0x1f},   // default colour: 0x1F in both
        {18, 2, 0x1f, 0x1f},
        {18, 1, 0x3f, 0x3f},
        {1, 3, 0x40, 0x40},   // Black
        {6, 3, 0x45, 0x45},
        {17, 1, 0x30, 0x30},  // Transparent
        {16, 0, 0x0f, 0x0f},
    };
    for (const Case& c : cases) {
        Harness h;
        core::Waypoint wp = known_waypoint();
        wp.color = static_cast<std::int16_t>(c.color);
        wp.display = static_cast<std::uint8_t>(c.display);
        Packet a = encode(h, 109, wp);
        Packet b = encode(h, 110, wp);
        EXPECT_EQ(a[2], c.d109) << c.color << "/" << c.display;
        EXPECT_EQ(b[2], c.d110) << c.color << "/" << c.display;
        // An unset colour and an explicit Default share the code 0x1f, so the difference is lost
        // on the way and 0 returns as 18.
        int back = c.color == 0 ? 18 : c.color;
        EXPECT_EQ(decode(h, 109, a).color, back);
        EXPECT_EQ(decode(h, 110, b).color, back);
    }
    // Display in D108 as in D103.
    Harness h;
    for (auto [mode, byte] : {std::pair{1, 1}, {2, 0}, {3, 2}, {0, 0}}) {
        core::Waypoint wp = known_waypoint();
        wp.display = static_cast<std::uint8_t>(mode);
        EXPECT_EQ(encode(h, 108, wp)[2], byte) << mode;
    }
}

// The altitude field of D150-D155 holds whole metres in 16 bits: rounded,
// and held to the field's range rather than wrapped or dropped.
TEST(WaypointEncode, AviationAltitudeIsRoundedAndHeldToTheField) {
    // Halves round away from zero: 446.5 gives 447 and -0.5 gives -1, sent as ff ff. 40000 stops
    // at 32767 and -1e6 at -32768. NaN has no nearest number and goes out as 0.
    struct Case {
        double alt;
        const char* field;
        double back;
    } cases[] = {
        {446.5, "bf 01", 447}, {-12.4, "f4 ff", -12}, {-0.5, "ff ff", -1}, {32767.4, "ff 7f", 32767},
        {40000, "ff 7f", 32767}, {-1e6, "00 80", -32768}, {std::nan(""), "00 00", 0},
    };
    // In D150 the altitude follows name, country, class and position, 6 + 2 + 1 + 8 = 17. In the
    // others it comes after proximity, facility, city and state, at 118.
    const struct {
        int type;
        std::size_t at;
    } layouts[] = {{150, 17}, {151, 118}, {152, 118}, {154, 118}, {155, 118}};
    for (const auto& l : layouts) {
        for (const Case& c : cases) {
            Harness h;
            core::Waypoint wp = known_waypoint();
            wp.set_alt(c.alt);
            Packet p = encode(h, l.type, wp);
            // Stops the test before the slice below could read past the end of a packet that is
            // too short.
            ASSERT_GE(p.size(), l.at + 2);
            EXPECT_EQ(dump(Packet(p.begin() + static_cast<long>(l.at), p.begin() + static_cast<long>(l.at) + 2)),
                      dump(hex(c.field)))
                << l.type << " " << c.alt;
            EXPECT_EQ(decode(h, l.type, p).alt, c.back) << l.type << " " << c.alt;
            // Holding the value to the range is silent, unlike a time or symbol that does not fit
            // and is set to zero with a warning.
            EXPECT_EQ(h.output(), "") << l.type << " " << c.alt;
        }
    }
}

TEST(WaypointEncode, AviationLayouts) {
    Harness h;
    core::Waypoint wp = known_waypoint();
    wp.extra().city = "ZURICH";  // the unit gets them back
    wp.extra().country = "SZ";
    wp.set_alt(446);
    // Unset text fields are filled with spaces to their full width, because the layout has no
    // terminators and every later field depends on its offset.
    EXPECT_EQ(dump(encode(h, 150, wp)),
              dump(packet({padded("ABC", 6), chars("SZ"), hex("04"), hex(zurich_lat), hex(zurich_lon),
                           hex("be 01"), padded("ZURICH", 24), padded("", 2), padded("", 30), padded("HUT", 40)})));
    // Everything up to the class byte, which each tail supplies since D151 sends 02 where the
    // other three send 04. A missing proximity is 0 here and not the 1.0e25 of D108.
    Packet d151 = packet({padded("ABC", 6), hex(zurich_lat), hex(zurich_lon), hex(wire_time),
                          padded("HUT", 40), hex("00 00 00 00"), padded("", 30), padded("ZURICH", 24), padded("", 2),
                          hex("be 01"), chars("SZ"), hex("00")});
    struct Case {
        int type;
        const char* tail;
    } cases[] = {
        {151, "02"},
        {152, "04"},
        {154, "04  97 00"},  // D154 and D155 user waypoints are class 4
        {155, "04  97 00  05"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(dump(encode(h, c.type, wp)), dump(packet({Piece(d151), hex(c.tail)}))) << c.type;
    }
    // Mode 0 falls back to code 3 in D155, the code of mode 2, whereas D104 sends it as 0. The
    // display byte is the last of 127, at index 126.
    for (auto [mode, byte] : {std::pair{1, 1}, {2, 3}, {3, 5}, {0, 3}}) {
        wp.display = static_cast<std::uint8_t>(mode);
        EXPECT_EQ(encode(h, 155, wp)[126], byte) << mode;
    }
    EXPECT_EQ(h.output(), "");
}

TEST(WaypointEncode, SymbolsOutOfRangeWarn) {
    Harness h;
    core::Waypoint wp = known_waypoint();
    wp.symbol = 40000;  // passes as a bit pattern
    Packet p = encode(h, 108, wp);
    // 40000 is 0x9c40. It exceeds the signed maximum of 32767 but still fits in 16 bits, so it is
    // sent without a warning.
    EXPECT_EQ(dump(Packet(p.begin() + 4, p.begin() + 6)), dump(hex("40 9c")));
    EXPECT_EQ(decode(h, 108, p).symbol, 40000);  // read back unsigned
    wp.symbol = 70000;
    p = encode(h, 102, wp);
    // 70000 needs more than 16 bits, so it is replaced by zero. The symbol is at the end of D102,
    // after 58 common bytes and four of proximity.
    EXPECT_EQ(dump(Packet(p.begin() + 62, p.end())), dump(hex("00 00")));
    EXPECT_EQ(h.output(), "velmor: not a short int, set to zero\n");
}

// ---- decode(encode(x)) --------------------------------------------------------

TEST(WaypointRoundTrip, FieldsTheRecordsKeep) {
    // The table records which fields each layout can carry. What it cannot carry must come back as
    // the default of a new waypoint: time and altitude 0, an empty comment, symbol 18, display 2
    // and colour 0.
    struct Case {
        int type;
        bool time, comment, alt;
        int symbol;   // sent; 18 where the record has none
        int display;  // 3 where kept, else 2
        int color;    // 11 where kept, else 0
    } cases[] = {
        {100, true, true, false, 18, 2, 0},
        {101, true, true, false, 151, 2, 0},
        {102, true, true, false, 8246, 2, 0},
        {103, true, true, false, 151, 3, 0},
        {104, true, true, false, 8246, 3, 0},
        {105, false, false, false, 8246, 2, 0},
        {106, false, false, false, 8246, 2, 0},
        {107, true, true, false, 151, 3, 11},
        {108, false, true, true, 8246, 3, 11},
        {109, false, true, true, 8246, 3, 11},
        {110, true, true, true, 8246, 3, 11},
        {150, false, true, true, 18, 2, 0},
        {151, false, true, true, 18, 2, 0},
        {152, false, true, true, 18, 2, 0},
        {154, true, true, true, 8246, 2, 0},
        {155, true, true, true, 8246, 3, 0},
    };
    for (const Case& c : cases) {
        Harness h;
        SCOPED_TRACE(c.type);
        core::Waypoint wp;
        wp.name = "CAMP1";
        wp.comment = "LAKE SIDE";
        wp.lat = -41.2865;
        wp.lon = -174.7762;
        // The odd 17 seconds show that the time is carried to the second.
        wp.set_time(unix_time + 17);
        wp.set_alt(612);
        // Where symbol 18 is expected back, 8246 is sent instead, so an 18 in the result can only
        // be the decoder's default. Display 3 and colour 11 below differ from their defaults for
        // the same check.
        wp.symbol = c.symbol == 18 ? 8246 : c.symbol;
        wp.display = 3;
        wp.color = 11;
        Packet p = encode(h, c.type, wp);
        core::Waypoint back = decode(h, c.type, p);
        EXPECT_EQ(back.name, "CAMP1");
        // One semicircle is 180 / 2^31, about 8.4e-8 degrees, so the tolerance allows a little
        // over two steps.
        EXPECT_NEAR(back.lat, -41.2865, 2e-7);
        EXPECT_NEAR(back.lon, -174.7762, 2e-7);
        EXPECT_EQ(back.time, c.time ? unix_time + 17 : 0);
        EXPECT_EQ(back.comment, c.comment ? "LAKE SIDE" : "");
        EXPECT_EQ(back.alt, c.alt ? 612 : 0);
        EXPECT_EQ(back.symbol, c.symbol);
        EXPECT_EQ(back.display, c.display);
        EXPECT_EQ(back.color, c.color);
        EXPECT_EQ(h.output(), "");
    }
}

}  // namespace
