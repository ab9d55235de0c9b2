// SPDX-License-Identifier: MIT
#include "download/waypoint_records.hpp"

#include <cmath>
#include <cstring>
#include <string>

#include "symbols/symbols.hpp"

namespace download {

namespace {

using symbols::ColorRecord;
using symbols::color_code;
using symbols::color_from_code;
using symbols::d101_byte;
using symbols::d103_code;
using symbols::symbol_from_d103;
using core::Waypoint;
using core::WaypointExtra;

// ---- shared pieces ---------------------------------------------------------

double position_in(const std::uint8_t* p) { return semicircles_to_degrees(read_s32(p)); }

// The limits differ by axis, 90 degrees for latitude and 180 for longitude, so the two helpers are
// not interchangeable.
void put_lat(EncodeContext& c, double deg, std::uint8_t* p) { write_s32(c.rep, field_semicircles(deg, 90), p); }
void put_lon(EncodeContext& c, double deg, std::uint8_t* p) { write_s32(c.rep, field_semicircles(deg, 180), p); }

// Optional texts go into the side record only when there is something.
void set_extra(Waypoint& wp, core::Text WaypointExtra::*field, std::string_view text) {
    // The field is a pointer to member, so one helper serves all the optional texts. Testing first
    // keeps extra() from being called for an empty text.
    if (!text.empty()) wp.extra().*field = text;
}
// The formats without a "no value" mark send 0 for no proximity alarm; the
// newer ones send the mark, and a 0 there is a value.
void set_proximity(DecodeContext& c, Waypoint& wp, double v, bool marked = false) {
    // A 0 from D101 stops here and leaves proximity unset; a 0 from D108, which passes marked as
    // true, goes on to the range check and is stored if it passes.
    if (!marked && v == 0) return;
    if (std::optional<double> p = usable_float(c, v, proximity_range)) wp.extra().proximity = p;
}
// The counterpart of set_proximity: a missing distance goes out as 0 in the older formats and as
// no_value in the marked ones. The marked flag must match the one used for decoding the same
// record type.
double proximity_out(const Waypoint& wp, bool marked = false) {
    const std::optional<double>& v = wp.details().proximity;
    return v ? *v : marked ? no_value : 0.0;
}
// For fields whose format has a "no value" mark, so a real 0 and a missing measure stay distinct
// on the wire.
double measure_out(const std::optional<double>& v) { return v ? *v : no_value; }
void set_depth(Waypoint& wp, std::optional<double> v) {
    if (v) wp.extra().depth = v;
}

// Display modes: 1 symbol only, 2 symbol with name, 3 symbol with comment.
int display_from_d103(int code) { return code == 1 ? 1 : code == 2 ? 3 : 2; }
// Inverse of display_from_d103 for modes 1 to 3: mode 3 goes out as 2 and comes back as 3, mode 2
// goes out as 0 and comes back as 2. Any other mode is sent as 0, symbol with name.
int display_to_d103(int mode) { return mode == 1 ? 1 : mode == 3 ? 2 : 0; }
// Code 5 becomes mode 3 and code 3 becomes mode 2. Code 0 and unlisted codes also become mode 2,
// so the store always gets one of the three modes.
int display_from_d104(int code) { return code == 1 ? 1 : code == 3 ? 2 : code == 5 ? 3 : 2; }
// Mode 0 is passed through as 0, which is the one difference from display_to_d155, where it goes
// out as 3.
int display_to_d104(int mode) { return mode == 0 ? 0 : mode == 1 ? 1 : mode == 3 ? 5 : 3; }
int display_to_d155(int mode) { return mode == 1 ? 1 : mode == 3 ? 5 : 3; }

// D109/D110 byte: colour code in bits 0-4, display in bits 5-6.
void colour_display_in(Waypoint& wp, ColorRecord rec, std::uint8_t b) {
    // The mask drops the display bits before the colour lookup. For 0x45 the colour code is 5 and
    // bits 5-6 hold 2, which gives display mode 3.
    wp.color = static_cast<std::int16_t>(color_from_code(rec, b & 0x1F));
    int d = (b >> 5) & 3;
    wp.display = static_cast<std::uint8_t>(d == 1 ? 1 : d == 2 ? 3 : 2);
}
std::uint8_t colour_display_out(const Waypoint& wp, ColorRecord rec) {
    // The colour code is masked to five bits so that it cannot spill into the display bits. Mode 3
    // with colour code 5 gives 0x45; mode 2 leaves both display bits clear, which
    // colour_display_in reads back as 2.
    int b = color_code(rec, wp.color) & 0x1F;
    if (wp.display == 1) b |= 0x20;
    if (wp.display == 3) b |= 0x40;
    return static_cast<std::uint8_t>(b);
}

// D109/D110 estimated time en route: all bits set for none.
constexpr std::int64_t no_ete = 0xFFFFFFFFLL;
// The parameter is 64 bits wide, so the all-ones mark compares as 4294967295 and not as -1. A time
// of 0 is a value and is stored.
void ete_in(Waypoint& wp, std::int64_t ete) {
    if (ete != no_ete) wp.extra().ete = static_cast<std::uint32_t>(ete);
}
void ete_out(EncodeContext& c, const Waypoint& wp, std::uint8_t* p) {
    const std::optional<std::uint32_t>& ete = wp.details().ete;
    write_u32(c.rep, ete ? static_cast<std::int64_t>(*ete) : no_ete, p);
}

// Whole metres for the 16-bit altitude field of D150-D155, held to what it
// can carry; a missing value (absent or NaN) goes out as 0, like no altitude.
std::int64_t altitude_field(const Waypoint& wp) {
    const double alt = wp.alt;
    // NaN has to be caught first: it fails both comparisons below and would reach lround, whose
    // result for it is unspecified.
    if (!wp.has_alt || std::isnan(alt)) return 0;
    // Limits are applied before rounding, so 40000 m goes out as 32767 and does not wrap to a
    // negative height.
    if (alt >= 32767) return 32767;
    if (alt <= -32768) return -32768;
    return std::lround(alt);
}

// The classes that the D108-D110 encoders send as they are; they replace any other class by 0.
// Classes kept from a D106 or D150 record can lie outside this set, so the check is needed on
// output.
bool valid_new_class(int c) { return c == 0 || (c >= 64 && c <= 70) || (c >= 128 && c <= 132); }

// A user waypoint's subclass: 6 bytes 0x00, then 12 bytes 0xFF.
void put_user_subclass(std::uint8_t* p) {
    // 18 bytes in all. mid_out puts them at offset 6, so they end at byte 23, just before the
    // latitude.
    std::memset(p, 0x00, 6);
    std::memset(p + 6, 0xFF, 12);
}

// ---- D100 head: identifier, position, time, comment ------------------------

void head_in(Bytes d, Waypoint& wp, bool with_time = true) {
    // The fields take 6 + 4 + 4 + 4 + 40 = 58 bytes, the whole of a D100 record. The offsets are
    // not checked here; decode_waypoint has compared the size with the codec's minimum by then.
    const std::uint8_t* p = d.data();
    wp.name = fixed_text_trimmed(p, 6);
    wp.lat = position_in(p + 6);
    wp.lon = position_in(p + 10);
    // D151 and D152 pass false: bytes 14-17 are then skipped and the waypoint's time is left
    // alone.
    if (with_time) decode_time(read_u32(p + 14), wp);
    wp.comment = fixed_text_trimmed(p + 18, 40);
}

void head_out(EncodeContext& c, const Waypoint& wp, std::uint8_t* p) {
    put_fixed_text(wp.name, p, 6);
    put_lat(c, wp.lat, p + 6);
    put_lon(c, wp.lon, p + 10);
    // This head passes 0 to encode_time where D110 passes wire_no_time, so the two calls must not
    // be merged.
    encode_time(c, wp, 0, p + 14);
    put_fixed_text(wp.comment, p + 18, 40);
}

// ---- D100-D104, D107 -------------------------------------------------------

void d100_in(DecodeContext&, Bytes d, Waypoint& wp) { head_in(d, wp); }
VM_R d100_out(EncodeContext& c, const Waypoint& wp) {
    // The buffer has to have the record's exact length, which is also the minimum length in the
    // codec table.
    VM_R r = make_vm_r(58);
    head_out(c, wp, r.bytes());
    return r;
}

void d101_in(DecodeContext& c, Bytes d, Waypoint& wp) {
    head_in(d, wp);
    // The proximity float takes bytes 58-61, right after the D100 head, and the symbol is the
    // single byte at 62, which makes 63.
    set_proximity(c, wp, read_float(d.data() + 58));
    wp.symbol = read_byte(d.data() + 62);
}
VM_R d101_out(EncodeContext& c, const Waypoint& wp) {
    VM_R r = make_vm_r(63);
    std::uint8_t* p = r.bytes();
    head_out(c, wp, p);
    write_float(proximity_out(wp), p + 58);
    // One byte cannot hold the store's 16-bit symbol, so d101_byte picks what is sent; D102 has
    // two bytes and writes the symbol itself.
    write_byte(d101_byte(wp.symbol), p + 62);
    return r;
}

void d102_in(DecodeContext& c, Bytes d, Waypoint& wp) {
    head_in(d, wp);
    set_proximity(c, wp, read_float(d.data() + 58));
    wp.symbol = read_s16(d.data() + 62);
}
VM_R d102_out(EncodeContext& c, const Waypoint& wp) {
    VM_R r = make_vm_r(64);
    std::uint8_t* p = r.bytes();
    head_out(c, wp, p);
    write_float(proximity_out(wp), p + 58);
    write_s16(c.rep, wp.symbol, p + 62);
    return r;
}

// D103 has its own small symbol set, so the byte is translated to the store's numbering. D107
// begins with the same 60 bytes and decodes them through this function.
void d103_in(DecodeContext&, Bytes d, Waypoint& wp) {
    head_in(d, wp);
    wp.symbol = symbol_from_d103(read_byte(d.data() + 58));
    wp.display = static_cast<std::uint8_t>(display_from_d103(read_byte(d.data() + 59)));
}
// The pointer is the start of the record, not of the tail, because the offsets are counted from
// there. Shared with D107.
void d103_tail_out(const Waypoint& wp, std::uint8_t* p) {
    write_byte(d103_code(wp.symbol), p + 58);
    write_byte(display_to_d103(wp.display), p + 59);
}
VM_R d103_out(EncodeContext& c, const Waypoint& wp) {
    VM_R r = make_vm_r(60);
    head_out(c, wp, r.bytes());
    d103_tail_out(wp, r.bytes());
    return r;
}

void d104_in(DecodeContext& c, Bytes d, Waypoint& wp) {
    head_in(d, wp);
    set_proximity(c, wp, read_float(d.data() + 58));
    wp.symbol = read_s16(d.data() + 62);
    // Byte 64 uses the D104 display codes, not those of D103: here 5 means symbol with comment and
    // 3 symbol with name.
    wp.display = static_cast<std::uint8_t>(display_from_d104(read_byte(d.data() + 64)));
}
VM_R d104_out(EncodeContext& c, const Waypoint& wp) {
    VM_R r = make_vm_r(65);
    std::uint8_t* p = r.bytes();
    head_out(c, wp, p);
    write_float(proximity_out(wp), p + 58);
    write_s16(c.rep, wp.symbol, p + 62);
    write_byte(display_to_d104(wp.display), p + 64);
    return r;
}

void d107_in(DecodeContext& c, Bytes d, Waypoint& wp) {
    // Fills bytes 0-59 the D103 way. Proximity therefore sits at 60 here, not at 58 as in D101,
    // D102 and D104, and the colour follows at 64.
    d103_in(c, d, wp);
    set_proximity(c, wp, read_float(d.data() + 60));
    wp.color = static_cast<std::int16_t>(color_from_code(ColorRecord::D107, read_byte(d.data() + 64)));
}
VM_R d107_out(EncodeContext& c, const Waypoint& wp) {
    VM_R r = make_vm_r(65);
    std::uint8_t* p = r.bytes();
    head_out(c, wp, p);
    d103_tail_out(wp, p);
    write_float(proximity_out(wp), p + 60);
    write_byte(color_code(ColorRecord::D107, wp.color), p + 64);
    return r;
}

// ---- D105, D106: terminated identifier --------------------------------------

void d105_in(DecodeContext& c, Bytes d, Waypoint& wp) {
    const std::uint8_t* p = d.data();
    wp.lat = position_in(p);
    wp.lon = position_in(p + 4);
    wp.symbol = read_s16(p + 8);
    // The identifier starts after two 4-byte coordinates and a 2-byte symbol. Its length varies,
    // so it is read through next_cstring with the whole record at hand, not at a fixed width.
    std::size_t off = 10;
    wp.name = next_cstring(c.rep, d, off);
}
// Both limits fill the packet's 255 bytes: 11 + 244 for D105, and 26 + 229 for D106, where
// identifier and link share the 229.
constexpr std::size_t d105_name_length = 244;
constexpr std::size_t d106_name_length = 229;

VM_R d105_out(EncodeContext& c, const Waypoint& wp) {
    std::string name = device_text(wp.name, d105_name_length);
    // 10 fixed bytes, the name and its terminator; the size is taken after device_text has
    // converted and cut the name, since that is the text written.
    VM_R r = make_vm_r(static_cast<int>(11 + name.size()));
    std::uint8_t* p = r.bytes();
    put_lat(c, wp.lat, p);
    put_lon(c, wp.lon, p + 4);
    write_s16(c.rep, wp.symbol, p + 8);
    write_cstring(name, p + 10);
    return r;
}

void d106_in(DecodeContext& c, Bytes d, Waypoint& wp) {
    const std::uint8_t* p = d.data();
    wp.wpt_class = read_byte(p);
    // Only the first subclass byte is kept, and only when it is not 0; bytes 2-13 are not read.
    if (int sub = read_byte(p + 1)) wp.extra().subclass = sub;
    wp.lat = position_in(p + 14);
    wp.lon = position_in(p + 18);
    wp.symbol = read_s16(p + 22);
    std::size_t off = 24;
    wp.name = next_cstring(c.rep, d, off);
    // Reads on from where the identifier ended, so this call has to follow the one for the name.
    set_extra(wp, &WaypointExtra::link_ident, next_cstring(c.rep, d, off));
}
VM_R d106_out(EncodeContext& c, const Waypoint& wp) {
    std::string name = device_text(wp.name, d106_name_length);
    // The link gets what the name leaves over: after a name of 200 characters it may have 29. The
    // name is cut to 229 first, so the unsigned subtraction cannot wrap.
    std::string link = device_text(wp.details().link_ident, d106_name_length - name.size());
    VM_R r = make_vm_r(static_cast<int>(26 + name.size() + link.size()));
    std::uint8_t* p = r.bytes();
    write_byte(wp.wpt_class, p);
    write_byte(wp.details().subclass, p + 1);  // the one subclass byte kept; the rest zero
    put_lat(c, wp.lat, p + 14);
    put_lon(c, wp.lon, p + 18);
    write_s16(c.rep, wp.symbol, p + 22);
    write_cstring(name, p + 24);
    // 24 fixed bytes, the name and its terminator come before the link. With a 4-character name
    // the link starts at byte 29.
    write_cstring(link, p + 25 + name.size());
    return r;
}

// ---- D108, D109, D110: fixed head and six terminated strings ---------------

// Latitude to country code, bytes 24 to 47 of all three.
void mid_in(DecodeContext& c, Bytes d, Waypoint& wp) {
    // The offsets are those of the whole record, not of this part, so D108, D109 and D110 can
    // share it although their first bytes differ.
    const std::uint8_t* p = d.data();
    wp.lat = position_in(p + 24);
    wp.lon = position_in(p + 28);
    decode_altitude(c, read_float(p + 32), wp);
    set_depth(wp, decode_metres(c, read_float(p + 36), depth_range));
    // These formats mark a missing proximity, so true is passed and a 0 stays a value; mid_out has
    // to pass true as well.
    set_proximity(c, wp, read_float(p + 40), true);
    set_extra(wp, &WaypointExtra::state, fixed_text(p + 44, 2));
    set_extra(wp, &WaypointExtra::country, fixed_text(p + 46, 2));
}
void mid_out(EncodeContext& c, const Waypoint& wp, std::uint8_t* p) {
    // Bytes 6-23 are always written as a user waypoint's subclass, whatever class the waypoint
    // has. mid_in does not read them.
    put_user_subclass(p + 6);
    put_lat(c, wp.lat, p + 24);
    put_lon(c, wp.lon, p + 28);
    write_float(altitude_out(wp), p + 32);
    write_float(measure_out(wp.details().depth), p + 36);
    write_float(proximity_out(wp, true), p + 40);
    put_fixed_text(wp.details().state, p + 44, 2);
    put_fixed_text(wp.details().country, p + 46, 2);
}

// The offset is this function's own copy and runs on from string to string, so the calls must stay
// in wire order. The caller passes the length of the fixed head: 48, 52 or 62.
void strings_in(DecodeContext& c, Bytes d, std::size_t off, Waypoint& wp) {
    wp.name = next_cstring(c.rep, d, off);
    wp.comment = next_cstring(c.rep, d, off);
    set_extra(wp, &WaypointExtra::facility, next_cstring(c.rep, d, off));
    set_extra(wp, &WaypointExtra::city, next_cstring(c.rep, d, off));
    set_extra(wp, &WaypointExtra::address, next_cstring(c.rep, d, off));
    set_extra(wp, &WaypointExtra::cross_road, next_cstring(c.rep, d, off));
}

// The buffer of D108-D110: `head` bytes, then the six strings at most as
// long as the format has them (identifier and comment 50 characters,
// facility 30, city 24, address and cross road 50), the later ones cut
// further where the packet's 255 bytes end.
VM_R strings_buffer(const Waypoint& wp, std::size_t head) {
    const WaypointExtra& x = wp.details();
    const std::pair<std::string_view, std::size_t> fields[] = {
        {wp.name.view(), 50}, {wp.comment.view(), 50}, {x.facility.view(), 30},
        {x.city.view(), 24},  {x.address.view(), 50},  {x.cross_road.view(), 50},
    };
    std::string texts[6];
    // The 6 stands for the terminators, which are needed even for empty strings. A D110 head of 62
    // bytes leaves 255 - 62 - 6 = 187 characters for all six texts.
    std::size_t room = 255 - head - 6, used = 0;
    for (std::size_t i = 0; i < 6; ++i) {
        // With all fields full in a D110, the first four take 50 + 50 + 30 + 24 = 154, the address
        // is cut to the remaining 33 and the cross road is sent empty. No text exceeds the room
        // left, so the subtraction does not go below 0.
        texts[i] = device_text(fields[i].first, std::min(fields[i].second, room - used));
        used += texts[i].size();
    }
    VM_R r = make_vm_r(static_cast<int>(head + 6 + used));
    std::uint8_t* p = r.bytes() + head;
    for (const std::string& t : texts) {
        write_cstring(t, p);
        p += t.size() + 1;
    }
    // Only the strings are in place now; the caller still has to write the head bytes.
    return r;
}

void d108_in(DecodeContext& c, Bytes d, Waypoint& wp) {
    const std::uint8_t* p = d.data();
    // Class, colour and display have a byte each here. D109 and D110 start the class one byte
    // later and pack colour and display into byte 2, so the symbol is at byte 4 in all three.
    wp.wpt_class = read_byte(p);
    wp.color = static_cast<std::int16_t>(color_from_code(ColorRecord::D108, read_byte(p + 1)));
    wp.display = static_cast<std::uint8_t>(display_from_d103(read_byte(p + 2)));
    wp.symbol = read_u16(p + 4);
    mid_in(c, d, wp);
    strings_in(c, d, 48, wp);
}
VM_R d108_out(EncodeContext& c, const Waypoint& wp) {
    VM_R r = strings_buffer(wp, 48);
    std::uint8_t* p = r.bytes();
    // A class outside the set of valid_new_class is sent as 0, a user waypoint.
    write_byte(valid_new_class(wp.wpt_class) ? wp.wpt_class : 0, p);
    write_byte(color_code(ColorRecord::D108, wp.color), p + 1);
    write_byte(display_to_d103(wp.display), p + 2);
    write_byte(0x60, p + 3);
    write_s16(c.rep, wp.symbol, p + 4);
    mid_out(c, wp, p);
    return r;
}

void d109_in(DecodeContext& c, Bytes d, Waypoint& wp) {
    const std::uint8_t* p = d.data();
    wp.wpt_class = read_byte(p + 1);
    colour_display_in(wp, ColorRecord::D109, read_byte(p + 2));
    wp.symbol = read_u16(p + 4);
    mid_in(c, d, wp);
    // The time en route takes bytes 48-51, which moves the strings to 52; the 52 passed to
    // strings_buffer in d109_out has to agree.
    ete_in(wp, read_u32(p + 48));
    strings_in(c, d, 52, wp);
}
VM_R d109_out(EncodeContext& c, const Waypoint& wp) {
    VM_R r = strings_buffer(wp, 52);
    std::uint8_t* p = r.bytes();
    write_byte(1, p);
    write_byte(valid_new_class(wp.wpt_class) ? wp.wpt_class : 0, p + 1);
    write_byte(colour_display_out(wp, ColorRecord::D109), p + 2);
    write_byte(0x70, p + 3);
    write_s16(c.rep, wp.symbol, p + 4);
    mid_out(c, wp, p);
    ete_out(c, wp, p + 48);
    return r;
}

void d110_in(DecodeContext& c, Bytes d, Waypoint& wp) {
    const std::uint8_t* p = d.data();
    int cls = read_byte(p + 1);
    // D110 checks the class on the way in too, so an unlisted class is stored as 0; D108 and D109
    // store it as received.
    wp.wpt_class = static_cast<std::uint8_t>(valid_new_class(cls) ? cls : 0);
    colour_display_in(wp, ColorRecord::D110, read_byte(p + 2));
    wp.symbol = read_u16(p + 4);
    mid_in(c, d, wp);
    ete_in(wp, read_u32(p + 48));
    if (std::optional<double> t = decode_measure(c, read_float(p + 52), temperature_range)) wp.extra().temperature = t;
    decode_time(read_u32(p + 56), wp);
    // Category 0 is not stored, so a waypoint without categories does not get a side record for
    // this field.
    if (int cat = read_u16(p + 60)) wp.extra().category = cat;
    // Temperature, time and category fill bytes 52-61 after the D109 part, so the strings begin at
    // 62.
    strings_in(c, d, 62, wp);
}
VM_R d110_out(EncodeContext& c, const Waypoint& wp) {
    VM_R r = strings_buffer(wp, 62);
    std::uint8_t* p = r.bytes();
    write_byte(1, p);
    write_byte(valid_new_class(wp.wpt_class) ? wp.wpt_class : 0, p + 1);
    write_byte(colour_display_out(wp, ColorRecord::D110), p + 2);
    write_byte(0x80, p + 3);
    write_s16(c.rep, wp.symbol, p + 4);
    mid_out(c, wp, p);
    ete_out(c, wp, p + 48);
    write_float(measure_out(wp.details().temperature), p + 52);
    encode_time(c, wp, wire_no_time, p + 56);
    // The mask keeps the low 16 bits, all that the field can hold.
    write_u16(c.rep, wp.details().category & 0xFFFF, p + 60);
    return r;
}

// ---- D150-D155: aviation layouts -------------------------------------------

// The store's class 0 is a user waypoint, as in D108-D110; these layouts
// number their user waypoint 4 (D151: 2). Other classes are kept as sent.
std::uint8_t aviation_class_in(int raw, int user) { return static_cast<std::uint8_t>(raw == user ? 0 : raw); }
// Reverses aviation_class_in, so both directions must be given the same user number: a D151 user
// waypoint comes in as 2, is stored as 0 and goes out as 2 again.
int aviation_class_out(const Waypoint& wp, int user) { return wp.wpt_class == 0 ? user : wp.wpt_class; }

// This layout does not start with the D100 head: country and class come before the position, which
// therefore starts at the odd offset 9. The comment ends the record at 75 + 40 = 115.
void d150_in(DecodeContext&, Bytes d, Waypoint& wp) {
    const std::uint8_t* p = d.data();
    wp.name = fixed_text_trimmed(p, 6);
    set_extra(wp, &WaypointExtra::country, fixed_text(p + 6, 2));
    wp.wpt_class = aviation_class_in(read_byte(p + 8), 4);
    wp.lat = position_in(p + 9);
    wp.lon = position_in(p + 13);
    wp.set_alt(read_s16(p + 17));
    set_extra(wp, &WaypointExtra::city, fixed_text(p + 19, 24));
    set_extra(wp, &WaypointExtra::state, fixed_text(p + 43, 2));
    set_extra(wp, &WaypointExtra::facility, fixed_text(p + 45, 30));
    wp.comment = fixed_text_trimmed(p + 75, 40);
}
VM_R d150_out(EncodeContext& c, const Waypoint& wp) {
    VM_R r = make_vm_r(115);
    std::uint8_t* p = r.bytes();
    const WaypointExtra& x = wp.details();
    put_fixed_text(wp.name, p, 6);
    put_fixed_text(x.country, p + 6, 2);
    write_byte(aviation_class_out(wp, 4), p + 8);
    put_lat(c, wp.lat, p + 9);
    put_lon(c, wp.lon, p + 13);
    // Goes through altitude_field because the wire has 16 bits of whole metres, while the store
    // keeps a double.
    write_s16(c.rep, altitude_field(wp), p + 17);
    put_fixed_text(x.city, p + 19, 24);
    put_fixed_text(x.state, p + 43, 2);
    put_fixed_text(x.facility, p + 45, 30);
    put_fixed_text(wp.comment, p + 75, 40);
    return r;
}

// D151 layout, shared by D152, D154 and D155.
void d151_layout_in(DecodeContext& c, Bytes d, Waypoint& wp, bool with_time, int user_class) {
    const std::uint8_t* p = d.data();
    // Bytes 0-57 are the D100 head. The aviation fields follow from 58 to the class at 123; byte
    // 122 is not read.
    head_in(d, wp, with_time);
    set_proximity(c, wp, read_float(p + 58));
    set_extra(wp, &WaypointExtra::facility, fixed_text(p + 62, 30));
    set_extra(wp, &WaypointExtra::city, fixed_text(p + 92, 24));
    set_extra(wp, &WaypointExtra::state, fixed_text(p + 116, 2));
    wp.set_alt(read_s16(p + 118));
    set_extra(wp, &WaypointExtra::country, fixed_text(p + 120, 2));
    wp.wpt_class = aviation_class_in(read_byte(p + 123), user_class);
}
VM_R d151_layout_out(EncodeContext& c, const Waypoint& wp, int length, int user_class) {
    // The length is the caller's full record size: this fills the layout up to byte 123, and D154
    // and D155 ask for 126 and 127 bytes and add their tails themselves.
    VM_R r = make_vm_r(length);
    std::uint8_t* p = r.bytes();
    const WaypointExtra& x = wp.details();
    head_out(c, wp, p);
    write_float(proximity_out(wp), p + 58);
    put_fixed_text(x.facility, p + 62, 30);
    put_fixed_text(x.city, p + 92, 24);
    put_fixed_text(x.state, p + 116, 2);
    write_s16(c.rep, altitude_field(wp), p + 118);
    put_fixed_text(x.country, p + 120, 2);
    write_byte(aviation_class_out(wp, user_class), p + 123);
    return r;
}

// D151 and D152 differ only in the number of their user class, 2 against 4.
void d151_in(DecodeContext& c, Bytes d, Waypoint& wp) { d151_layout_in(c, d, wp, false, 2); }
void d152_in(DecodeContext& c, Bytes d, Waypoint& wp) { d151_layout_in(c, d, wp, false, 4); }
VM_R d151_out(EncodeContext& c, const Waypoint& wp) { return d151_layout_out(c, wp, 124, 2); }
VM_R d152_out(EncodeContext& c, const Waypoint& wp) { return d151_layout_out(c, wp, 124, 4); }

void d154_in(DecodeContext& c, Bytes d, Waypoint& wp) {
    d151_layout_in(c, d, wp, true, 4);
    // The symbol takes the two bytes after the 124-byte shared layout.
    wp.symbol = read_s16(d.data() + 124);
}
// Class 4 is the user waypoint of D154 and D155 (2 would be an NDB).
VM_R d154_out(EncodeContext& c, const Waypoint& wp) {
    VM_R r = d151_layout_out(c, wp, 126, 4);
    write_s16(c.rep, wp.symbol, r.bytes() + 124);
    return r;
}

void d155_in(DecodeContext& c, Bytes d, Waypoint& wp) {
    // Decodes the first 126 bytes as a D154; only the display byte at 126 is new.
    d154_in(c, d, wp);
    wp.display = static_cast<std::uint8_t>(display_from_d104(read_byte(d.data() + 126)));
}
VM_R d155_out(EncodeContext& c, const Waypoint& wp) {
    // Built from the shared layout and not from d154_out, whose buffer is one byte too short for
    // the display byte.
    VM_R r = d151_layout_out(c, wp, 127, 4);
    write_s16(c.rep, wp.symbol, r.bytes() + 124);
    write_byte(display_to_d155(wp.display), r.bytes() + 126);
    return r;
}

// type, minimum length, write_symbols, write_display, decoder, encoder
const WaypointCodec waypoint_codecs[] = {
    {100, 58, false, false, d100_in, d100_out},
    {101, 63, true, false, d101_in, d101_out},
    {102, 64, true, false, d102_in, d102_out},
    {103, 60, true, true, d103_in, d103_out},
    {104, 65, true, true, d104_in, d104_out},
    // 10 fixed bytes and the identifier's terminator: an unnamed D105 is 11
    // bytes, and our own encoder sends exactly that.
    {105, 11, true, false, d105_in, d105_out},
    {106, 26, true, false, d106_in, d106_out},
    {107, 65, true, true, d107_in, d107_out},
    {108, 54, true, true, d108_in, d108_out},
    {109, 58, true, true, d109_in, d109_out},
    {110, 68, true, true, d110_in, d110_out},
    {150, 115, false, false, d150_in, d150_out},
    {151, 124, false, false, d151_in, d151_out},
    {152, 124, false, false, d152_in, d152_out},
    {154, 126, true, false, d154_in, d154_out},
    {155, 127, true, true, d155_in, d155_out},
};

}  // namespace

// Returns a pointer into the static table, so it stays valid for the whole run; nullptr means the
// type has no row.
const WaypointCodec* find_waypoint_codec(int type) {
    for (const WaypointCodec& c : waypoint_codecs)
        if (c.type == type) return &c;
    return nullptr;
}

core::Waypoint decode_waypoint(const WaypointCodec& codec, DecodeContext& ctx, Bytes data) {
    // The only length check for the fixed fields: the decoders read at set offsets without
    // testing. The minimum for variable records counts empty strings, so D108 needs 48 + 6 = 54
    // bytes.
    if (data.data() == nullptr || data.size() < codec.min_length)
        ctx.rep.fatal(core::MSG_TEXT, core::format("invalid D%d record", codec.type));
    core::Waypoint wp;
    // The flags are only ever raised here: one record with symbols or a display mode is enough,
    // and later types without them do not take it back.
    if (codec.sets_symbols) ctx.flags.write_symbols = true;
    if (codec.sets_display) ctx.flags.write_display = true;
    codec.decode_fields(ctx, data, wp);
    // Has to wait until decode_fields has filled in the texts.
    wp.name_quoted = core::needs_quoting(wp.name);
    // D105 and D106 carry no comment: their empty comment is quoted too.
    wp.comment_quoted = core::needs_quoting(wp.comment);
    set_receiver_coords(ctx, wp);
    // Runs after the decoder has set the waypoint's time, the value it works on.
    shift_time(ctx, wp);
    return wp;
}

// Does no checking of its own: each encoder sizes its buffer and holds its fields to the format's
// limits.
VM_R encode_waypoint(const WaypointCodec& codec, EncodeContext& ctx, const core::Waypoint& wp) {
    return codec.encode(ctx, wp);
}

}  // namespace download
