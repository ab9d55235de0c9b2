// SPDX-License-Identifier: MIT
#include "live/pvt.hpp"

#include <cmath>
#include <cstring>
#include <numbers>

namespace live {

namespace {

// Little-endian fields at fixed offsets; the callers check the length once.
std::uint32_t u32_at(std::span<const std::uint8_t> d, std::size_t at) {
    return d[at] | d[at + 1] << 8 | d[at + 2] << 16 | static_cast<std::uint32_t>(d[at + 3]) << 24;
}
std::uint16_t u16_at(std::span<const std::uint8_t> d, std::size_t at) {
    return static_cast<std::uint16_t>(d[at] | d[at + 1] << 8);
}
float f32_at(std::span<const std::uint8_t> d, std::size_t at) {
    std::uint32_t bits = u32_at(d, at);
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}
double f64_at(std::span<const std::uint8_t> d, std::size_t at) {
    std::uint64_t bits = u32_at(d, at) | static_cast<std::uint64_t>(u32_at(d, at + 4)) << 32;
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

// A value within what a receiver can mean, else absent: a number that is
// no number, or one that no fix on or near the earth can have (which would
// also overrun an NMEA sentence's 82 characters).
std::optional<double> within(double v, double limit) {
    if (!std::isfinite(v) || std::fabs(v) > limit) return std::nullopt;
    return v;
}

// Heights a receiver can report (its firmware stops well below 100 km), and
// the geoid's distance from the ellipsoid, which is nowhere much over 100 m:
// with both bounded every GGA sentence stays within 82 characters.
constexpr double height_limit = 1e5;    // metres
constexpr double geoid_limit = 1e3;     // metres
constexpr double speed_limit = 1e5;     // metres per second
constexpr double error_limit = 1e6;     // metres

// 1989-12-31 00:00:00 UTC, day 0 of Garmin's dates, and the end of 2199:
// the dates a receiver can mean.
constexpr std::int64_t garmin_epoch_unix = 631065600;
constexpr std::int64_t latest_unix = 7258118400;

}  // namespace

std::optional<Pvt> decode_pvt(std::span<const std::uint8_t> d) {
    if (d.size() < pvt_size) return std::nullopt;
    Pvt p;
    p.alt = f32_at(d, 0);
    p.epe = f32_at(d, 4);
    p.eph = f32_at(d, 8);
    p.epv = f32_at(d, 12);
    p.fix = static_cast<std::int16_t>(u16_at(d, 16));
    p.tow = f64_at(d, 18);
    p.lat = f64_at(d, 26);
    p.lon = f64_at(d, 34);
    p.east = f32_at(d, 42);
    p.north = f32_at(d, 46);
    p.up = f32_at(d, 50);
    p.msl_hght = f32_at(d, 54);
    p.leap_scnds = static_cast<std::int16_t>(u16_at(d, 58));
    p.wn_days = u32_at(d, 60);
    return p;
}

int SatelliteView::used() const {
    int n = 0;
    for (std::size_t i = 0; i < count; ++i) n += sats[i].used ? 1 : 0;
    return n;
}

std::optional<SatelliteView> decode_satellites(std::span<const std::uint8_t> d) {
    constexpr std::size_t channel = 7;
    if (d.size() < satellite_channels * channel) return std::nullopt;
    SatelliteView v;
    for (std::size_t i = 0; i < satellite_channels; ++i) {
        std::span<const std::uint8_t> c = d.subspan(i * channel, channel);
        if (c[0] == 255) continue;
        Satellite& s = v.sats[v.count++];
        s.svid = c[0];
        auto snr = static_cast<std::int16_t>(u16_at(c, 1));
        // Hundredths of a dB; a negative level is a satellite not tracked.
        s.tracked = snr >= 0;
        s.snr_db = snr / 100.0;
        s.elevation = c[3];
        s.azimuth = u16_at(c, 4);
        s.used = (c[6] & 0x04) != 0;
    }
    return v;
}

std::optional<std::int64_t> pvt_time_ms(const Pvt& p) {
    // A week runs 604800 s; a leap second may stretch it by one.
    if (!std::isfinite(p.tow) || p.tow < 0 || p.tow >= 604801) return std::nullopt;
    double whole = std::floor(p.tow);
    std::int64_t t = garmin_epoch_unix + std::int64_t{p.wn_days} * 86400 + static_cast<std::int64_t>(whole) - p.leap_scnds;
    if (t < garmin_epoch_unix || t >= latest_unix) return std::nullopt;
    return t * 1000 + static_cast<std::int64_t>(std::llround((p.tow - whole) * 1000));
}

Fix fix_of(const Pvt& p, std::int64_t shift_s) {
    Fix f;
    switch (p.fix) {
    case 2: f.mode = FixMode::two_d; break;
    case 3: f.mode = FixMode::three_d; break;
    case 4:
        f.mode = FixMode::two_d;
        f.differential = true;
        break;
    case 5:
        f.mode = FixMode::three_d;
        f.differential = true;
        break;
    default: f.mode = FixMode::none; break;  // 0 failed integrity check, 1 no fix
    }

    if (auto t = pvt_time_ms(p)) {
        std::int64_t moved = *t + shift_s * 1000;
        if (moved >= garmin_epoch_unix * 1000 && moved < latest_unix * 1000) f.time_ms = moved;
    }

    constexpr double deg = 180.0 / std::numbers::pi;
    if (f.mode != FixMode::none && std::isfinite(p.lat) && std::isfinite(p.lon) && std::fabs(p.lat * deg) <= 90 &&
        std::fabs(p.lon * deg) <= 360) {
        f.lat = p.lat * deg;
        double lon = p.lon * deg;
        if (lon >= 180) lon -= 360;  // 180 E is 180 W, which GPX takes
        if (lon < -180) lon += 360;
        f.lon = lon;
    }
    if (!f.has_fix()) {
        f.mode = FixMode::none;
        f.lat.reset();
        f.lon.reset();
        return f;
    }
    f.eph = within(p.eph, error_limit);
    f.epv = within(p.epv, error_limit);
    f.sep = within(p.epe, error_limit);
    std::optional<double> msl = within(p.msl_hght, geoid_limit);
    if (f.mode == FixMode::three_d) {
        f.alt_hae = within(p.alt, height_limit);
        // msl_hght is the ellipsoid above the geoid: the geoid lies
        // -msl_hght above the ellipsoid, and a height above sea level is
        // the ellipsoid height plus msl_hght.
        if (f.alt_hae && msl) f.alt_msl = *f.alt_hae + *msl;
    }
    // 0 - x, not -x: no "-0.000" in the outputs.
    if (msl) f.geoid_sep = 0.0 - *msl;
    auto east = within(p.east, speed_limit), north = within(p.north, speed_limit), up = within(p.up, speed_limit);
    if (east && north) {
        f.vel_e = east;
        f.vel_n = north;
        f.speed = std::hypot(*east, *north);
        double track = std::atan2(*east, *north) * deg;
        // + 0.0 turns atan2's -0 into 0; a tiny negative angle must not
        // come out as 360.
        track = track < 0 ? track + 360 : track + 0.0;
        f.track = track >= 360 ? 0.0 : track;
    }
    if (up) f.vel_d = 0.0 - *up;
    return f;
}

}  // namespace live
