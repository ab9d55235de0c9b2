// SPDX-License-Identifier: MIT
// Zone choice, false offsets, the hemisphere of UTM, the 2-D transform and
// the grid conversion errors.
#include <gtest/gtest.h>

#include <cmath>

#include "tk_fixture.hpp"

using namespace terrakit;
using tktest::rad;
using tktest::Tk;

namespace {

double d(real x) { return static_cast<double>(x); }

Lbh lbh(real lat_deg, real lon_deg) {
    Lbh p;
    p.B = rad(lat_deg);
    p.L = rad(lon_deg);
    return p;
}

// A grid database over the real ellipsoids and datums.
struct GridTk : Tk {
    explicit GridTk(const char* grids) {
        use_real_databases();
        tk_parse_grid(ctx, grids, "grid.cfg");
        wgs = tk_find_datum(ctx, "WGS84");
    }
    std::string zone_of(const char* grid, real lat, real lon) {
        Lbh p = lbh(lat, lon);
        Neh n;
        tk_lbh_to_grid(ctx, &p, &n, wgs, tk_find_grid(ctx, grid));
        return n.zone;
    }
    const Datum* wgs;
};

TEST(ZoneChoice, UpperBoundInclusiveAndLaterZonesWin) {
    GridTk t("GRID: G ZONE: A CM: -3 deg W: 6 deg ZONE: B CM: 3 deg W: 6 deg ZONE: C CM: 9 deg W: 6 deg\n"
             "GRID: O ZONE: wide CM: 0 deg W: 20 deg ZONE: narrow CM: 0 deg W: 2 deg\n"
             "GRID: N NOZONES:\n");
    EXPECT_EQ(t.zone_of("G", 10, 0), "A");
    EXPECT_EQ(t.zone_of("G", 10, 6), "B");
    EXPECT_EQ(t.zone_of("G", 10, 6.000001L), "C");
    EXPECT_EQ(t.zone_of("O", 10, 0.5), "narrow");
    EXPECT_EQ(t.zone_of("O", 10, 5), "wide");
    EXPECT_EQ(t.zone_of("N", 10, 45), "");
    EXPECT_THROW(t.zone_of("N", 10, -45), FatalError);
    EXPECT_EQ(t.messages(), "velmor: fatal error\nvelmor: out of grid range\n");
}

// Where no two zones share a longitude the search starts at the zone found
// last; where they do (a narrow zone inside a wide one, a zone around the
// whole circle) it must not. A run that jumps between zones and onto their
// edges gets the full search's zone every time.
TEST(ZoneChoice, StartingAtTheLastZoneAgreesWithTheFullSearch) {
    GridTk t("GRID: G ZONE: A CM: -3 deg W: 6 deg ZONE: B CM: 3 deg W: 6 deg ZONE: C CM: 9 deg W: 6 deg\n"
             "GRID: O ZONE: wide CM: 0 deg W: 20 deg ZONE: narrow CM: 0 deg W: 2 deg\n"
             "GRID: F ZONE: all CM: 0 deg W: 360 deg ZONE: east CM: 90 deg W: 10 deg\n"
             "GRID: E ZONE: e1 CM: 175 deg W: 10 deg ZONE: e2 CM: -175 deg W: 10 deg ZONE: e3 CM: 177 deg W: 2 deg\n"
             "GRID: N NOZONES:\n");
    Tk real_grids;
    real_grids.use_real_databases();
    const real lons[] = {0.5L, 5,   0.5L,   -1,    1,  6,    6.000001L, 12, -6,   0,   -0.999999L, 89, 90,
                         85,   95,  95.001L, 170, 176, 178,  180,       -180, -170, 540, -186,       174.5L, 0.5L};
    for (const char* grid : {"UTM", "G", "O", "F", "E", "N"}) {
        const Grid* g = tk_find_grid(std::string(grid) == "UTM" ? real_grids.ctx : t.ctx, grid);
        for (int pass = 0; pass < 2; ++pass)
            for (real lon : lons) {
                // Forward then backward, so that each zone is met after each other one.
                real L = rad(pass == 0 ? lon : -lon);
                const Zone* full = tk_choose_zone(*g, L);
                EXPECT_EQ(tk_choose_zone(t.ctx, *g, L), full) << grid << " " << d(lon);
            }
        // Every UTM zone boundary and its two sides, in a stride that
        // visits the zones out of order.
        for (int i = 0; i < 361 * 3; ++i) {
            int k = (i * 97) % (361 * 3);
            real L = rad(-180 + k / 3 + (k % 3 - 1) * 1e-9L);
            EXPECT_EQ(tk_choose_zone(t.ctx, *g, L), tk_choose_zone(*g, L)) << grid << " " << k;
        }
    }
    EXPECT_EQ(tk_choose_zone(t.ctx, *tk_find_grid(t.ctx, "O"), rad(0.5L))->name, "narrow");
    EXPECT_EQ(tk_choose_zone(t.ctx, *tk_find_grid(t.ctx, "F"), rad(90))->name, "east");
    EXPECT_EQ(tk_choose_zone(t.ctx, *tk_find_grid(t.ctx, "F"), rad(100))->name, "all");
    EXPECT_EQ(tk_choose_zone(t.ctx, *tk_find_grid(t.ctx, "E"), rad(177))->name, "e3");
    EXPECT_EQ(tk_choose_zone(t.ctx, *tk_find_grid(t.ctx, "E"), rad(-179))->name, "e2");
    EXPECT_EQ(tk_choose_zone(t.ctx, *tk_find_grid(t.ctx, "G"), NAN), nullptr);
}

TEST(ZoneChoice, UtmZonesTileTheWholeCircle) {
    Tk t;
    t.use_real_databases();
    const Datum* w = tk_find_datum(t.ctx, "WGS84");
    const Grid* utm = tk_find_grid(t.ctx, "UTM");
    struct Case {
        real lon;
        const char* zone;
    } cases[] = {
        {42, "37N"}, {-174, "1N"}, {-180, "60N"}, {180, "60N"}, {-179.999999L, "1N"}, {0, "30N"},
        {6, "31N"}, {540, "60N"}, {-186, "59N"}, {174.5L, "60N"},
    };
    for (const Case& c : cases) {
        Lbh p = lbh(0, c.lon);
        Neh n;
        tk_lbh_to_grid(t.ctx, &p, &n, w, utm);
        EXPECT_EQ(n.zone, c.zone) << d(c.lon);
        EXPECT_LE(std::fabs(d(n.E) - 500000), 334000) << d(c.lon);
    }
    // Every exact boundary and the points between them land in a zone.
    for (int lon = -180; lon <= 180; ++lon) {
        Lbh p = lbh(-30, lon);
        Neh n;
        tk_lbh_to_grid(t.ctx, &p, &n, w, utm);
        EXPECT_FALSE(n.zone.empty());
    }
    EXPECT_EQ(t.messages(), "");
}

TEST(Utm, FalseNorthingsAndBandLetters) {
    GridTk t("GRID: U KN: 0.9996 KE: 0.9996 ON: 0 OS: 10000 km ZONE: 31 CM: 3 deg W: 6 deg OE: 500 km\n");
    const Grid* g = tk_find_grid(t.ctx, "U");
    Neh north, south, eq;
    Lbh pn = lbh(33.9L, 4.1L), ps = lbh(-33.9L, 4.1L), pe = lbh(0, 4.1L);
    tk_lbh_to_grid(t.ctx, &pn, &north, t.wgs, g);
    tk_lbh_to_grid(t.ctx, &ps, &south, t.wgs, g);
    tk_lbh_to_grid(t.ctx, &pe, &eq, t.wgs, g);
    // Mirror images: the south adds the false northing, eastings agree.
    EXPECT_NEAR(d(south.N), 10000000 - d(north.N), 1e-6);
    EXPECT_NEAR(d(south.E), d(north.E), 1e-6);
    EXPECT_EQ(north.zone, "31S");  // band S is 32°..40° north
    EXPECT_EQ(south.zone, "31H");  // band H is 40°..32° south
    // The equator is northern, with N = 0.
    EXPECT_EQ(eq.zone, "31N");
    EXPECT_NEAR(d(eq.N), 0, 1e-6);
    struct Case {
        const Neh* n;
        const Lbh* p;
    } cases[] = {{&north, &pn}, {&south, &ps}, {&eq, &pe}};
    for (const Case& c : cases) {
        Lbh back;
        tk_grid_to_lbh(t.ctx, c.n, &back, t.wgs, g);
        EXPECT_NEAR(d(back.B), d(c.p->B), 1e-7) << c.n->zone;
        EXPECT_NEAR(d(back.L), d(c.p->L), 1e-9) << c.n->zone;
    }
    // Without a band letter the sign of the northing decides (north here).
    Neh bare = south;
    bare.zone = "31";
    Lbh back;
    tk_grid_to_lbh(t.ctx, &bare, &back, t.wgs, g);
    EXPECT_GT(back.B, 0);
    // A named zone may carry a band letter, which the latitude overrides.
    Neh named;
    tk_lbh_to_grid_zone(t.ctx, &ps, &named, t.wgs, g, "31U");
    EXPECT_EQ(named.zone, "31H");
    EXPECT_TRUE(tk_zone_matches(*g, "31", "31H"));
    EXPECT_FALSE(tk_zone_matches(*g, "31", "31I"));
    EXPECT_FALSE(tk_zone_matches(*g, "3", "31"));
}

TEST(Grid, ScaleAndOffsets) {
    GridTk t("GRID: S KN: 0.5 KE: 2 ON: 100 OS: 100 NOZONES: CM: 3 deg OE: 1 km\n"
             "GRID: P NOZONES: CM: 3 deg\n");
    Lbh p = lbh(20, 4);
    Neh s, plain;
    tk_lbh_to_grid(t.ctx, &p, &s, t.wgs, tk_find_grid(t.ctx, "S"));
    tk_lbh_to_grid(t.ctx, &p, &plain, t.wgs, tk_find_grid(t.ctx, "P"));
    EXPECT_NEAR(d(s.N), d(plain.N * 0.5L + 100), 1e-6);
    EXPECT_NEAR(d(s.E), d(plain.E * 2 + 1000), 1e-6);
    EXPECT_EQ(s.zone, "");
}

TEST(Grid, TransformIsAnAffineCorrection) {
    GridTk t("GRID: T NOZONES: CM: 3 deg T2D: [ DN: 100 DE: 200 ON: 10 OE: 20 ]\n"
             "GRID: R NOZONES: CM: 3 deg T2D: [ A11: 0.8 A12: 0.6 A21: -0.6 A22: 0.8 DN: 5 ]\n"
             "GRID: P NOZONES: CM: 3 deg\n");
    Lbh p = lbh(20, 4), back;
    Neh plain, shifted, rotated;
    tk_lbh_to_grid(t.ctx, &p, &plain, t.wgs, tk_find_grid(t.ctx, "P"));
    tk_lbh_to_grid(t.ctx, &p, &shifted, t.wgs, tk_find_grid(t.ctx, "T"));
    EXPECT_NEAR(d(shifted.N - plain.N), 90, 1e-6);  // DN − ON
    EXPECT_NEAR(d(shifted.E - plain.E), 180, 1e-6);
    const Grid* r = tk_find_grid(t.ctx, "R");
    tk_lbh_to_grid(t.ctx, &p, &rotated, t.wgs, r);
    EXPECT_NEAR(d(rotated.N), d(0.8L * plain.N + 0.6L * plain.E + 5), 1e-6);
    tk_grid_to_lbh(t.ctx, &rotated, &back, t.wgs, r);
    EXPECT_NEAR(d(back.B), d(p.B), 1e-7);
    EXPECT_NEAR(d(back.L), d(p.L), 1e-9);
    // (A matrix without an inverse is refused when grid.cfg is read.)
    EXPECT_THROW(tk_t2d_apply(t.ctx, &plain, tk_find_grid(t.ctx, "T")->zones[0].T2D, &plain), FatalError);
}

TEST(Grid, ZoneErrors) {
    Tk t;
    t.use_real_databases();
    const Datum* w = tk_find_datum(t.ctx, "WGS84");
    const Grid* utm = tk_find_grid(t.ctx, "UTM");
    Lbh p = lbh(10, 10), back;
    Neh n;
    EXPECT_THROW(tk_lbh_to_grid_zone(t.ctx, &p, &n, w, utm, "61"), FatalError);
    EXPECT_EQ(t.messages(), "velmor: fatal error\nvelmor: no such zone <61>\n");
    Tk u;
    u.use_real_databases();
    n.zone = "99";
    EXPECT_THROW(tk_grid_to_lbh(u.ctx, &n, &back, tk_find_datum(u.ctx, "WGS84"), tk_find_grid(u.ctx, "UTM")),
                 FatalError);
    EXPECT_EQ(u.messages(), "velmor: fatal error\nvelmor: invalid grid zone\n");
}

// The point forms tell the host what became of the point and say nothing
// themselves: the host names its record.
TEST(Grid, PointStatusesWithoutMessages) {
    Tk t;
    t.use_real_databases();
    const Datum* w = tk_find_datum(t.ctx, "WGS84");
    const Grid* utm = tk_find_grid(t.ctx, "UTM");
    GridPoint out;
    const std::string z61 = "61", z32 = "32";
    EXPECT_EQ(tk_lbh_to_grid_point(t.ctx, lbh(47, 8), w, utm, nullptr, out), PointStatus::converted);
    EXPECT_EQ(tk_zone_text(out), "32T");
    EXPECT_EQ(tk_lbh_to_grid_point(t.ctx, lbh(47, 8), w, utm, &z32, out), PointStatus::converted);
    EXPECT_EQ(tk_lbh_to_grid_point(t.ctx, lbh(10, 10), w, utm, &z61, out), PointStatus::no_such_zone);
    EXPECT_EQ(tk_lbh_to_grid_point(t.ctx, lbh(-33.9, 18.4), tk_find_datum(t.ctx, "OSGB36"), tk_find_grid(t.ctx, "BNG"),
                                   nullptr, out),
              PointStatus::outside_grid);
    Lbh back;
    EXPECT_EQ(tk_grid_point_to_lbh(t.ctx, 5262139, 500000, 0, "99X", back, w, utm), PointStatus::no_such_zone);
    EXPECT_EQ(tk_grid_point_to_lbh(t.ctx, 5262139, 500000, 0, "32T", back, w, utm), PointStatus::converted);
    EXPECT_NEAR(static_cast<double>(back.L * 180 / PI), 9, 1e-9);
    EXPECT_EQ(t.messages(), "");
}

TEST(Grid, NamedZoneOutsideItsWidth) {
    Tk t;
    t.use_real_databases();
    const Datum* w = tk_find_datum(t.ctx, "WGS84");
    const Grid* utm = tk_find_grid(t.ctx, "UTM");
    Lbh p = lbh(47, 10.5L), back;  // zone 32, given in zone 33
    Neh n;
    tk_lbh_to_grid_zone(t.ctx, &p, &n, w, utm, "33");
    EXPECT_EQ(n.zone, "33T");
    EXPECT_LT(d(n.E), 500000 - 250000);
    tk_grid_to_lbh(t.ctx, &n, &back, w, utm);
    EXPECT_NEAR(d(back.L), d(p.L), 1e-9);
}

}  // namespace
