// SPDX-License-Identifier: MIT
// Geodetic and cartesian coordinates, datum shifts, and the projections
// against published reference points.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "terrakit/elementary.hpp"
#include "terrakit/latitude_search.hpp"
#include "tk_fixture.hpp"

using namespace terrakit;
using tktest::deg;
using tktest::dms;
using tktest::rad;
using tktest::Tk;

namespace {

double d(real x) { return static_cast<double>(x); }

Lbh lbh(real lat_deg, real lon_deg, real h = 0) {
    Lbh p;
    p.B = rad(lat_deg);
    p.L = rad(lon_deg);
    p.H = h;
    return p;
}

TEST(Geodetic, PolesEquatorAndAntimeridian) {
    Tk t;
    t.use_real_databases();
    const Datum* w = tk_find_datum(t.ctx, "WGS84");
    Xyz x;
    Lbh back;
    // North pole.
    Lbh p = lbh(90, 0);
    tk_lbh_to_xyz(t.ctx, &p, &x, w);
    x.X = 0;  // cos(π/2) in double is 6e-17, not 0
    x.Y = 0;
    tk_xyz_to_lbh(t.ctx, &x, &back, w);
    EXPECT_EQ(back.B, PI / 2);
    EXPECT_NEAR(d(back.H), 0, 1e-6);
    // South pole: H = |Z| − b.
    x.Z = -6356752.314245L - 5;
    tk_xyz_to_lbh(t.ctx, &x, &back, w);
    EXPECT_EQ(back.B, -PI / 2);
    EXPECT_NEAR(d(back.H), 5, 1e-6);
    // Equator: B exactly 0; 180° comes back as −π.
    p = lbh(0, 180, 10);
    tk_lbh_to_xyz(t.ctx, &p, &x, w);
    x.Y = 0;
    tk_xyz_to_lbh(t.ctx, &x, &back, w);
    EXPECT_EQ(back.B, 0);
    EXPECT_EQ(back.L, -PI);
    EXPECT_NEAR(d(back.H), 10, 1e-6);
}

TEST(Geodetic, RoundTripsIncludingNextToThePoles) {
    Tk t;
    t.use_real_databases();
    const Datum* w = tk_find_datum(t.ctx, "WGS84");
    // Within about 110 km of a pole the plain search used to run past the
    // pole and come back about 180° off.
    for (real lat : {-89.9999L, -89.99L, -89.5L, -60.0L, -1e-7L, 1e-7L, 12.5L, 45.0L, 88.9L, 89.5L, 89.99L,
                     89.9999L}) {
        for (real lon : {-179.9L, -3.0L, 0.3L, 97.25L}) {
            Lbh p = lbh(lat, lon, 321.5L), back;
            Xyz x;
            tk_lbh_to_xyz(t.ctx, &p, &x, w);
            tk_xyz_to_lbh(t.ctx, &x, &back, w);
            EXPECT_NEAR(d(back.B), d(p.B), 2e-12) << lat << " " << lon;
            EXPECT_NEAR(d(back.L), d(p.L), 1e-9) << lat << " " << lon;
            EXPECT_NEAR(d(back.H), 321.5, 1e-3) << lat << " " << lon;
        }
    }
}

// The conversion places a root found beforehand on the search's steps;
// running the same search on g itself must end on the same step (the two
// differ by rounding, below 1e-17) or, where g is within rounding of zero,
// the next one.
TEST(Geodetic, SearchStepsAgreeWithTheSearchOnG) {
    Tk t;
    t.use_real_databases();
    const Datum* dt = tk_find_datum(t.ctx, "OSGB36");
    int differ = 0, points = 0;
    for (real lat = -89.95L; lat < 90; lat += 0.731L) {
        for (real lon = -180; lon < 180; lon += 13.7L) {
            for (real h : {-400.0L, 0.0L, 2500.0L}) {
                Lbh p = lbh(lat, lon, h), fast;
                Xyz x;
                tk_lbh_to_xyz(t.ctx, &p, &x, dt);
                tk_xyz_to_lbh(t.ctx, &x, &fast, dt);
                real q = el::sqrt(x.X * x.X + x.Y * x.Y), F = x.Z / q;
                auto g = [&](real b) {
                    real sb = el::sin(b);
                    return F + dt->a * dt->e2 * sb / (el::sqrt(1 - dt->e2 * sb * sb) * q) - el::tan(b);
                };
                bool polar;
                real slow = latitude_search(el::atan(F), t.ctx.eps_xyz, x.Z > 0, g, polar);
                ++points;
                if (std::fabs(fast.B - slow) > 1e-17L) ++differ;
                EXPECT_NEAR(d(fast.B), d(slow), 1.8e-12) << lat << " " << lon << " " << h;
            }
        }
    }
    EXPECT_LT(differ, points / 100) << differ << " of " << points;
}

// The fast forms against the plain ones at heights from the deep sea to
// beyond geostationary orbit: where the search ends on the same bits, so
// do the longitude and height, also where the height is no longer small
// beside the radius of curvature.
TEST(Geodetic, FastFormsEqualThePlainOnesAtAnyHeight) {
    Tk t;
    t.use_real_databases();
    const Datum* dt = tk_find_datum(t.ctx, "OSGB36");
    int differ = 0, same_latitude = 0, points = 0;
    for (real lat = -89.9L; lat < 90; lat += 1.37L) {
        for (real lon = -180; lon < 180; lon += 17.3L) {
            for (real h : {-11000.0L, 0.0L, 8848.0L, 4e5L, 6.3e6L, 6.5e6L, 3.6e7L}) {
                Lbh p = lbh(lat, lon, h), out[2];
                Xyz x;
                tk_lbh_to_xyz(t.ctx, &p, &x, dt);
                for (int plain = 0; plain < 2; ++plain) {
                    t.ctx.stepwise_searches = plain == 1;
                    tk_xyz_to_lbh(t.ctx, &x, &out[plain], dt);
                }
                t.ctx.stepwise_searches = false;
                ++points;
                // The walk's additions and the closed form may part in the
                // last bit of the latitude (SearchStepsAgreeWithTheSearchOnG).
                if (std::memcmp(&out[0].B, &out[1].B, 10) != 0) continue;
                ++same_latitude;
                const bool same = std::memcmp(&out[0].L, &out[1].L, 10) == 0 && std::memcmp(&out[0].H, &out[1].H, 10) == 0;
                if (!same && ++differ <= 5) ADD_FAILURE() << lat << " " << lon << " " << h;
            }
        }
    }
    EXPECT_EQ(differ, 0);
    EXPECT_GT(same_latitude, points / 10);  // not a vacuous comparison
}

TEST(DatumShift, HelmertMatchesTheEpsgWorkedExample) {
    // EPSG guidance note 7-2, position vector example (WGS 72 to WGS 84):
    // (3657660.66, 255768.55, 5201382.11) -> (3657660.78, 255778.43, 5201387.75)
    Tk t;
    t.use_real_databases();
    const Datum* w72 = tk_find_datum(t.ctx, "WGS72");
    Xyz p, q, r;
    p.X = 3657660.66L;
    p.Y = 255768.55L;
    p.Z = 5201382.11L;
    tk_xyz_to_wgs84(t.ctx, &p, &q, w72);
    EXPECT_NEAR(d(q.X), 3657660.78, 0.006);
    EXPECT_NEAR(d(q.Y), 255778.43, 0.006);
    EXPECT_NEAR(d(q.Z), 5201387.75, 0.006);
    // The small-angle inverse undoes it to second order in the rotations.
    tk_xyz_from_wgs84(t.ctx, &q, &r, w72);
    EXPECT_NEAR(d(r.X), d(p.X), 1e-4);
    EXPECT_NEAR(d(r.Y), d(p.Y), 1e-4);
    EXPECT_NEAR(d(r.Z), d(p.Z), 1e-4);
}

TEST(DatumShift, FormulasTermByTerm) {
    Tk t;
    tk_parse_ell(t.ctx, "ELLIPSOID: E a: 6378137 1/f: 298.257223563", "ell.cfg");
    tk_parse_datum(t.ctx, "DATUM: D ELLIPSOID: E\ndx: 10\ndy: -20\ndz: 30\nwx: 2 sec\nwy: -3 sec\nwz: 4 sec\ns: 5 ppm\n",
                   "datum.cfg");
    const Datum* dd = tk_find_datum(t.ctx, "D");
    const real sec = PI / 180 / 3600;
    const real wx = 2 * sec, wy = -3 * sec, wz = 4 * sec, s = 5e-6L;
    Xyz p, q;
    p.X = 4000000;
    p.Y = 1000000;
    p.Z = 4800000;
    tk_xyz_to_wgs84(t.ctx, &p, &q, dd);
    EXPECT_NEAR(d(q.X), d(10 + (1 + s) * (4e6L + wz * 1e6L - wy * 4.8e6L)), 1e-9);
    EXPECT_NEAR(d(q.Y), d(-20 + (1 + s) * (1e6L - wz * 4e6L + wx * 4.8e6L)), 1e-9);
    EXPECT_NEAR(d(q.Z), d(30 + (1 + s) * (4.8e6L + wy * 4e6L - wx * 1e6L)), 1e-9);
    EXPECT_THROW(tk_xyz_to_wgs84(t.ctx, &p, &p, dd), FatalError);
}

TEST(DatumShift, SameDatumCopiesAndShiftsPassThroughWgs84) {
    Tk t;
    t.use_real_databases();
    const Datum* w = tk_find_datum(t.ctx, "WGS84");
    const Datum* osgb = tk_find_datum(t.ctx, "OSGB36");
    const Datum* ed50 = tk_find_datum(t.ctx, "ED50");
    Lbh p = lbh(52.658L, 1.716L, 0.1234567L), q, r, direct;
    tk_datum_shift(t.ctx, &p, &q, osgb, osgb);
    EXPECT_EQ(q.B, p.B);
    EXPECT_EQ(q.L, p.L);
    EXPECT_EQ(q.H, p.H);
    tk_datum_shift(t.ctx, &p, &direct, osgb, ed50);
    tk_datum_shift(t.ctx, &p, &q, osgb, w);
    tk_datum_shift(t.ctx, &q, &r, w, ed50);
    // Equal up to the latitude search's last step (about 1.7e-12 rad).
    EXPECT_NEAR(d(direct.B), d(r.B), 5e-12);
    EXPECT_NEAR(d(direct.L), d(r.L), 5e-12);
    EXPECT_NEAR(d(direct.H), d(r.H), 1e-4);
    // WGS 84 to OSGB36 moves a point in East Anglia about 100 m east.
    tk_datum_shift(t.ctx, &p, &q, w, osgb);
    EXPECT_NEAR(d(deg(q.L) - 1.716L) * 111320 * std::cos(d(p.B)), 115, 15);
    // Nothing is left behind in the variable store.
    EXPECT_EQ(t.ctx.vars.size(), 0u);
}

TEST(DatumShift, LowerCaseWgs84IsWgs84) {
    Tk t;
    tk_parse_ell(t.ctx, "ELLIPSOID: E a: 6378137 1/f: 298.257223563", "ell.cfg");
    tk_parse_datum(t.ctx, "DATUM: wgs84 ELLIPSOID: E\ndx: 100\nDATUM: WGS84 ELLIPSOID: E\ndx: 0\n", "datum.cfg");
    const Datum* lower = tk_find_datum(t.ctx, "wgs84");
    const Datum* upper = tk_find_datum(t.ctx, "WGS84");
    Lbh p = lbh(10, 20), q;
    tk_datum_shift(t.ctx, &p, &q, lower, upper);  // dx 100 is never applied
    EXPECT_NEAR(d(q.B), d(p.B), 5e-12);
    EXPECT_NEAR(d(q.L), d(p.L), 5e-12);
}

TEST(DatumShift, TemporaryDatum) {
    Tk t;
    t.use_real_databases();
    tk_temporary_datum(t.ctx, 251, 0.14192702, -87, -98, -121);  // International 1924 as WGS84 less da, df
    const Datum* tmp = tk_find_datum(t.ctx, "_temporary_");
    const Datum* w = tk_find_datum(t.ctx, "WGS84");
    EXPECT_EQ(tmp->a, w->a - 251);
    EXPECT_EQ(tmp->f, w->f - static_cast<real>(0.14192702) * 0.0001L);
    EXPECT_EQ(tmp->b, tmp->a * (1 - tmp->f));
    EXPECT_EQ(tmp->dz, -121);
    tk_temporary_datum(t.ctx, 0, 0, 1, 2, 3);
    EXPECT_EQ(tk_find_datum(t.ctx, "_temporary_"), tmp);
    EXPECT_EQ(tmp->a, w->a);
    EXPECT_EQ(tmp->dx, 1);
}

// The meridian arc from the equator, by Simpson's rule: the reference for
// TM at the central meridian.
real meridian_arc(const Datum& dt, real B) {
    const int n = 20000;
    real h = B / n, sum = 0;
    auto g = [&](real x) {
        real s = std::sin(x);
        return dt.a * (1 - dt.e2) / std::pow(1 - dt.e2 * s * s, 1.5L);
    };
    for (int i = 0; i <= n; ++i) sum += g(i * h) * (i == 0 || i == n ? 1 : i % 2 ? 4 : 2);
    return sum * h / 3;
}

TEST(Projections, TmAtTheCentralMeridianIsTheMeridianArc) {
    Tk t;
    t.use_real_databases();
    const Datum* w = tk_find_datum(t.ctx, "WGS84");
    Neh n;
    Lbh origin;
    tk_tm_forward(t.ctx, &origin, &n, w);
    EXPECT_EQ(n.N, 0);
    EXPECT_EQ(n.E, 0);
    for (real lat : {10.0L, 45.0L, 80.0L}) {
        Lbh p = lbh(lat, 0);
        tk_tm_forward(t.ctx, &p, &n, w);
        EXPECT_EQ(n.E, 0);
        EXPECT_NEAR(d(n.N), d(meridian_arc(*w, p.B)), 1e-4) << lat;
    }
}

TEST(Projections, PublishedGridPoints) {
    Tk t;
    t.use_real_databases();
    struct Case {
        const char* what;
        const char* datum;
        const char* grid;
        real lat, lon;
        double E, N, tol;
        const char* zone;
    } cases[] = {
        // Ordnance Survey, "A guide to coordinate systems in Great Britain",
        // Caister water tower.
        {"Caister", "OSGB36", "BNG", dms(52, 39, 27.2531L), dms(1, 43, 4.5177L), 651409.903, 313177.270, 0.002, ""},
        // swisstopo, formulas of the Swiss projection: Rigi.
        {"Rigi", "CH1903", "LV03", dms(47, 3, 28.95659233L), dms(8, 29, 11.11127154L), 679520.05, 212273.44, 0.01,
         ""},
        // Snyder, Map Projections: A Working Manual, TM example (Clarke 1866).
        {"Snyder", "NAD27", "UTM", rad(40.5L), rad(-73.5L), 627106.5, 4484124.4, 0.1, "18T"},
        // The grids' own true origins.
        {"BNG origin", "OSGB36", "BNG", rad(49), rad(-2), 400000, -100000, 0.001, ""},
        {"Irish Grid origin", "Ireland1965", "IrishGrid", rad(53.5L), rad(-8), 200000, 250000, 0.001, ""},
        {"Bern", "CH1903", "LV03", dms(46, 57, 8.66L), dms(7, 26, 22.5L), 600000, 200000, 0.001, ""},
        // On a central meridian: the meridian arc (50° on Bessel 1841: 5540279.542 m).
        {"GK zone 3", "DHDN", "GK", rad(50), rad(9), 3500000, 5540279.542, 0.001, "3"},
        // GeographicLib's UTMUPS example: 33.3 44.4 is 38n 444140.54 3684706.36.
        {"GeographicLib", "WGS84", "UTM", rad(33.3L), rad(44.4L), 444140.54, 3684706.36, 0.006, "38S"},
    };
    for (const Case& c : cases) {
        const Datum* dt = tk_find_datum(t.ctx, c.datum);
        const Grid* g = tk_find_grid(t.ctx, c.grid);
        Lbh p, back;
        p.B = c.lat;
        p.L = c.lon;
        Neh n;
        tk_lbh_to_grid(t.ctx, &p, &n, dt, g);
        EXPECT_NEAR(d(n.E), c.E, c.tol) << c.what;
        EXPECT_NEAR(d(n.N), c.N, c.tol) << c.what;
        EXPECT_EQ(n.grid, c.grid);
        EXPECT_EQ(n.zone, c.zone) << c.what;
        // Back within the searches' limit of 1e-8 (a few times it, as the
        // searches stop one decimal step short).
        tk_grid_to_lbh(t.ctx, &n, &back, dt, g);
        EXPECT_NEAR(d(back.B), d(p.B), 1e-7) << c.what;
        EXPECT_NEAR(d(back.L), d(p.L), 1e-9) << c.what;
    }
    EXPECT_EQ(t.messages(), "");
}

TEST(Projections, ChOriginAndZeroLatitudeOfOrigin) {
    Tk t;
    t.use_real_databases();
    const Datum* ch = tk_find_datum(t.ctx, "CH1903");
    real B0 = dms(46, 57, 8.66L);
    Lbh p, back;
    p.B = B0;
    Neh n;
    tk_ch_forward(t.ctx, &p, &n, ch, B0);
    EXPECT_NEAR(d(n.N), 0, 1e-6);
    EXPECT_NEAR(d(n.E), 0, 1e-9);
    Neh zero;
    tk_ch_inverse(t.ctx, &zero, &back, ch, B0);
    EXPECT_NEAR(d(back.B), d(B0), 1e-8);
    EXPECT_EQ(back.L, 0);
    // B0 = 0: a zero step, the result is F(0) at once: the equator.
    tk_ch_inverse(t.ctx, &zero, &back, ch, 0);
    EXPECT_EQ(back.B, 0);
}

TEST(Projections, TmRoundTripsWithinThreeAndAHalfDegrees) {
    Tk t;
    t.use_real_databases();
    const Datum* w = tk_find_datum(t.ctx, "WGS84");
    for (real lat = -80; lat <= 84; lat += 8.2L) {
        for (real lon = -3.5L; lon <= 3.5L; lon += 0.7L) {
            Lbh p = lbh(lat, lon), back;
            Neh n;
            tk_tm_forward(t.ctx, &p, &n, w);
            tk_tm_inverse(t.ctx, &n, &back, w);
            EXPECT_NEAR(d(back.B), d(p.B), 1e-7) << lat << " " << lon;
            EXPECT_NEAR(d(back.L), d(p.L), 1e-12) << lat << " " << lon;
        }
    }
}

}  // namespace
