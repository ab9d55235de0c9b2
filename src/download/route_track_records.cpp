// SPDX-License-Identifier: MIT
#include "download/route_track_records.hpp"

#include <cstring>
#include <string>

#include "symbols/symbols.hpp"

namespace download {

namespace {

using symbols::ColorRecord;
using symbols::D310_colors;
using symbols::color_code;
using symbols::color_from_code;
using core::Route;
using core::Waypoint;

// ---- route headers -----------------------------------------------------------

void d200_in(DecodeContext&, Bytes d, Route& r) { r.number = read_byte(d.data()); }
// D200 has room for the number only, so the route's name is not sent.
VM_R d200_out(EncodeContext&, const Route& r) {
    VM_R b = make_vm_r(1);
    write_byte(r.number, b.bytes());
    return b;
}

void d201_in(DecodeContext&, Bytes d, Route& r) {
    r.number = read_byte(d.data());
    r.name = fixed_text(d.data() + 1, 20);
}
VM_R d201_out(EncodeContext&, const Route& r) {
    VM_R b = make_vm_r(21);
    write_byte(r.number, b.bytes());
    put_fixed_text(r.name, b.bytes() + 1, 20);
    return b;
}

void d202_in(DecodeContext& c, Bytes d, Route& r) {
    // D202 carries no number, so routes are numbered from the counter in the order they arrive.
    r.number = c.counters.route++;
    std::size_t off = 0;
    r.name = next_cstring(c.rep, d, off);
}
VM_R d202_out(EncodeContext& c, const Route& r) {
    // Only unnamed routes advance the counter: an unnamed, a named and another unnamed route go
    // out as ROUTE000, the name and ROUTE001. The limit of 254 leaves room for the NUL in 255
    // bytes.
    std::string name = r.name.empty() ? core::format("ROUTE%03d", c.counters.unnamed_routes++)
                                      : device_text(r.name, 254);
    VM_R b = make_vm_r(static_cast<int>(name.size() + 1));
    write_cstring(name, b.bytes());
    return b;
}

// ---- track headers -----------------------------------------------------------

void d310_layout_in(DecodeContext& c, Bytes d, Route& t, ColorRecord colours) {
    // The number comes from the counter because the record has none: byte 0 is the display flag,
    // byte 1 the colour code, and the name runs from byte 2 to its NUL.
    t.number = c.counters.track++;
    t.display = read_byte(d.data()) != 0 ? 1 : 0;
    t.color = color_from_code(colours, read_byte(d.data() + 1));
    std::size_t off = 2;
    t.name = next_cstring(c.rep, d, off);
}
// With the two bytes before the name and its NUL this makes 53, the upper bound of D310 and D312
// in track_header_codecs; the two must change together.
constexpr std::size_t track_name_length = 50;

VM_R d310_layout_out(const Route& t, ColorRecord colours) {
    std::string name = device_text(t.name, track_name_length);
    VM_R b = make_vm_r(static_cast<int>(3 + name.size()));
    write_byte(t.display ? 1 : 0, b.bytes());
    write_byte(color_code(colours, t.color), b.bytes() + 1);
    write_cstring(name, b.bytes() + 2);
    return b;
}

// D310 and D312 share one layout and differ only in the colour table passed on here.
void d310_in(DecodeContext& c, Bytes d, Route& t) { d310_layout_in(c, d, t, D310_colors); }
VM_R d310_out(EncodeContext&, const Route& t) { return d310_layout_out(t, D310_colors); }
void d312_in(DecodeContext& c, Bytes d, Route& t) { d310_layout_in(c, d, t, ColorRecord::D312); }
VM_R d312_out(EncodeContext&, const Route& t) { return d310_layout_out(t, ColorRecord::D312); }

void d311_in(DecodeContext&, Bytes d, Route& t) {
    t.number = read_u16(d.data());
    // The record has no name, so one is made from the number: 5 gives Track_05 and 123 gives
    // Track_123.
    t.name = core::format("Track_%02d", t.number);
}
VM_R d311_out(EncodeContext& c, const Route& t) {
    VM_R b = make_vm_r(2);
    write_u16(c.rep, t.number, b.bytes());
    return b;
}

// type, length bounds, decoder, encoder
const HeaderCodec route_header_codecs[] = {
    {200, 1, 255, d200_in, d200_out},
    {201, 21, 255, d201_in, d201_out},
    {202, 1, 255, d202_in, d202_out},
};

// The lower bounds cover the bytes a decoder reads at fixed offsets: 3 is the display flag, the
// colour and the NUL of an empty name.
const HeaderCodec track_header_codecs[] = {
    {310, 3, 53, d310_in, d310_out},
    {311, 2, 2, d311_in, d311_out},
    {312, 3, 53, d312_in, d312_out},
};

// ---- track points ------------------------------------------------------------

// Latitude and longitude of both 2147483647 mark a D303/D304 pause point.
constexpr std::int64_t pause_position = 0x7FFFFFFF;

// Reads the 12 bytes that open each point type in track_point_codecs: latitude at 0, longitude at
// 4, time at 8. What follows from byte 12 differs by type and is left to the caller.
void position_time_in(Bytes d, Waypoint& pt) {
    const std::uint8_t* p = d.data();
    pt.lat = semicircles_to_degrees(read_s32(p));
    pt.lon = semicircles_to_degrees(read_s32(p + 4));
    decode_time(read_u32(p + 8), pt);
}

// Depth and temperature live in the side record: only real values go there,
// so that ordinary track points allocate nothing.
void depth_in(DecodeContext& c, Waypoint& pt, double raw) {
    if (std::optional<double> v = decode_metres(c, raw, depth_range)) pt.extra().depth = v;
}

bool d300_in(DecodeContext&, Bytes d, Waypoint& pt) {
    position_time_in(d, pt);
    pt.new_segment = read_byte(d.data() + 12) != 0;
    return true;
}

bool d301_in(DecodeContext& c, Bytes d, Waypoint& pt) {
    position_time_in(d, pt);
    decode_altitude(c, read_float(d.data() + 12), pt);
    depth_in(c, pt, read_float(d.data() + 16));
    pt.new_segment = read_byte(d.data() + 20) != 0;
    return true;
}

bool d302_in(DecodeContext& c, Bytes d, Waypoint& pt) {
    position_time_in(d, pt);
    decode_altitude(c, read_float(d.data() + 12), pt);
    depth_in(c, pt, read_float(d.data() + 16));
    if (std::optional<double> t = decode_measure(c, read_float(d.data() + 20), temperature_range))
        pt.extra().temperature = t;
    pt.new_segment = read_byte(d.data() + 24) != 0;
    return true;
}

// A pause point is dropped; empty ones are counted, and a run of two or
// more starts a new segment at the next real point.
bool keep_or_pause(Bytes d, Waypoint& pt, bool empty, int& empty_count) {
    // The raw integers are compared, before any rounding to degrees. A real latitude cannot match,
    // since 90 degrees is only 2^30 semicircles.
    if (read_s32(d.data()) == pause_position && read_s32(d.data() + 4) == pause_position) {
        if (empty) ++empty_count;
        return false;
    }
    // After two empty pauses the count is 2 and this point opens a segment; after one it continues
    // the old segment. A pause that carries data leaves the count alone, and a kept point clears
    // it.
    if (empty_count > 1) pt.new_segment = true;
    empty_count = 0;
    return true;
}

bool d303_in(DecodeContext& c, Bytes d, Waypoint& pt) {
    position_time_in(d, pt);
    double alt = read_float(d.data() + 12);
    decode_altitude(c, alt, pt);
    // 0 is the receiver's "no heart rate".
    if (int hr = read_byte(d.data() + 16)) pt.set_heart_rate(static_cast<std::uint16_t>(hr));
    // The heart rate must be stored before this call, because the test for an empty pause reads
    // has_heart_rate.
    return keep_or_pause(d, pt, alt == no_value && !pt.has_heart_rate, c.counters.d303_empty);
}

bool d304_in(DecodeContext& c, Bytes d, Waypoint& pt) {
    position_time_in(d, pt);
    double alt = read_float(d.data() + 12);
    double dist = read_float(d.data() + 16);
    int cadence = read_byte(d.data() + 21);
    decode_altitude(c, alt, pt);
    if (std::optional<double> v = decode_measure(c, dist, distance_range)) pt.extra().distance = v;
    // 0 and 255 are the receiver's "no heart rate" and "no cadence".
    if (int hr = read_byte(d.data() + 20)) pt.set_heart_rate(static_cast<std::uint16_t>(hr));
    if (cadence != 255) pt.set_cadence(static_cast<std::uint16_t>(cadence));
    pt.sensor = read_byte(d.data() + 22) != 0;
    // The raw floats are compared with the mark, not the decoded fields: a NaN altitude is also
    // left out of the point, but it does not make the pause empty. The sensor byte plays no part.
    bool empty = alt == no_value && dist == no_value && !pt.has_heart_rate && cadence == 255;
    return keep_or_pause(d, pt, empty, c.counters.d304_empty);
}

// The mark sent for an absent value is the one usable_float turns back into none.
double measure_out(const std::optional<double>& v) { return v ? *v : no_value; }
// A byte of 1..254 for a heart rate or cadence; what a byte cannot hold
// goes out as the field's "none".
int rate_out(bool has, std::uint16_t v, int none) { return has && v >= 1 && v <= 254 ? v : none; }

// Starts a point record of `length` bytes with the head that position_time_in reads; the caller
// fills the rest from byte 12. Limiting the latitude to 90 degrees keeps it at or below 2^30, so
// an ordinary point is never mistaken for a pause.
VM_R point_buffer(EncodeContext& c, const Waypoint& pt, int length) {
    VM_R b = make_vm_r(length);
    std::uint8_t* p = b.bytes();
    write_s32(c.rep, field_semicircles(pt.lat, 90), p);
    write_s32(c.rep, field_semicircles(pt.lon, 180), p + 4);
    encode_time(c, pt, wire_no_time, p + 8);
    return b;
}

VM_R d300_out(EncodeContext& c, const Waypoint& pt) {
    VM_R b = point_buffer(c, pt, 13);
    write_byte(pt.new_segment ? 1 : 0, b.bytes() + 12);
    return b;
}

VM_R d301_out(EncodeContext& c, const Waypoint& pt) {
    VM_R b = point_buffer(c, pt, 21);
    write_float(altitude_out(pt), b.bytes() + 12);
    write_float(measure_out(pt.details().depth), b.bytes() + 16);
    write_byte(pt.new_segment ? 1 : 0, b.bytes() + 20);
    return b;
}

VM_R d302_out(EncodeContext& c, const Waypoint& pt) {
    VM_R b = point_buffer(c, pt, 25);
    write_float(altitude_out(pt), b.bytes() + 12);
    write_float(measure_out(pt.details().depth), b.bytes() + 16);
    write_float(measure_out(pt.details().temperature), b.bytes() + 20);
    write_byte(pt.new_segment ? 1 : 0, b.bytes() + 24);
    return b;
}

// D303 and D304 have no segment byte, so new_segment is not written by their encoders. A break has
// to be sent as separate records from encode_pause_point.
VM_R d303_out(EncodeContext& c, const Waypoint& pt) {
    VM_R b = point_buffer(c, pt, 17);
    write_float(altitude_out(pt), b.bytes() + 12);
    write_byte(rate_out(pt.has_heart_rate, pt.heart_rate, 0), b.bytes() + 16);
    return b;
}

VM_R d304_out(EncodeContext& c, const Waypoint& pt) {
    VM_R b = point_buffer(c, pt, 23);
    write_float(altitude_out(pt), b.bytes() + 12);
    write_float(measure_out(pt.details().distance), b.bytes() + 16);
    // 0 and 255: no heart rate, no cadence.
    write_byte(rate_out(pt.has_heart_rate, pt.heart_rate, 0), b.bytes() + 20);
    write_byte(rate_out(pt.has_cadence, pt.cadence, 255), b.bytes() + 21);
    write_byte(pt.sensor ? 1 : 0, b.bytes() + 22);
    return b;
}

void put_pause_head(std::uint8_t* p) {
    // These are two little-endian 0x7FFFFFFF values, the pair keep_or_pause looks for. The time is
    // not written, so the head relies on make_vm_r handing out zeroed bytes.
    std::memcpy(p, "\xFF\xFF\xFF\x7F\xFF\xFF\xFF\x7F", 8);  // time 0 follows
    write_float(no_value, p + 12);
}

VM_R d303_pause() {
    VM_R b = make_vm_r(17);
    put_pause_head(b.bytes());
    return b;
}

VM_R d304_pause() {
    VM_R b = make_vm_r(23);
    put_pause_head(b.bytes());
    write_float(no_value, b.bytes() + 16);
    // Cadence needs its 255 written, because d304_in takes 0 as a real cadence and would not count
    // the pause as empty. Heart rate at byte 20 stays 0, which already means none.
    write_byte(255, b.bytes() + 21);
    return b;
}

// type, length, decoder, encoder, pause point
const TrackPointCodec track_point_codecs[] = {
    {300, 13, d300_in, d300_out, nullptr},
    {301, 21, d301_in, d301_out, nullptr},
    {302, 25, d302_in, d302_out, nullptr},
    {303, 17, d303_in, d303_out, d303_pause},
    {304, 23, d304_in, d304_out, d304_pause},
};

// Returns a pointer into the static table, so nothing has to be freed. A type that is not listed
// gives nullptr, which the caller must check before passing the codec on.
template <class Codec, std::size_t N>
const Codec* find(const Codec (&table)[N], int type) {
    for (const Codec& c : table)
        if (c.type == type) return &c;
    return nullptr;
}

// Must not return: decode_header and decode_track_point go straight on to read the data they have
// just rejected.
[[noreturn]] void invalid_record(DecodeContext& ctx, int type) {
    ctx.rep.fatal(core::MSG_TEXT, core::format("invalid D%d record", type));
}

}  // namespace

const HeaderCodec* find_route_header_codec(int type) { return find(route_header_codecs, type); }
const HeaderCodec* find_track_header_codec(int type) { return find(track_header_codecs, type); }
const TrackPointCodec* find_track_point_codec(int type) { return find(track_point_codecs, type); }

core::Route decode_header(const HeaderCodec& codec, DecodeContext& ctx, Bytes data) {
    // The field decoders index into the data without checks of their own, so a null, short or
    // overlong record has to stop here.
    if (data.data() == nullptr || data.size() < codec.min_length || data.size() > codec.max_length)
        invalid_record(ctx, codec.type);
    core::Route r;
    codec.decode_fields(ctx, data, r);
    // Worked out after decoding, since it depends on the name the decoder has just stored.
    r.name_quoted = core::needs_quoting(r.name);
    return r;
}

VM_R encode_header(const HeaderCodec& codec, EncodeContext& ctx, const core::Route& header) {
    return codec.encode(ctx, header);
}

// The fixed 21 bytes are 2 of class, 18 of subclass and the closing NUL, with the identifier
// starting at byte 20. The cap of 50 characters makes the longest record 71 bytes.
VM_R encode_d210(EncodeContext&, std::string_view link_ident) {
    std::string ident = device_text(link_ident, 50);
    VM_R b = make_vm_r(static_cast<int>(21 + ident.size()));
    std::uint8_t* p = b.bytes();
    // Class 0 (user) at 0; subclass: 6 bytes 0x00, then 12 bytes 0xFF.
    std::memset(p + 8, 0xFF, 12);
    write_cstring(ident, p + 20);
    return b;
}

// An empty result means a pause point, not an error. Decoding D303 and D304 also updates the pause
// counters in ctx, so points must be passed once each and in the order received.
std::optional<core::Waypoint> decode_track_point(const TrackPointCodec& codec, DecodeContext& ctx,
                                                 Bytes data) {
    // Only a minimum is checked here, unlike for headers: a longer record is accepted and its
    // extra bytes are ignored.
    if (data.data() == nullptr || data.size() < codec.length) invalid_record(ctx, codec.type);
    std::optional<core::Waypoint> pt(std::in_place);
    if (!codec.decode_fields(ctx, data, *pt)) return std::nullopt;
    set_receiver_coords(ctx, *pt);
    // The shift comes after decoding, when the time is known to be present or absent; encode_time
    // subtracts its own context's shift on the way out.
    shift_time(ctx, *pt);
    return pt;
}

VM_R encode_track_point(const TrackPointCodec& codec, EncodeContext& ctx, const core::Waypoint& pt) {
    return codec.encode(ctx, pt);
}

// D300 to D302 mark a break in their own new_segment byte and have no pause encoder, so for them
// the result is an empty VM_R that the caller must be ready for.
VM_R encode_pause_point(const TrackPointCodec& codec) {
    return codec.encode_pause ? codec.encode_pause() : VM_R{};
}

}  // namespace download
