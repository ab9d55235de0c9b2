// SPDX-License-Identifier: MIT
// What the waypoint, route and track record codecs share: their state and
// the conversions of positions, times, missing values and fixed text.
#pragma once

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/messages.hpp"
#include "core/semicircles.hpp"
#include "core/store.hpp"
#include "download/field_codec.hpp"

namespace download {

// Numbers the download gives to records; the download grammar clears them
// at the start of each route transfer, track list and track header.
struct DownloadCounters {
    int route = 0;       // next D202 route number
    int track = 0;       // next D310/D312 track number
    int d303_empty = 0;  // empty pause points since the last kept D303 point
    int d304_empty = 0;  // the same for D304
    long unusable_floats = 0;  // in this transfer: NaN, infinite or out of range
};

struct DecodeContext {
    core::Reporter& rep;
    core::StoreFlags& flags;  // write_symbols, write_display
    DownloadCounters& counters;
    core::NamePool& names;  // of the store the records go into
    core::Name wgs84 = names.intern("WGS84");
    std::int64_t time_shift = 0;  // added to every time read (week-number rollover)
};

// Encoder state of the whole run: never reset.
struct UploadCounters {
    int unnamed_routes = 0;  // ROUTE%03d of the D202 encoder
};

struct EncodeContext {
    core::Reporter& rep;
    UploadCounters& counters;
    std::int64_t time_shift = 0;  // taken from every time sent (week-number rollover)
};

// Garmin times count seconds from 1989-12-31 00:00:00 UTC.
inline constexpr std::int64_t garmin_epoch = 631065600;
// D110 and the track points send all bits set for an unknown time.
inline constexpr std::int64_t wire_no_time = 0xFFFFFFFFLL;

// Marks an altitude, depth, temperature or distance without a value.
inline constexpr float no_value = 1.0e25f;

// Wire time to the record's time, which 0 and all bits set leave absent.
// Computed in UTC whatever the local zone is: a local-time conversion would
// shift every time by the zone's offset.
inline void decode_time(std::int64_t wire, core::Waypoint& w) {
    if (wire == 0 || wire == wire_no_time) return;
    w.set_time(wire + garmin_epoch);
}

// Writes the record's time (absent: sent as `none`) as an unsigned 32-bit field.
inline void encode_time(EncodeContext& c, const core::Waypoint& w, std::int64_t none, std::uint8_t* p) {
    write_u32(c.rep, w.has_time ? w.time - c.time_shift - garmin_epoch : none, p);
}

using core::semicircles_to_degrees;

// Degrees to the semicircles of a record field after limiting to +-limit,
// all 32 bits for every record type, so that a unit gets back the position
// it sent. +180 gives 2^31, which goes out as -2^31, the same meridian as
// -180.
inline std::int64_t field_semicircles(double deg, double limit) {
    std::int64_t s = core::degrees_to_semicircles(deg, limit);
    return s == 0x80000000LL ? -0x80000000LL : s;
}

// How far from zero each kind of float from the receiver can be and still
// be a value: beyond, it is junk (an unset field, bytes of another
// record). Generous, so that no real value is lost.
inline constexpr double altitude_range = 1e5;     // metres, above and below sea level
inline constexpr double depth_range = 1e5;        // metres
inline constexpr double temperature_range = 1e4;  // degrees Celsius
inline constexpr double distance_range = 1e9;     // metres along a track
inline constexpr double proximity_range = 1e8;    // metres

// A float from the receiver as a value. The mark of no value gives none; so
// does a NaN, an infinity or a value beyond `range`, which is counted in
// the transfer's unusable_floats: no file can hold it, and written it
// would be "nan" that no reader takes back.
inline std::optional<double> usable_float(DecodeContext& c, double raw, double range) {
    if (raw == no_value) return std::nullopt;
    if (!std::isfinite(raw) || std::fabs(raw) > range) {
        ++c.counters.unusable_floats;
        return std::nullopt;
    }
    return raw;
}

// Altitude and depth: none for no value or junk, others the float as sent.
inline std::optional<double> decode_metres(DecodeContext& c, double raw, double range = altitude_range) {
    return usable_float(c, raw, range);
}
// Temperature and distance: the same.
inline std::optional<double> decode_measure(DecodeContext& c, double raw, double range) {
    return usable_float(c, raw, range);
}
inline void decode_altitude(DecodeContext& c, double raw, core::Waypoint& w) {
    if (std::optional<double> v = decode_metres(c, raw)) w.set_alt(*v);
}
// The altitude field of the wire: the record's, or the mark of no value.
inline double altitude_out(const core::Waypoint& w) { return w.has_alt ? w.alt : no_value; }

// Receivers send ISO-8859-1 texts; the store holds UTF-8.
std::string receiver_text(std::string_view bytes);

// Fixed-width text as it stands: up to `width` bytes, ended by a NUL, in
// UTF-8.
std::string fixed_text(const std::uint8_t* p, std::size_t width);
// The same without trailing spaces (identifiers and comments, which the
// receiver pads with spaces; a space inside is part of the text).
std::string fixed_text_trimmed(const std::uint8_t* p, std::size_t width);
// The first `width` characters of the text, padded with spaces, no NUL.
void put_fixed_text(std::string_view text, std::uint8_t* p, std::size_t width);

// A terminated string at `offset`, bounded by the bytes left; a missing or
// unterminated string is empty. `offset` moves past the string (to the end
// of the data when it was unterminated).
std::string next_cstring(core::Reporter& rep, Bytes data, std::size_t& offset);

// One code point from UTF-8 at `i`, which moves past it. A byte that does
// not start a well-formed sequence is taken as the ISO 8859-1 character of
// that value, so that Latin-1 text from an old file still goes out right.
char32_t next_code_point(std::string_view s, std::size_t& i);
// A store text as the receiver's ISO 8859-1 bytes, at most `max` of them;
// a character beyond U+00FF (which the upload's fitting has replaced
// before) goes out as '?'.
std::string device_text(std::string_view text, std::size_t max = 255);

// Every point made from receiver data is WGS 84 latitude/longitude.
void set_receiver_coords(DecodeContext& ctx, core::Waypoint& wp);

// A time read from a unit that dates it 1024 weeks early, put right.
inline void shift_time(const DecodeContext& ctx, core::Waypoint& wp) {
    if (wp.has_time) wp.time += ctx.time_shift;
}

}  // namespace download
