// SPDX-License-Identifier: MIT
// The live records: D800 and satellite packets decoded into fixes, and the
// fixes as NMEA sentences, gpsd JSON and a GPX
// track, each read back by a reader of its own.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include "live/gpx_track.hpp"
#include "live/json.hpp"
#include "live/nmea.hpp"
#include "live/pvt.hpp"
#include "nmea_reader.hpp"
#include "process.hpp"

namespace {

// Builds Garmin position and satellite packets by hand, decodes them, and checks what the live
// outputs make of them. D800 turns itself into bytes, fix_from passes those through decode_pvt and
// fix_of, and the resulting live::Fix feeds nmea_sentences, json_tpv or GpxTrack. The output is
// then parsed or validated by separate code, so a mistake in a writer is not hidden by the same
// mistake in its counterpart. The default D800 is a valid 3D fix; tests change a few of its fields
// and compare with numbers worked out from the rest.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double rad = std::numbers::pi / 180;
// 2026-12-22 14:30:05 UTC, and its GPS week and time of week (18 leap seconds).
constexpr std::int64_t t0 = 1797949805;
// Days count from 1989-12-31, which is 631065600 in Unix seconds: 631065600 + 13503 * 86400 +
// 225023 - 18 = 1797949805. These constants have to change together.
constexpr std::uint32_t t0_days = 13503;
constexpr double t0_tow = 225023;
constexpr std::int64_t rollover = std::int64_t{1024} * 7 * 86400;

// A D800 record, laid out byte by byte as Garmin documents it.
struct D800 {
    // alt is the height above the ellipsoid and msl_hght that of the ellipsoid above sea level, so
    // the defaults give 548 - 48 = 500 m above sea level. Expected texts further down rest on
    // this.
    double alt = 548, epe = 6.5, eph = 4.5, epv = 5;
    int fix = 3;
    double tow = t0_tow, lat = 47.5 * rad, lon = 8.25 * rad;
    double east = 0, north = 0, up = 0, msl_hght = -48;
    int leap = 18;
    std::uint32_t days = t0_days;

    // Order and widths are the packet format: 16 bytes of floats, 2 of fix type, 24 of doubles, 16
    // of floats, 2 of leap seconds and 4 of days, 64 in total. Copying the struct itself would
    // bring in padding and wider member types.
    std::vector<std::uint8_t> bytes() const {
        std::vector<std::uint8_t> v;
        auto le = [&v](std::uint64_t bits, int n) {
            for (int i = 0; i < n; ++i) v.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
        };
        auto f32 = [&](double x) {
            float f = static_cast<float>(x);
            std::uint32_t b;
            std::memcpy(&b, &f, 4);
            le(b, 4);
        };
        auto f64 = [&](double x) {
            std::uint64_t b;
            std::memcpy(&b, &x, 8);
            le(b, 8);
        };
        f32(alt), f32(epe), f32(eph), f32(epv);
        // The 16-bit cast keeps a negative code in two's complement: -1 goes out as FF FF.
        le(static_cast<std::uint16_t>(fix), 2);
        f64(tow), f64(lat), f64(lon);
        f32(east), f32(north), f32(up), f32(msl_hght);
        le(static_cast<std::uint16_t>(leap), 2);
        le(days, 4);
        return v;
    }
};

// EXPECT rather than ASSERT, because a gtest ASSERT returns no value and needs a void function. A
// refused record is reported and the caller goes on with an empty Fix. The shift is in seconds.
live::Fix fix_from(const D800& d, std::int64_t shift = 0) {
    auto pvt = live::decode_pvt(d.bytes());
    EXPECT_TRUE(pvt);
    return pvt ? live::fix_of(*pvt, shift) : live::Fix{};
}

TEST(LivePvt, TimeIsEpochPlusDaysPlusTimeOfWeekLessLeapSeconds) {
    D800 d;
    d.tow = t0_tow + 0.25;
    EXPECT_EQ(fix_from(d).time_ms, t0 * 1000 + 250);
    // The rollover shift moves the unit's date.
    d.days -= 1024 * 7;
    // 7168 days less put the date 619315200 s early; passing the same span as the shift brings
    // back the original moment.
    EXPECT_EQ(fix_from(d).time_ms, (t0 - rollover) * 1000 + 250);
    EXPECT_EQ(fix_from(d, rollover).time_ms, t0 * 1000 + 250);
    // A time of week beyond a week, or no number, is no time.
    for (double tow : {604801.0, -1.0, nan}) {
        d.tow = tow;
        EXPECT_FALSE(fix_from(d).time_ms) << tow;
        EXPECT_FALSE(live::pvt_time_ms(*live::decode_pvt(d.bytes()))) << tow;
    }
}

// Runs the fix codes 0 to 5 and one code on either side. Codes 4 and 5 are the differential forms
// of 2 and 3; the unknown 6 and -1 must count as no fix.
TEST(LivePvt, FixTypesHeightsAndVelocity) {
    struct {
        int fix;
        live::FixMode mode;
        bool differential;
    } types[] = {
        {0, live::FixMode::none, false},   {1, live::FixMode::none, false},    {2, live::FixMode::two_d, false},
        {3, live::FixMode::three_d, false}, {4, live::FixMode::two_d, true},   {5, live::FixMode::three_d, true},
        {6, live::FixMode::none, false},   {-1, live::FixMode::none, false},
    };
    for (const auto& t : types) {
        D800 d;
        d.fix = t.fix;
        live::Fix f = fix_from(d);
        EXPECT_EQ(f.mode, t.mode) << t.fix;
        // The flag is compared together with has_fix, so what it holds without a position is left
        // open.
        EXPECT_EQ(f.differential && f.has_fix(), t.differential) << t.fix;
        EXPECT_EQ(f.lat.has_value(), t.mode != live::FixMode::none) << t.fix;
        // Heights belong to a 3D fix only.
        EXPECT_EQ(f.alt_msl.has_value(), t.mode == live::FixMode::three_d) << t.fix;
        EXPECT_TRUE(f.time_ms) << t.fix;  // a unit without a fix still knows the time
    }

    // East -3 and north -4 give a speed of 5 and a course to the southwest, 180 + 36.87 = 216.87
    // degrees. vel_d counts downwards, so up 1.5 becomes -1.5.
    D800 d;
    d.east = -3;
    d.north = -4;
    d.up = 1.5;
    live::Fix f = fix_from(d);
    EXPECT_NEAR(*f.alt_hae, 548, 1e-9);
    EXPECT_NEAR(*f.alt_msl, 500, 1e-9);  // altitude + msl_hght
    EXPECT_NEAR(*f.geoid_sep, 48, 1e-9);  // -msl_hght
    EXPECT_NEAR(*f.speed, 5, 1e-6);
    EXPECT_NEAR(*f.track, 180 + std::atan2(3.0, 4.0) / rad, 1e-6);
    EXPECT_NEAR(*f.vel_d, -1.5, 1e-6);
    EXPECT_NEAR(*f.lat, 47.5, 1e-12);
}

// A bad number takes away just the values that depend on it: a NaN altitude removes both heights,
// a NaN east both speed and track, and the position stays.
TEST(LivePvt, WhatTheRecordCannotGiveIsAbsent) {
    D800 d;
    d.alt = nan;
    d.east = nan;
    live::Fix f = fix_from(d);
    EXPECT_TRUE(f.has_fix());
    EXPECT_FALSE(f.alt_hae);
    EXPECT_FALSE(f.alt_msl);
    EXPECT_FALSE(f.speed);
    EXPECT_FALSE(f.track);
    // Values no fix near the earth has are no values either.
    d.alt = 3e38;
    d.east = 0;
    d.north = -2e5;
    d.msl_hght = 1e7;
    // These are finite floats (3e38 is below the largest, about 3.4e38), so a check for NaN and
    // infinity alone would let them through.
    f = fix_from(d);
    EXPECT_FALSE(f.alt_hae);
    EXPECT_FALSE(f.geoid_sep);
    EXPECT_FALSE(f.speed);
    // atan2(-0.0, 0) is -0.0, which compares equal to 0.0; that is why the sign bit is checked
    // separately.
    d.east = -0.0;
    d.north = 0;
    EXPECT_EQ(*fix_from(d).track, 0.0);
    EXPECT_FALSE(std::signbit(*fix_from(d).track));  // no "-0.0" course

    // Unlike a bad height, a bad latitude costs the whole fix: the mode drops to none although the
    // record says 3D.
    for (double lat : {nan, 91 * rad}) {
        D800 bad;
        bad.lat = lat;
        EXPECT_FALSE(fix_from(bad).has_fix()) << lat;
        EXPECT_EQ(fix_from(bad).mode, live::FixMode::none) << lat;
    }
    // Longitudes come back to -180..180, 180 itself as -180 (GPX takes no 180).
    struct {
        double lon, expected;
    } lons[] = {{180, -180}, {190, -170}, {-180, -180}, {359, -1}};
    for (const auto& l : lons) {
        D800 e;
        e.lon = l.lon * rad;
        EXPECT_NEAR(*fix_from(e).lon, l.expected, 1e-9) << l.lon;
    }

    std::vector<std::uint8_t> b = D800{}.bytes();
    b.pop_back();
    EXPECT_FALSE(live::decode_pvt(b));
}

// Lays out twelve channels of seven bytes, 84 in total: number, two bytes of signal level,
// elevation, two of azimuth, status. Channels not given are filled with number 255, the mark of an
// empty one. A negative level goes out in two's complement, -1 as FF FF. A given channel needs all
// five numbers, since they are indexed unchecked.
std::vector<std::uint8_t> sat_packet(const std::vector<std::vector<int>>& channels) {
    std::vector<std::uint8_t> v;
    for (std::size_t i = 0; i < 12; ++i) {
        std::vector<int> c = i < channels.size() ? channels[i] : std::vector<int>{255, 0, 0, 0, 0};
        v.push_back(static_cast<std::uint8_t>(c[0]));
        v.push_back(static_cast<std::uint8_t>(c[1] & 0xFF));
        v.push_back(static_cast<std::uint8_t>((c[1] >> 8) & 0xFF));
        v.push_back(static_cast<std::uint8_t>(c[2]));
        v.push_back(static_cast<std::uint8_t>(c[3] & 0xFF));
        v.push_back(static_cast<std::uint8_t>(c[3] >> 8));
        v.push_back(static_cast<std::uint8_t>(c[4]));
    }
    return v;
}

TEST(LiveSatellites, ChannelsDecoded) {
    // svid, snr (0.01 dB), elevation, azimuth, status (bit 2: used)
    auto v = live::decode_satellites(
        sat_packet({{7, 4250, 65, 300, 0x04}, {255, 0, 0, 0, 0}, {135, -1, 30, 200, 0x04}, {9, 3000, 10, 20, 0x03}}));
    ASSERT_TRUE(v);
    ASSERT_EQ(v->count, 3u);  // the empty channel is no satellite
    EXPECT_EQ(v->sats[0].svid, 7);
    EXPECT_DOUBLE_EQ(v->sats[0].snr_db, 42.5);
    EXPECT_EQ(v->sats[0].azimuth, 300);
    EXPECT_TRUE(v->sats[0].tracked);
    // Index 1 is satellite 135, moved up because the empty channel before it was dropped. Its
    // level of -1 means not tracked.
    EXPECT_FALSE(v->sats[1].tracked);
    EXPECT_FALSE(v->sats[2].used);  // status 3 has no bit 2
    // Satellites 7 and 135 have bit 2 set. Use is read from the status alone, so the untracked 135
    // counts too.
    EXPECT_EQ(v->used(), 2);
    EXPECT_FALSE(live::decode_satellites(std::vector<std::uint8_t>(83, 0)));
}

// ---- NMEA ----

struct ReadBack {
    std::vector<testsupport::Sentence> sentences;
    // Gives the first sentence of the type, or null. The pointer leads into this object's vector
    // and is good while the object lives and the vector is unchanged.
    const testsupport::Sentence* find(const std::string& type) const {
        for (const auto& s : sentences)
            if (s.type == type) return &s;
        return nullptr;
    }
};

// The sentences of a fix as a reader takes them: CR LF lines, checksums
// and field counts right, or the test fails.
ReadBack read_back(const std::string& text) {
    ReadBack r;
    auto lines = testsupport::crlf_lines(text);
    EXPECT_TRUE(lines) << text;
    if (!lines) return r;
    for (const auto& line : *lines) {
        EXPECT_LE(line.size() + 2, 82u) << line;  // the longest sentence NMEA allows
        auto s = testsupport::read_sentence(line);
        EXPECT_TRUE(s) << line;
        if (!s) continue;
        EXPECT_TRUE(testsupport::nmea_field_count_ok(*s)) << line;
        r.sentences.push_back(*s);
    }
    return r;
}

// The cases cover both signs on both axes, values small enough to lose their sign or close enough
// to round up to a full degree, and fix code 1, whose record holds a position that must not come
// out.
TEST(LiveNmea, PositionsRoundTripAndFixStatus) {
    struct {
        double lat, lon;
        int fix;
    } cases[] = {
        {47.5, 8.25, 3},
        {-33.8567844, 151.2152967, 2},
        {51.4778, -0.0014, 5},
        {-0.000001, -179.9999999, 3},
        {47.99999999999, 8.9999999999, 3},  // rounds up into the next degree
        {89.9999999, 179.9999996, 4},
        {47.5, 8.25, 1},
    };
    for (const auto& c : cases) {
        D800 d;
        d.lat = c.lat * rad;
        d.lon = c.lon * rad;
        d.fix = c.fix;
        d.east = 10;
        live::Fix f = fix_from(d);
        ReadBack r = read_back(live::nmea_sentences(f, nullptr));
        ASSERT_EQ(r.sentences.size(), 4u);
        EXPECT_EQ(r.sentences[0].type, "GPRMC");
        EXPECT_EQ(r.sentences[1].type, "GPGGA");
        EXPECT_EQ(r.sentences[2].type, "GPGSA");
        EXPECT_EQ(r.sentences[3].type, "GPVTG");
        const auto& rmc = r.sentences[0].fields;
        const auto& gga = r.sentences[1].fields;
        EXPECT_EQ(rmc[0], "143005.00");
        EXPECT_EQ(rmc[8], "221226");
        bool fixed = c.fix >= 2;
        EXPECT_EQ(rmc[1], fixed ? "A" : "V") << c.lat;
        EXPECT_EQ(gga[5], !fixed ? "0" : c.fix >= 4 ? "2" : "1") << c.lat;
        // With no satellite packet to count from, the number in use follows from the kind of fix:
        // 04 for 3D and 03 for 2D.
        EXPECT_EQ(gga[6], !fixed ? "00" : c.fix == 3 || c.fix == 5 ? "04" : "03") << c.lat;
        EXPECT_EQ(r.sentences[2].fields[1], !fixed ? "1" : c.fix == 2 || c.fix == 4 ? "2" : "3");
        if (!fixed) {
            EXPECT_EQ(rmc[2], "");
            EXPECT_EQ(gga[1], "");
            continue;
        }
        double expected_lon = c.lon >= 180 ? c.lon - 360 : c.lon;
        for (const auto* fields : {&rmc, &gga}) {
            // RMC has its latitude at field 2, after time and status; GGA has it at 1, right after
            // the time. The hemisphere, the longitude and its hemisphere follow, with two degree
            // digits for latitude and three for longitude.
            std::size_t at = fields == &rmc ? 2 : 1;
            auto lat = testsupport::nmea_degrees((*fields)[at], (*fields)[at + 1], 2);
            auto lon = testsupport::nmea_degrees((*fields)[at + 2], (*fields)[at + 3], 3);
            ASSERT_TRUE(lat && lon) << (*fields)[at] << " " << (*fields)[at + 2];
            EXPECT_NEAR(*lat, c.lat, 1e-6) << c.lat;
            EXPECT_NEAR(*lon, expected_lon, 1e-6) << c.lon;
        }
        // 10 m/s is 36000 m in an hour, and 36000 / 1852 = 19.44 knots.
        EXPECT_NEAR(std::atof(rmc[6].c_str()), 10 * 3600 / 1852.0, 0.005);  // knots
        EXPECT_EQ(rmc[7], "90.0");
        EXPECT_EQ(rmc[11], c.fix >= 4 ? "D" : "A");
        if (c.fix == 3 || c.fix == 5) {
            EXPECT_EQ(gga[8], "500.00");
            EXPECT_EQ(gga[10], "48.00");
        }
        EXPECT_NEAR(std::atof(r.sentences[3].fields[6].c_str()), 36.0, 0.005);  // km/h
    }
}

TEST(LiveNmea, SatellitesInViewAndInUse) {
    std::vector<std::vector<int>> channels;
    for (int i = 0; i < 12; ++i) channels.push_back({i + 1, i == 3 ? -100 : 3000 + i * 100, 10 + i, 30 * i, i < 7 ? 4 : 0});
    channels[11] = {135, 4000, 40, 200, 4};  // SBAS PRN 135, NMEA's 48
    struct {
        std::size_t in_view;
        std::size_t messages;
    } cases[] = {{0, 1}, {1, 1}, {4, 1}, {5, 2}, {12, 3}};
    live::Fix f = fix_from(D800{});
    for (const auto& c : cases) {
        // Taken from the end, so the SBAS satellite is in every set but the empty one. The full
        // set has 7 + 1 = 8 satellites in use; the sets of 1, 4 and 5 have one.
        std::vector<std::vector<int>> some(channels.end() - static_cast<long>(c.in_view), channels.end());
        auto sats = live::decode_satellites(sat_packet(some));
        ASSERT_TRUE(sats);
        ReadBack r = read_back(live::nmea_sentences(f, &*sats));
        std::vector<const testsupport::Sentence*> gsv;
        for (const auto& s : r.sentences)
            if (s.type == "GPGSV") gsv.push_back(&s);
        // A GSV message holds four satellites, so 5 need two messages and 12 need three; with none
        // in view there is still one message, saying 0.
        ASSERT_EQ(gsv.size(), c.messages) << c.in_view;
        std::vector<std::string> prns, snrs;
        for (std::size_t m = 0; m < gsv.size(); ++m) {
            EXPECT_EQ(gsv[m]->fields[0], std::to_string(c.messages));
            EXPECT_EQ(gsv[m]->fields[1], std::to_string(m + 1));
            EXPECT_EQ(std::atoi(gsv[m]->fields[2].c_str()), static_cast<int>(c.in_view));
            // Groups of four fields follow the three leading ones, PRN first and level last. A
            // shorter last message simply ends the loop earlier.
            for (std::size_t i = 3; i + 3 < gsv[m]->fields.size() + 0; i += 4) {
                prns.push_back(gsv[m]->fields[i]);
                snrs.push_back(gsv[m]->fields[i + 3]);
            }
        }
        ASSERT_EQ(prns.size(), c.in_view);
        int used = 0;
        for (const auto& ch : some) used += (ch[4] & 4) ? 1 : 0;
        EXPECT_EQ(std::atoi(r.find("GPGGA")->fields[6].c_str()), used) << c.in_view;
        const auto& gsa = r.find("GPGSA")->fields;
        int listed = 0;
        // Fields 2 to 13 are the twelve satellite slots of GSA; an unfilled slot is an empty
        // field.
        for (std::size_t i = 2; i < 14; ++i) listed += gsa[i].empty() ? 0 : 1;
        EXPECT_EQ(listed, used);
        if (c.in_view == 12) {
            EXPECT_EQ(prns.back(), "48");
            EXPECT_EQ(snrs[3], "");  // not tracked: no level
            EXPECT_EQ(snrs[0], "30");
        }
    }
}

// ---- JSON ----

TEST(LiveJson, TpvFieldsAsGpsdNamesThem) {
    D800 d;
    d.east = 3;
    d.north = 4;
    d.up = -1;
    d.fix = 5;
    d.tow = t0_tow + 0.5;
    // The third argument is JSON text that lands inside the object, so it brings its own leading
    // comma.
    std::string line = live::json_tpv(fix_from(d), "/dev/ttyUSB0", ",\"grid\":\"UTM\"");
    ASSERT_EQ(line.back(), '\n');
    // One object to a line: a newline inside it would split the object for a reader that goes line
    // by line.
    EXPECT_EQ(line.find('\n'), line.size() - 1);
    auto j = nlohmann::json::parse(line);
    EXPECT_EQ(j["class"], "TPV");
    EXPECT_EQ(j["device"], "/dev/ttyUSB0");
    EXPECT_EQ(j["mode"], 3);
    EXPECT_EQ(j["status"], 2);
    EXPECT_EQ(j["time"], "2026-12-22T14:30:05.500Z");
    EXPECT_NEAR(j["lat"].get<double>(), 47.5, 1e-9);
    EXPECT_NEAR(j["lon"].get<double>(), 8.25, 1e-9);
    EXPECT_NEAR(j["altHAE"].get<double>(), 548, 1e-3);
    EXPECT_NEAR(j["altMSL"].get<double>(), 500, 1e-3);
    EXPECT_NEAR(j["geoidSep"].get<double>(), 48, 1e-3);
    EXPECT_NEAR(j["eph"].get<double>(), 4.5, 1e-3);
    EXPECT_NEAR(j["epv"].get<double>(), 5, 1e-3);
    EXPECT_NEAR(j["sep"].get<double>(), 6.5, 1e-3);
    EXPECT_NEAR(j["velN"].get<double>(), 4, 1e-3);
    EXPECT_NEAR(j["velE"].get<double>(), 3, 1e-3);
    EXPECT_NEAR(j["velD"].get<double>(), 1, 1e-3);
    EXPECT_NEAR(j["speed"].get<double>(), 5, 1e-3);
    EXPECT_NEAR(j["track"].get<double>(), std::atan2(3.0, 4.0) / rad, 1e-3);
    EXPECT_EQ(j["grid"], "UTM");

    // No fix: the mode and the time, nothing that would pass for a position.
    d.fix = 1;
    // The quote and the backslash in the device name must be escaped, or the parse throws.
    auto none = nlohmann::json::parse(live::json_tpv(fix_from(d), "a\"b\\"));
    EXPECT_EQ(none["mode"], 1);
    EXPECT_EQ(none["device"], "a\"b\\");
    for (const char* absent : {"lat", "lon", "altHAE", "altMSL", "speed", "status"})
        EXPECT_FALSE(none.contains(absent)) << absent;
}

// ---- GPX ----

TEST(LiveGpx, TrackIsValidAtEveryStepAndSplitsAtGaps) {
    testsupport::TempDir dir;
    live::GpxTrack track;
    // Returns the validator's messages, or an empty string when the document passes, so a failing
    // comparison prints the reason.
    auto valid = [&](const std::string& doc) {
        dir.write("t.gpx", doc);
        auto r = testsupport::run_process("xmllint", {"--noout", "--schema",
                                                      testsupport::source_dir() + "/tests/data/schemas/gpx-1.1.xsd",
                                                      dir.file("t.gpx")});
        return r.status == 0 ? std::string() : r.err;
    };
    EXPECT_EQ(valid(track.document()), "");  // before any fix
    D800 d;
    d.lon = 180 * rad;
    track.add(fix_from(d), nullptr);
    d.fix = 1;
    track.add(fix_from(d), nullptr);  // no position: no point
    EXPECT_TRUE(track.last_piece().empty());
    // The next point after a gap opens a new segment, which makes two points in two segments
    // below.
    track.gap();
    d.fix = 2;
    d.lon = 8.25 * rad;
    track.add(fix_from(d), nullptr);
    std::string doc = track.document();
    EXPECT_EQ(valid(doc), "");
    std::size_t points = 0, segments = 0;
    // ++at steps past the start of the match; without it find would return the same place again
    // and the loop would not end.
    for (std::size_t at = 0; (at = doc.find("<trkpt ", at)) != std::string::npos; ++at) ++points;
    for (std::size_t at = 0; (at = doc.find("<trkseg>", at)) != std::string::npos; ++at) ++segments;
    EXPECT_EQ(points, 2u);
    EXPECT_EQ(segments, 2u);
    EXPECT_NE(doc.find("lon=\"-180.000000000\""), std::string::npos);
    EXPECT_NE(doc.find("<ele>500.000</ele><time>2026-12-22T14:30:05.000Z</time>"), std::string::npos);
    EXPECT_NE(doc.find("<fix>2d</fix>"), std::string::npos);
}

}  // namespace
