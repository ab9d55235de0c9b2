// SPDX-License-Identifier: MIT
// The receiver's live records: the D800 position, velocity and time record
// of A800 and the satellite record some units send beside it (packet 114),
// decoded into a fix that the writers share.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

namespace live {

// D800 as Garmin lays it out: 64 bytes, little-endian.
struct Pvt {
    float alt = 0;       // metres above the WGS 84 ellipsoid
    float epe = 0;       // estimated position error, metres, 2 sigma
    float eph = 0;       // horizontal
    float epv = 0;       // vertical
    std::int16_t fix = 0;
    double tow = 0;      // seconds since the start of the week
    double lat = 0;      // radians
    double lon = 0;
    float east = 0;      // metres per second
    float north = 0;
    float up = 0;
    float msl_hght = 0;  // height of the ellipsoid above mean sea level, metres
    std::int16_t leap_scnds = 0;
    std::uint32_t wn_days = 0;  // days from 1989-12-31 to the start of the week
};
inline constexpr std::size_t pvt_size = 64;

// The record, or nothing when the packet is too short to hold one.
std::optional<Pvt> decode_pvt(std::span<const std::uint8_t> data);

// Packet 114: twelve channels of seven bytes each.
inline constexpr std::uint16_t satellite_packet_id = 114;
inline constexpr std::size_t satellite_channels = 12;

struct Satellite {
    int svid = 0;         // 1..32 GPS, above 32 SBAS
    double snr_db = 0;    // signal to noise, dB
    bool tracked = false; // the receiver sent a signal level
    int elevation = 0;    // degrees
    int azimuth = 0;      // degrees
    bool used = false;    // in the fix
};

struct SatelliteView {
    std::array<Satellite, satellite_channels> sats{};
    std::size_t count = 0;  // the channels that hold a satellite, in order
    int used() const;
};

// The channels that hold a satellite (svid 255 is an empty one), or
// nothing when the packet is too short for twelve channels.
std::optional<SatelliteView> decode_satellites(std::span<const std::uint8_t> data);

// What the writers need of one record, in their units. Fields the record
// cannot give (a value that is not a number, a position off the globe) are
// absent.
enum class FixMode { none = 1, two_d = 2, three_d = 3 };

struct Fix {
    FixMode mode = FixMode::none;
    bool differential = false;
    // UTC, milliseconds since 1970.
    std::optional<std::int64_t> time_ms;
    // Degrees, WGS 84; present only with a fix.
    std::optional<double> lat, lon;
    std::optional<double> alt_hae, alt_msl, geoid_sep;  // metres; alt only in 3D
    std::optional<double> eph, epv, sep;                // metres, 2 sigma
    std::optional<double> vel_n, vel_e, vel_d;          // metres per second
    std::optional<double> speed, track;                 // m/s, degrees true
    bool has_fix() const { return mode != FixMode::none && lat && lon; }
};

// The record's date as the unit gives it, UTC milliseconds since 1970:
// 1989-12-31 + days + time of week - leap seconds; nothing for a time of
// week that is no number or beyond a week, or a date before 1990 or after
// 2199.
std::optional<std::int64_t> pvt_time_ms(const Pvt& p);

// The fix of a record whose date is moved by `shift_s` seconds (the
// week-number rollover of a unit that counts weeks in ten bits).
Fix fix_of(const Pvt& p, std::int64_t shift_s);

}  // namespace live
