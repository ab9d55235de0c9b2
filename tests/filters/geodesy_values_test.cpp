// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>

#include "core/local_time.hpp"
#include "filters/geodesy.hpp"
#include "filters/values.hpp"

namespace {

using namespace filters;

TEST(Geodesy, KnownLengthsOnTheEllipsoid) {
    // One degree along the equator is a times the angle; the quarter
    // meridian of WGS 84 is 10 001 965.729 m.
    EXPECT_NEAR(distance(0, 0, 0, 1), wgs84_a * M_PI / 180, 1e-6);
    EXPECT_NEAR(distance(0, 0, 90, 0), 10001965.729, 1e-3);
    EXPECT_NEAR(distance(-90, 0, 90, 123), 2 * 10001965.729, 1e-3);
    // Across the date line as near as on either side of it.
    EXPECT_NEAR(distance(10, 179.9995, 10, -179.9995), distance(10, 0, 10, 0.001), 1e-6);
    EXPECT_EQ(distance(45, 7, 45, 7), 0);
    // Nearly antipodal points, where the ellipsoidal iteration fails: the
    // stand-in is still about half the circumference.
    double d = distance(0, 0, 0.5, 179.7);
    EXPECT_GT(d, 19.9e6);
    EXPECT_LT(d, 20.1e6);
}

TEST(Geodesy, DirectAndInverseAgree) {
    for (double lat : {-89.0, -45.0, 0.0, 30.0, 89.9})
        for (double az : {0.0, 37.0, 90.0, 181.0, 300.0})
            for (double s : {1.0, 1000.0, 250000.0}) {
                double lat2, lon2;
                destination(lat, 179.99, az, s, lat2, lon2);
                EXPECT_NEAR(distance(lat, 179.99, lat2, lon2), s, 1e-4 + s * 1e-9) << lat << " " << az << " " << s;
            }
}

// The point-to-line distance against points on the geodesic itself: p is
// put at a known distance square off the line's middle.
TEST(Geodesy, LineDistanceIsTheCrossTrackError) {
    struct Case {
        double lat, lon, az, length, offset, tolerance;
    } cases[] = {
        {46.0, 7.7, 30, 2000, 5, 1e-3},       {46.0, 7.7, 30, 10000, 150, 5e-3},
        {0.0, 179.995, 90, 1000, 3, 1e-3},    // the date line
        {89.99, 0, 45, 1500, 20, 1e-3},       // the pole between the ends
        {-33.9, 151.2, 200, 800, 0.5, 1e-3},  {60, 10, 95, 60000, 400, 0.25},
    };
    for (const Case& c : cases) {
        double mlat, mlon, blat, blon, plat, plon;
        destination(c.lat, c.lon, c.az, c.length, blat, blon);
        destination(c.lat, c.lon, c.az, c.length / 2, mlat, mlon);
        // The azimuth of the line at its middle, from a point just ahead.
        double alat, alon;
        destination(c.lat, c.lon, c.az, c.length / 2 + 0.01, alat, alon);
        double along = std::atan2((alon - mlon) * std::cos(mlat * M_PI / 180), alat - mlat) * 180 / M_PI;
        destination(mlat, mlon, along + 90, c.offset, plat, plon);
        double got = line_distance(normal_of(plat, plon), normal_of(c.lat, c.lon), normal_of(blat, blon));
        EXPECT_NEAR(got, c.offset, c.tolerance) << c.lat << " " << c.lon;
    }
    // Beyond an end the distance is to that end.
    Normal a = normal_of(45, 7), b = normal_of(45, 7.01);
    EXPECT_NEAR(line_distance(normal_of(45, 7.02), a, b), distance(45, 7.02, 45, 7.01), 1e-3);
    EXPECT_NEAR(line_distance(normal_of(45.001, 7), a, a), distance(45.001, 7, 45, 7), 1e-3);
}

TEST(Values, Distances) {
    struct Case {
        const char* text;
        double metres;  // < 0: refused
    } cases[] = {{"5m", 5},   {"2.5km", 2500}, {"100", 100}, {"1mi", 1609.344}, {"10ft", 3.048}, {"0", 0},
                 {"", -1},    {"-5m", -1},     {"5 m", -1},  {"m", -1},         {"5mm", -1},     {".", -1},
                 {"1e9", -1}, {"nan", -1}};
    for (const Case& c : cases) {
        auto v = parse_distance(c.text);
        if (c.metres < 0)
            EXPECT_FALSE(v) << c.text;
        else
            EXPECT_DOUBLE_EQ(v.value_or(-1), c.metres) << c.text;
    }
}

TEST(Values, DurationsAndGaps) {
    EXPECT_EQ(parse_duration("+1h", true), 3600);
    EXPECT_EQ(parse_duration("-30s", true), -30);
    EXPECT_EQ(parse_duration("+1024w", true), 1024 * 604800);
    EXPECT_EQ(parse_duration("+1h30min", true), 5400);
    EXPECT_EQ(parse_duration("90", true), 90);
    for (const char* bad : {"", "+", "1x", "1h30", "30m", "h", "+-1h", "99999999999999999999s", "1.5h"})
        EXPECT_FALSE(parse_duration(bad, true)) << bad;
    EXPECT_FALSE(parse_duration("+1h", false));

    auto g = parse_gap("10min");
    ASSERT_TRUE(g);
    EXPECT_EQ(g->kind, Gap::time);
    EXPECT_EQ(g->seconds, 600);
    g = parse_gap("2km");
    ASSERT_TRUE(g);
    EXPECT_EQ(g->kind, Gap::distance);
    EXPECT_EQ(g->metres, 2000);
    g = parse_gap("5m");  // metres: minutes are "min"
    ASSERT_TRUE(g);
    EXPECT_EQ(g->kind, Gap::distance);
    EXPECT_EQ(parse_gap("day")->kind, Gap::day);
    for (const char* bad : {"600", "", "days", "+1h"}) EXPECT_FALSE(parse_gap(bad)) << bad;
}

TEST(Values, IsoTimes) {
    core::LocalClock clock;
    const std::int64_t may1 = 1714521600;  // 2024-05-01T00:00:00Z
    EXPECT_EQ(parse_time("2024-05-01T00:00:00Z", false, clock), may1);
    EXPECT_EQ(parse_time("2024-05-01T02:00+02:00", false, clock), may1);
    EXPECT_EQ(parse_time("2024-04-30T19:00:00.750-0500", false, clock), may1);
    EXPECT_EQ(parse_time("2024-02-29T12:00Z", false, clock), may1 - 61 * 86400 - 12 * 3600);
    // A date without time is local; as an end it means the day's last second.
    EXPECT_EQ(parse_time("2024-05-01", false, clock), clock.to_utc(may1));
    EXPECT_EQ(parse_time("2024-05-01", true, clock), clock.to_utc(may1 + 86399));
    for (const char* bad : {"2024-5-1", "2023-02-29", "2024-05-01T25:00Z", "2024-05-01T10", "2024-05-01T10:00+2",
                            "2024-05-01X", "yesterday", "2024-13-01"})
        EXPECT_FALSE(parse_time(bad, false, clock)) << bad;
}

}  // namespace
