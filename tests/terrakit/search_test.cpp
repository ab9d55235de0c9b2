// SPDX-License-Identifier: MIT
// The fast forms of the three latitude searches against the plain searches
// that evaluate their function at every step: the same step, over the area
// of every shipped grid; and the searches' guards. (That whole conversions
// print alike is tests/app/printed_digits_test.cpp.)
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "grid_areas.hpp"
#include "terrakit/inverse_search.hpp"
#include "terrakit/latitude_search.hpp"
#include "terrakit/projection.hpp"
#include "tk_fixture.hpp"

using namespace terrakit;
using tktest::rad;
using tktest::Tk;

namespace {

bool same_bits(real a, real b) {
    // The 80 value bits; the padding of the type is not part of the number.
    return std::memcmp(&a, &b, 10) == 0;
}

using Area = testsupport::GridArea;

// WGS 84 points of a raster over `area`, into the grid (through its datum)
// and back to latitude/longitude, once with the fast and once with the
// stepwise searches. Returns the number of points whose searches ended on
// different steps. The fast searches place their roots on the steps in
// closed form, within a few 1e-19 of the search's additions: the results
// differ in the last bits, never by a step (a step of 1e-8 of isometric
// latitude is more than 1e-9 of latitude).
int differing_points(Tk& t, const Area& area, int rows, int cols) {
    const Datum* wgs = tk_find_datum(t.ctx, "WGS84");
    const Datum* dt = tk_find_datum(t.ctx, area.datum);
    const Grid* g = tk_find_grid(t.ctx, area.grid);
    int differ = 0;
    for (int i = 0; i < rows; ++i) {
        for (int j = 0; j < cols; ++j) {
            Lbh p;
            p.B = rad(area.lat0 + (area.lat1 - area.lat0) * i / (rows - 1));
            p.L = rad(area.lon0 + (area.lon1 - area.lon0) * j / (cols - 1));
            p.H = 37.5L * (j % 50);
            Lbh local;
            tk_datum_shift(t.ctx, &p, &local, wgs, dt);
            Neh n;
            tk_lbh_to_grid(t.ctx, &local, &n, dt, g);
            Lbh back[2];
            for (int stepwise = 0; stepwise < 2; ++stepwise) {
                t.ctx.stepwise_searches = stepwise == 1;
                tk_grid_to_lbh(t.ctx, &n, &back[stepwise], dt, g);
            }
            t.ctx.stepwise_searches = false;
            if (!(std::fabs(back[0].B - back[1].B) < 1e-14L) || !same_bits(back[0].L, back[1].L) ||
                !same_bits(back[0].H, back[1].H))
                ++differ;
        }
    }
    return differ;
}

// 10^5 points over each grid, with the program's limits of 1e-8 for the
// projections.
TEST(InverseSearches, FastEqualsStepwiseOverEveryGrid) {
    Tk t;
    t.use_real_databases();
    for (const Area& a : testsupport::grid_areas) EXPECT_EQ(differing_points(t, a, 317, 316), 0) << a.grid;
    EXPECT_EQ(t.messages(), "");
}

// The library's own limits of 1e-12 take about a dozen step sizes, down to
// where a step is close to the noise of the searched functions.
TEST(InverseSearches, FastEqualsStepwiseWithFineLimits) {
    Tk t;
    t.use_real_databases();
    t.ctx.eps_tm = t.ctx.eps_ch = 1e-12L;
    EXPECT_EQ(differing_points(t, {"UTM", "WGS84", -80, 84, -3, 3}, 100, 100), 0);
    EXPECT_EQ(differing_points(t, {"LV03", "CH1903", 45.7, 47.9, 5.9, 10.6}, 100, 100), 0);
    EXPECT_EQ(t.messages(), "");
}

// The TM search from a sine of the conformal latitude a few units of its
// last bit off tanh ψ (as the projection hands it over): the step of the
// plain search, for figures on both sides of where the root's series stop
// serving (e² = 0.01), for both limits, and for ψ whose steps come within
// rounding of the limit (ψ = 1 and 0.1 at 1e-8).
TEST(InverseSearches, TmSearchFromANearbySineEndsOnTheStep) {
    Tk t;
    int differ = 0, runs = 0;
    for (real e2 : {0.00669437999014L, 0.006674372230614L, 0.0099L, 0.0199L}) {
        const real e = std::sqrt(e2);
        for (real eps : {1e-8L, 1e-12L}) {
            for (int i = -400; i <= 400; ++i) {
                real psi = 3.2L * i / 400 + 1e-4L * std::sin(static_cast<double>(i));
                if (i == 7) psi = 1;
                if (i == 8) psi = 0.1L;
                if (i == 9) psi = -1;
                const real reference = tm_isometric_search_stepwise(t.ctx, psi, e, eps);
                double s = std::tanh(static_cast<double>(psi));
                for (int k = 0; k < 3; ++k) s = std::nextafter(s, -2.0);
                for (int k = -3; k <= 3; ++k, s = std::nextafter(s, 2.0)) {
                    ++runs;
                    if (!(std::fabs(tm_isometric_search_near(t.ctx, psi, e, eps, s) - reference) < 1e-16L)) ++differ;
                }
            }
        }
    }
    EXPECT_EQ(differ, 0) << "of " << runs;
    EXPECT_EQ(t.messages(), "");
}

// The Swiss search with the parts of B0 worked out once: the step of the
// plain search from origins north and south of the equator, for S near the
// origin and as far off as the root's series no longer serve, and for both
// limits.
TEST(InverseSearches, SwissSearchFromItsOriginEndsOnTheStep) {
    Tk t;
    const real e = std::sqrt(0.006674372230614L);  // Bessel 1841
    int differ = 0;
    for (real B0 : {rad(46.9524055555L), rad(-33.5L), rad(5.0L)}) {
        const ChOrigin o = ch_search_origin(e, B0);
        // S at B0 is its isometric latitude less the figure's part.
        const real S0 = std::atanh(std::sin(B0)) - e * std::atanh(e * std::sin(B0));
        for (real eps : {1e-8L, 1e-12L}) {
            for (int i = -150; i <= 150; ++i) {
                const real S = S0 + 0.12L * i / 150 + 1e-5L * std::sin(static_cast<double>(i));
                const real reference = ch_latitude_search_stepwise(t.ctx, S, e, B0, eps);
                if (!(std::fabs(ch_latitude_search_from(t.ctx, S, o, eps) - reference) < 1e-15L)) ++differ;
            }
        }
    }
    EXPECT_EQ(differ, 0);
    EXPECT_EQ(t.messages(), "");
}

// The Swiss constants are kept for the figure and origin projected last:
// a context that goes back and forth between figures and origins gives
// what a fresh one gives, bit for bit.
TEST(InverseSearches, SwissSetUpFollowsTheFigureAndOrigin) {
    Tk t;
    t.use_real_databases();
    const Datum* bessel = tk_find_datum(t.ctx, "CH1903");
    const Datum* wgs = tk_find_datum(t.ctx, "WGS84");
    Neh n;
    n.N = 123456.7L;
    n.E = -65432.1L;
    const struct {
        const Datum* d;
        real B0;
    } runs[] = {{bessel, rad(46.95L)}, {wgs, rad(46.95L)}, {bessel, rad(46.0L)}, {bessel, rad(46.95L)}, {wgs, rad(46.0L)}};
    for (const auto& r : runs) {
        Lbh kept, fresh;
        tk_ch_inverse(t.ctx, &n, &kept, r.d, r.B0);
        Tk other;
        other.use_real_databases();
        tk_ch_inverse(other.ctx, &n, &fresh, tk_find_datum(other.ctx, r.d->name), r.B0);
        EXPECT_TRUE(same_bits(kept.B, fresh.B) && same_bits(kept.L, fresh.L)) << r.d->name << " " << r.B0;
    }
    EXPECT_EQ(t.messages(), "");
}

// So are the cartesian-to-geodetic conversion's, for the figure and the
// limit met last.
TEST(InverseSearches, GeodeticSetUpFollowsTheFigureAndLimit) {
    Tk t;
    t.use_real_databases();
    Xyz x;
    x.X = 3980581.2L;
    x.Y = -111257.3L;
    x.Z = 4966824.5L;
    const struct {
        const char* datum;
        real eps;
    } runs[] = {{"OSGB36", 1e-12L}, {"WGS84", 1e-12L}, {"OSGB36", 1e-9L}, {"OSGB36", 1e-12L}, {"WGS84", 3e-11L}};
    for (const auto& r : runs) {
        Lbh kept, fresh;
        t.ctx.eps_xyz = r.eps;
        tk_xyz_to_lbh(t.ctx, &x, &kept, tk_find_datum(t.ctx, r.datum));
        Tk other;
        other.use_real_databases();
        other.ctx.eps_xyz = r.eps;
        tk_xyz_to_lbh(other.ctx, &x, &fresh, tk_find_datum(other.ctx, r.datum));
        EXPECT_TRUE(same_bits(kept.B, fresh.B) && same_bits(kept.L, fresh.L) && same_bits(kept.H, fresh.H))
            << r.datum << " " << r.eps;
    }
    EXPECT_EQ(t.messages(), "");
}

// The cartesian-to-geodetic walk by comparison against the step-by-step
// search with g(B) = root − B, including starts and roots next to a pole,
// at the equator, and across the binades of the 80-bit format.
TEST(InverseSearches, LatitudeWalkEqualsTheSearchOnTheRoot) {
    int differ = 0, polar_differ = 0;
    for (int i = 0; i < 20000; ++i) {
        real root = (-PI / 2) + PI * ((i * 7919) % 20000) / 19999.0L;
        if (i % 97 == 0) root = PI / 2 - 1e-13L * (i % 5);  // at a pole
        if (i % 89 == 0) root = 1e-15L * (i % 7);           // at the equator
        real start = root + 0.0032L * std::sin(static_cast<double>(i));
        for (real eps : {1e-12L, 1e-9L, 1.7e-11L}) {
            bool p1, p2;
            real a = latitude_walk(start, eps, root > 0, root, p1);
            real b = latitude_search(start, eps, root > 0, [root](real x) { return root - x; }, p2);
            if (!same_bits(a, b)) ++differ;
            if (p1 != p2) ++polar_differ;
        }
    }
    EXPECT_EQ(differ, 0);
    EXPECT_EQ(polar_differ, 0);
}

// The closed form of the walk ends on the lattice point the search ends on
// (the two differ by the rounding of the search's additions, a few 1e-19),
// or declines: near a pole, and for limits where a step comes too close to
// the limit. (Where the search's additions land on the root exactly, it
// stays there and the two differ by a step; at steps of 1e-12 that is one
// point in about 10^7, and a step that small moves no printed digit.)
TEST(InverseSearches, LatitudeLatticeEndsWhereTheSearchEnds) {
    int far = 0, taken = 0;
    for (int i = 0; i < 20000; ++i) {
        real root = (-PI / 2) + PI * ((i * 7919) % 20000) / 19999.0L;
        if (i % 89 == 0) root = 1e-15L * (i % 7);  // at the equator
        real start = root + 0.0032L * std::sin(static_cast<double>(i));
        for (real eps : {1e-12L, 1e-9L, 1.7e-11L}) {
            bool polar;
            real a = start;
            if (!latitude_lattice(a, eps, root > 0, root)) continue;
            ++taken;
            real b = latitude_search(start, eps, root > 0, [root](real x) { return root - x; }, polar);
            if (polar || !(std::fabs(a - b) < 1e-17L)) ++far;
        }
    }
    EXPECT_EQ(far, 0);
    EXPECT_GT(taken, 50000);
    real B = 1.5L;  // within two steps of a degree of the pole
    EXPECT_FALSE(latitude_lattice(B, 1e-12L, true, 1.55L));
    EXPECT_FALSE(latitude_lattice(B, 1.745329252e-12L, true, 1.2L));  // the last step is the limit
    EXPECT_FALSE(latitude_lattice(B, 1e-12L, true, NAN));
    EXPECT_FALSE(latitude_lattice(B, 1e-18L, true, 1.2L));  // steps beyond the table
    EXPECT_EQ(B, 1.5L);
}

// Hostile figures: a flattening that makes e² negative (a WP+ datum line
// could ask for one) used to leave the TM search spinning on NaN; every
// search ends with a message instead.
TEST(InverseSearches, NonFiniteValuesEndTheSearchWithAnError) {
    const std::string tm = "velmor: fatal error\nvelmor: no convergence in the latitude search of the TM inverse\n";
    const std::string ch = "velmor: fatal error\nvelmor: no convergence in the latitude search of the CH inverse\n";
    for (bool stepwise : {false, true}) {
        Tk t;
        t.use_real_databases();
        t.ctx.stepwise_searches = stepwise;
        EXPECT_THROW(tm_isometric_search(t.ctx, 0.8L, NAN, 1e-8L), FatalError);
        EXPECT_EQ(t.messages(), tm);
    }
    for (bool stepwise : {false, true}) {
        Tk t;
        t.use_real_databases();
        EXPECT_THROW((stepwise ? ch_latitude_search_stepwise : ch_latitude_search)(t.ctx, 0.1L, NAN, 0.8L, 1e-8L),
                     FatalError);
        EXPECT_EQ(t.messages(), ch);
    }
    {
        Tk t;
        t.use_real_databases();
        Datum bad = *tk_find_datum(t.ctx, "WGS84");
        bad.f -= 33.5L;  // df = 335282 in a WP+ datum line
        bad.b = bad.a * (1 - bad.f);
        bad.e2 = 2 * bad.f - bad.f * bad.f;
        Neh n;
        n.N = 5000000;
        n.E = 500000;
        n.zone = "32";
        Lbh out;
        EXPECT_THROW(tk_grid_to_lbh(t.ctx, &n, &out, &bad, tk_find_grid(t.ctx, "UTM")),
                     FatalError);
        EXPECT_EQ(t.messages(), tm);
    }
    {
        Tk t;
        t.use_real_databases();
        Xyz x;
        x.X = NAN;
        x.Y = 1;
        x.Z = 4e6L;
        Lbh out;
        EXPECT_THROW(tk_xyz_to_lbh(t.ctx, &x, &out, tk_find_datum(t.ctx, "WGS84")), FatalError);
        EXPECT_EQ(t.messages(),
                  "velmor: fatal error\nvelmor: cartesian to geodetic: coordinates out of range\n");
    }
}

}  // namespace
