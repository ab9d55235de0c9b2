// SPDX-License-Identifier: MIT
// The three database grammars, the database search and the lookups.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>

#include "tk_fixture.hpp"

using namespace terrakit;
using tktest::Tk;

namespace {

// Feeds short texts to the ellipsoid, datum and grid parsers, then compares the messages collected
// by the test context with exact strings and reads the stored records back through the lookups.
// Parse errors and duplicates come back as a message from a call that returns, while unusable
// values and unknown names throw FatalError. Records live in the context, so a fresh Tk starts a
// test without entries from another one, and an ellipsoid has to be parsed before a datum that
// refers to it. Later tests change directory and PATH to exercise the file search, load the
// shipped databases, and check how typed names are matched or answered with suggestions.
const char* const ELL_PATH = "ell.cfg";
const char* const DATUM_PATH = "datum.cfg";
const char* const GRID_PATH = "grid.cfg";

TEST(EllCfg, FiguresFromTwoParameters) {
    Tk t;
    // The three entries cover the pairs a with b, b with 1/f, and a with f, in either order and
    // across a line break. A length without a unit counts as metres, km multiplies by 1000, and
    // the unit may be in capitals.
    tk_parse_ell(t.ctx, "ELLIPSOID: K a: 6378 km b: 6357 km\n"
                        "ELLIPSOID: I 1/f: 298.25\n  b: 6356751.3\n"
                        "ELLIPSOID: Mx f: 0.003 a: 6378000 M\n",
                 ELL_PATH);
    EXPECT_EQ(t.messages(), "");
    const Ellipsoid* k = tk_find_ellipsoid(t.ctx, "K");
    EXPECT_EQ(k->a, 6378000);
    EXPECT_EQ(k->b, 6357000);
    // The figures are compared exactly, so the expected value is computed in real and not typed as
    // a decimal: (6378000 - 6357000) / 6378000, about 0.00329.
    real f = (k->a - k->b) / k->a;
    EXPECT_EQ(k->f, f);
    EXPECT_EQ(k->e2, 2 * f - f * f);
    const Ellipsoid* i = tk_find_ellipsoid(t.ctx, "I");
    EXPECT_EQ(i->f, 1 / 298.25L);
    EXPECT_EQ(i->a, i->b / (1 - i->f));
    // The literal is a double cast to real because 6356751.3 has no exact binary form and the
    // parser's number carries the rounding of a double. Where real is wider, an L suffix would
    // give a slightly different value and the exact comparison would fail. 298.25 above is exact
    // in binary, so its suffix does no harm.
    EXPECT_EQ(i->b, static_cast<real>(6356751.3));
    const Ellipsoid* m = tk_find_ellipsoid(t.ctx, "Mx");
    EXPECT_EQ(m->b, m->a * (1 - static_cast<real>(0.003)));
}

TEST(EllCfg, ParseErrorsNameTheirLine) {
    struct Case {
        const char* text;
        const char* message;  // empty: no message
        int defined;          // ellipsoids defined before the error
    } cases[] = {
        {"ELLIPSOID: X a: 1\n\nELLIPSOID: Y", "parse error in line 3", 0},  // only a
        {"ELLIPSOID: X a: 1 a: 2\n", "parse error in line 1", 0},          // a twice
        {"ELLIPSOID: X f: 0.1 1/f: 10\n", "parse error in line 1", 0},     // f with 1/f
        {"ELLIPSOID: X a: 2 b: 1\nELLIPSOID: Y A: 2 b: 1\n", "parse error in line 2", 1},
        {"ELLIPSOID: X a: 2 b: 1\n# the rest is ignored\n ELLIPSOID: bad", "", 1},
        {"ELLIPSOID: X a: 5. b: 1\n", "parse error in line 1", 0},  // no trailing point
        {"", "parse error in line 1", 0},
    };
    for (const Case& c : cases) {
        Tk t;
        tk_parse_ell(t.ctx, c.text, ELL_PATH);
        std::string expect = *c.message ? std::string("velmor: ") + c.message + " while processing ell.cfg\n" : "";
        EXPECT_EQ(t.messages(), expect) << c.text;
        EXPECT_EQ(t.ctx.ellipsoids.pool.size(), static_cast<std::size_t>(c.defined)) << c.text;
    }
}

// The alias stands between the two definitions of X and still leads to a = 4. Its target is
// therefore settled by name at lookup, not bound to the definition that came before it.
TEST(EllCfg, AliasAndLastDefinitionWin) {
    Tk t;
    tk_parse_ell(t.ctx, "ELLIPSOID: X a: 2 b: 1 ALIAS: Y X ELLIPSOID: X a: 4 b: 3", ELL_PATH);
    EXPECT_EQ(tk_find_ellipsoid(t.ctx, "Y")->a, 4);
}

// A zero typed as b ends with this general message, without a name or line. A zero that only
// results from the other parameters, such as a with f: 1, gets the detailed message tested below.
TEST(EllCfg, InvalidParametersAreFatal) {
    Tk t;
    EXPECT_THROW(tk_parse_ell(t.ctx, "ELLIPSOID: X b: 0 f: 0.1", ELL_PATH), FatalError);
    EXPECT_EQ(t.messages(), "velmor: fatal error\nvelmor: invalid ellipsoid parameters\n");
}

// An ell.cfg for the datum tests.
void with_ellipsoid(Tk& t) { tk_parse_ell(t.ctx, "ELLIPSOID: E a: 6378137 1/f: 298.257223563", ELL_PATH); }

// Entries whose values no conversion can use, and numbers a double cannot
// hold (a substitute would define another figure or shift), end the load
// with the file, the line and the value, before any point is converted.
TEST(Databases, UnusableEntriesEndTheRun) {
    // Several messages show derived values: f: -0.5 gives b = 6378137 * 1.5 = 9567205.5, and b
    // with f: 1.5 gives a = 6378137 / -0.5 = -12756274. 1.0e308 can be read, but as km it becomes
    // 1e311 m, beyond a double, and is shown as inf. The last transform has the determinant 2 * 2
    // - 4 * 1 = 0. Ellipsoid and datum checks report the line where the entry starts, grid checks
    // the line of the value, and unreadable numbers their own line.
    struct Case {
        const char* db;
        const char* text;
        const char* message;
    } cases[] = {
        {"ell", "ELLIPSOID: X\n a: 1.0e999 b: 1", "number out of range <1.0e999> in line 2"},
        {"datum", "DATUM: D ELLIPSOID: E\n dx: -1.0e999", "number out of range <-1.0e999> in line 2"},
        {"grid", "GRID: G KN: 1.0e999", "number out of range <1.0e999> in line 1"},
        {"ell", "ELLIPSOID: X a: 6378137 1/f: 298\nELLIPSOID: Y\n a: -1 b: 1", "invalid ellipsoid <Y>: semi-major axis -1 m in line 2"},
        {"ell", "ELLIPSOID: Y a: 6000000 b: 6400000", "invalid ellipsoid <Y>: semi-minor axis 6400000 m above the semi-major axis 6000000 m in line 1"},
        {"ell", "ELLIPSOID: Y a: 6378137 f: -0.5", "invalid ellipsoid <Y>: semi-minor axis 9567205.5 m above the semi-major axis 6378137 m in line 1"},
        {"ell", "ELLIPSOID: Y b: 6378137 f: 1.5", "invalid ellipsoid <Y>: semi-major axis -12756274 m in line 1"},
        {"ell", "ELLIPSOID: Y a: 6378137 f: 1", "invalid ellipsoid <Y>: semi-minor axis 0 m in line 1"},
        {"ell", "ELLIPSOID: Y a: 1.0e308 km f: 0.5", "invalid ellipsoid <Y>: semi-major axis inf m in line 1"},
        {"datum", "DATUM: D\n a: 6378137\n b: 7000000\n dx: 1", "invalid ellipsoid of datum <D>: semi-minor axis 7000000 m above the semi-major axis 6378137 m in line 1"},
        {"datum", "DATUM: D ELLIPSOID: E\n s: -100 %", "invalid datum <D>: scale -1 not above -1 in line 1"},
        {"datum", "DATUM: D ELLIPSOID: E\n dz: 1.0e307 km", "invalid datum <D>: dz inf in line 1"},
        {"grid", "GRID: G\nZONE: 1 CM: 3 deg W: 6 deg\nZONE: 2\n W: 0 deg", "invalid grid <G>: W 0 deg outside (0, 360] deg in line 4"},
        {"grid", "GRID: G NOZONES: W: 361 deg", "invalid grid <G>: W 361 deg outside (0, 360] deg in line 1"},
        {"grid", "GRID: G NOZONES: CM: -1.0e300 deg", "invalid grid <G>: CM -1e+300 deg outside [-360, 360] deg in line 1"},
        {"grid", "GRID: G TYPE:CH NOZONES: L0: 400 deg", "invalid grid <G>: L0 400 deg outside [-360, 360] deg in line 1"},
        {"grid", "GRID: G TYPE:CH NOZONES:\n B0: 90 deg", "invalid grid <G>: B0 90 deg outside (-90, 90) deg in line 2"},
        {"grid", "GRID: G KN: 0 NOZONES:", "invalid grid <G>: KN 0 not above 0 in line 1"},
        {"grid", "GRID: G KE: -0.9996 NOZONES:", "invalid grid <G>: KE -0.9996 not above 0 in line 1"},
        {"grid", "GRID: G OS: 1.0e300 km NOZONES:", "invalid grid <G>: OS 1e+303 m out of range in line 1"},
        {"grid", "GRID: G NOZONES: OE: 1.0e9 m", "invalid grid <G>: OE 1000000000 m out of range in line 1"},
        {"grid", "GRID: G NOZONES:\nT2D: [ DN: 1.0e300 km ]", "invalid grid <G>: DN 1e+303 m out of range in line 2"},
        {"grid", "GRID: G NOZONES:\nT2D: [ A11: 2 A12: 4 A21: 1 A22: 2 ]", "invalid grid <G>: 2D transform without an inverse in line 2"},
    };
    for (const Case& c : cases) {
        Tk t;
        with_ellipsoid(t);
        std::string db = c.db;
        // A plain try block is used because the exception's failure member has to be checked too,
        // which EXPECT_THROW does not offer. ADD_FAILURE does not leave the loop, so a text that
        // is wrongly accepted still lets the remaining cases run.
        try {
            if (db == "ell") tk_parse_ell(t.ctx, c.text, ELL_PATH);
            if (db == "datum") tk_parse_datum(t.ctx, c.text, DATUM_PATH);
            if (db == "grid") tk_parse_grid(t.ctx, c.text, GRID_PATH);
            ADD_FAILURE() << c.text << ": no fatal end";
        } catch (const FatalError& e) {
            EXPECT_EQ(e.failure, Failure::failed) << c.text;
        }
        EXPECT_EQ(t.messages(), std::string("velmor: ") + c.message + " while processing " + db + ".cfg\n") << c.text;
    }
}

// An underflow reads as 0.
TEST(Databases, UnderflowReadsAsZero) {
    Tk under;
    with_ellipsoid(under);
    // The smallest positive double is about 4.9e-324, so both numbers vanish. Unlike an overflow
    // this is accepted without a message. The comparisons with 0 below would also hold for a
    // negative zero.
    tk_parse_datum(under.ctx, "DATUM: D ELLIPSOID: E\n dx: 1.5e-400 m\n dy: -2.0e-999\n", DATUM_PATH);
    EXPECT_EQ(under.messages(), "");
    EXPECT_EQ(tk_find_datum(under.ctx, "D")->dx, 0);
    EXPECT_EQ(tk_find_datum(under.ctx, "D")->dy, 0);
}

// The edges that stay usable.
TEST(Databases, UsableEdgesOfTheRanges) {
    Tk t;
    // A sphere passes because b may equal a, only b above a is refused. In the next two texts -99
    // % leaves a scale factor of 0.01, 360 and -360 deg are included limits, B0 has to stay
    // strictly inside 90 deg, and 1.0e5 km is 1e8 m, still accepted where 1.0e9 m is not.
    tk_parse_ell(t.ctx, "ELLIPSOID: S a: 6371000 b: 6371000 ELLIPSOID: E a: 6378137 1/f: 298.257223563", ELL_PATH);
    tk_parse_datum(t.ctx, "DATUM: D ELLIPSOID: S\n s: -99 %\n", DATUM_PATH);
    tk_parse_grid(t.ctx, "GRID: G NOZONES: W: 360 deg CM: -360 deg OE: 1.0e5 km\nGRID: C TYPE:CH NOZONES: B0: -89.9 deg\n",
                  GRID_PATH);
    EXPECT_EQ(t.messages(), "");
    EXPECT_EQ(tk_find_ellipsoid(t.ctx, "S")->f, 0);
    EXPECT_EQ(tk_find_grid(t.ctx, "G")->zones[0].W, 2 * PI);
}

TEST(DatumCfg, AnglesScalesAndLengths) {
    const real sec = PI / 180 / 3600;
    // A leading minus applies to the whole angle: -1 deg 30 min is -1.5 deg and not -0.5. On a
    // zero first part it has no effect, so -0 deg 0 min 1.5 sec is positive. The degree sign is
    // the single Latin-1 byte B0, and 2 deg 30 min 36 sec makes 2 + 0.5 + 0.01 = 2.51 deg. The
    // member pointer lets one loop check angles, scales and lengths.
    struct Case {
        const char* line;
        real Datum::*field;
        real value;
    } cases[] = {
        {"wx: -0 deg 0 min 1.5 sec", &Datum::wx, 1.5L * sec},
        {"wx: -1.5 sec", &Datum::wx, -1.5L / 3600 * PI / 180},
        {"wy: -1 deg 30 min", &Datum::wy, -1.5L * PI / 180},
        {"wy: 2 \xB0 30 ' 36 \"", &Datum::wy, 2.51L * PI / 180},
        {"wz: 1 DEG", &Datum::wz, PI / 180},
        {"wz: -30 min 36 sec", &Datum::wz, -(30.0L / 60 + 36.0L / 3600) * PI / 180},
        {"wz: 45 min", &Datum::wz, 45.0L / 60 * PI / 180},
        {"s: 3.5 ppm", &Datum::s, 3.5L / 1e6},
        {"s: 2 %", &Datum::s, 2.0L / 100},
        {"s: 1.5e-6", &Datum::s, static_cast<real>(1.5e-6)},
        {"dx: 1.5 km", &Datum::dx, 1500},
        {"dy: -12 m", &Datum::dy, -12},
    };
    for (const Case& c : cases) {
        Tk t;
        with_ellipsoid(t);
        tk_parse_datum(t.ctx, std::string("DATUM: D ELLIPSOID: E\n") + c.line + "\n", DATUM_PATH);
        EXPECT_EQ(t.messages(), "") << c.line;
        const Datum* d = tk_find_datum(t.ctx, "D");
        // The cast to double removes differences in the last bits of real that come from another
        // order of multiplication. For the larger angles the limit then asks for the same double,
        // since neighbours near 0.0438 rad (2.51 deg) lie about 7e-18 apart.
        EXPECT_NEAR(static_cast<double>(d->*c.field), static_cast<double>(c.value), 1e-18) << c.line;
    }
}

TEST(DatumCfg, InlineFigureAndAliases) {
    Tk t;
    // A datum may carry its own figure in place of a named ellipsoid, here from b and 1/f. Quotes
    // allow blanks, commas and parentheses in a name. Looking up an alias returns the record of
    // its target, so the name read back is D.
    tk_parse_datum(t.ctx,
                   "DATUM: D b: 6356752.314 m\n1/f: 298.257223563\ndx: 1\n"
                   "ALIAS: \"Name, with (spaces).\" D\n"
                   "ALIAS: Other D ALIAS: Chain Other\n",
                   DATUM_PATH);
    EXPECT_EQ(t.messages(), "");
    EXPECT_EQ(tk_find_datum(t.ctx, "Name, with (spaces).")->name, "D");
    EXPECT_EQ(tk_find_datum(t.ctx, "Other")->b, static_cast<real>(6356752.314));
    // One level only: the target of an alias is not resolved again.
    EXPECT_THROW(tk_find_datum(t.ctx, "Chain"), FatalError);
    // The message gives Other and not Chain: the alias itself was found, but its target is
    // searched among the datums only.
    EXPECT_EQ(t.messages(), "velmor: fatal error\nvelmor: datum <Other> not found in database\n");
}

TEST(DatumCfg, ErrorsDuplicatesAndStrayCharacters) {
    struct Case {
        const char* text;
        const char* message;
        int defined;
    } cases[] = {
        // The second keyword on a value line is shown and skipped; its number
        // becomes a second value.
        {"DATUM: D ELLIPSOID: E\ndx: 1 dy: 2\n",
         "velmor: stray characters dy: skipped in line 2 while processing datum.cfg\n"
         "velmor: parse error in line 2 while processing datum.cfg\n",
         1},
        {"DATUM: A ELLIPSOID: E dx: 1\nDATUM: D ELLIPSOID: E\ndx: 1\n\ndx: 2\n",
         "velmor: duplicate <dx> statement in line 5 while processing datum.cfg\n", 1},
        {"DATUM: D ELLIPSOID: E\ns: 1 ppm\ns: 2 ppm\n",
         "velmor: duplicate <s> statement in line 3 while processing datum.cfg\n", 0},
        // Zero is "unset": giving it again is no duplicate.
        {"DATUM: D ELLIPSOID: E\ndx: 0\ndx: 5\n", "", 1},
        {"DATUM: D ELLIPSOID: E\n", "velmor: parse error in line 2 while processing datum.cfg\n", 0},
        {"DATUM: D ELLIPSOID: E\nwx: 1\n", "velmor: parse error in line 3 while processing datum.cfg\n", 0},
        // A digit in the initial condition ends the input.
        {"DATUM: D ELLIPSOID: E dx: 1\n7 DATUM: X\n", "", 1},
        {"DATUM: D ELLIPSOID: E 7 dx: 1\n", "velmor: parse error in line 1 while processing datum.cfg\n", 0},
    };
    for (const Case& c : cases) {
        Tk t;
        with_ellipsoid(t);
        tk_parse_datum(t.ctx, c.text, DATUM_PATH);
        EXPECT_EQ(t.messages(), c.message) << c.text;
        EXPECT_EQ(t.ctx.datums.pool.size(), static_cast<std::size_t>(c.defined)) << c.text;
    }
}

// With identical spelling the later definition wins. Names that differ only in case are separate
// datums and follow the order tested in NamesMatchIgnoringCaseAndKeepTheirOwnSpelling.
TEST(DatumCfg, SecondDefinitionWins) {
    Tk t;
    with_ellipsoid(t);
    tk_parse_datum(t.ctx, "DATUM: D ELLIPSOID: E\ndx: 1\nDATUM: D ELLIPSOID: E\ndx: 2\n", DATUM_PATH);
    EXPECT_EQ(tk_find_datum(t.ctx, "D")->dx, 2);
}

// The ellipsoid is looked up while the datum is read, so a wrong name ends the load itself and
// does not wait for the first use of the datum.
TEST(DatumCfg, UnknownEllipsoidEndsTheLoad) {
    Tk t;
    with_ellipsoid(t);
    EXPECT_THROW(tk_parse_datum(t.ctx, "DATUM: D ELLIPSOID: Nope\ndx: 1\n", DATUM_PATH), FatalError);
    EXPECT_EQ(t.messages(), "velmor: fatal error\nvelmor: ellipsoid <Nope> not found in database\n");
}

TEST(GridCfg, SettingsWarningsAndTransforms) {
    Tk t;
    // Within a grid, a zone or a transform the first value of a setting stays and a repeat is only
    // reported, the reverse of repeated ellipsoid and datum definitions, where the last wins.
    // Inside the brackets ON and OE belong to the transform, so OE: 6 there leaves the zone's 500
    // km alone. A setting that does not fit the grid type is reported and its field stays 0.
    tk_parse_grid(t.ctx,
                  "GRID: G KN: 0.5 KE: 0.25 ON: 1 km OS: 2 km KN: 9\n"
                  "ZONE: 32N CM: 9 deg W: 6 deg OE: 500 km CM: 1 deg\n"
                  "  T2D: [ DN: 1 km DE: 2 A11: 2 A12: 0.5\n A21: 0.25 A22: 3 ON: 5 OE: 6 DN: 7 ]\n"
                  "GRID: C TYPE:CH\nNOZONES: CM: 5 deg L0: 7 deg B0: 46 deg L0: 8 deg\n"
                  "GRID: T NOZONES: L0: 1 deg\n",
                  GRID_PATH);
    EXPECT_EQ(t.messages(),
              "velmor: duplicate KN definitions in grid (ignored)\n"
              "velmor: duplicate CM definitions in zone (ignored)\n"
              "velmor: duplicate definitions in 2D transform (ignored)\n"
              "velmor: no CM defined for this grid type (ignored)\n"
              "velmor: duplicate L0 definitions in zone (ignored)\n"
              "velmor: no L0 defined for this grid type (ignored)\n");
    const Grid* g = tk_find_grid(t.ctx, "G");
    EXPECT_EQ(g->KN, static_cast<real>(0.5));
    EXPECT_EQ(g->KE, static_cast<real>(0.25));
    EXPECT_EQ(g->ON, 1000);
    EXPECT_EQ(g->OS, 2000);
    // This has to be a fatal assertion, because indexing an empty vector on the next line would be
    // undefined. The null check on T2D below guards its dereferences in the same way.
    ASSERT_EQ(g->zones.size(), 1u);
    const Zone& z = g->zones[0];
    EXPECT_EQ(z.name, "32N");
    EXPECT_EQ(z.CM, 9 * PI / 180);
    EXPECT_EQ(z.OE, 500000);
    ASSERT_NE(z.T2D, nullptr);
    EXPECT_EQ(z.T2D->DN, 1000);
    EXPECT_EQ(z.T2D->A21, static_cast<real>(0.25));
    EXPECT_EQ(z.T2D->OE, 6);
    const Grid* c = tk_find_grid(t.ctx, "C");
    EXPECT_EQ(c->type, CH);
    EXPECT_EQ(c->zones[0].name, "");
    EXPECT_EQ(c->zones[0].CM, 0);
    EXPECT_EQ(c->zones[0].L0, 7 * PI / 180);
    EXPECT_EQ(tk_find_grid(t.ctx, "T")->zones[0].L0, 0);
}

TEST(GridCfg, DatumOfTheGrid) {
    Tk t;
    tk_parse_grid(t.ctx,
                  "GRID: N DATUM: OSGB36 KN: 0.9996 DATUM: WGS84\nNOZONES: CM: -2 deg\n"
                  "GRID: C TYPE:CH DATUM: CH1903 NOZONES: L0: 7 deg\n"
                  "GRID: U ZONE: 1 CM: 3 deg\n",
                  GRID_PATH);
    EXPECT_EQ(t.messages(), "velmor: duplicate DATUM definitions in grid (ignored)\n");
    EXPECT_EQ(tk_find_grid(t.ctx, "N")->datum, "OSGB36");  // the first stays
    EXPECT_EQ(tk_find_grid(t.ctx, "N")->KN, static_cast<real>(0.9996));
    EXPECT_EQ(tk_find_grid(t.ctx, "C")->datum, "CH1903");
    EXPECT_EQ(tk_find_grid(t.ctx, "U")->datum, "");  // none: any datum

    Tk bad;
    tk_parse_grid(bad.ctx, "GRID: N DATUM: 12 NOZONES: CM: -2 deg\n", GRID_PATH);
    EXPECT_EQ(bad.messages(), "velmor: parse error in line 1 while processing grid.cfg\n");
}

// An error inside a zone, such as an angle without a unit or an empty transform, discards the
// grid. An error after a finished zone does not: in the second text KN comes too late, yet H
// already has its zone and both grids are counted.
TEST(GridCfg, ParseErrors) {
    struct Case {
        const char* text;
        const char* message;
        int defined;
    } cases[] = {
        {"GRID: G\nKN: 1\n", "velmor: parse error in line 3 while processing grid.cfg\n", 0},  // no zone
        {"GRID: G ZONE: 1\nGRID: H ZONE: 1 KN: 2\n", "velmor: parse error in line 2 while processing grid.cfg\n",
         2},
        {"GRID: G TYPE: TM ZONE: 1\n", "velmor: parse error in line 1 while processing grid.cfg\n", 0},
        {"GRID: G ZONE: 1 CM: 3\n", "velmor: parse error in line 2 while processing grid.cfg\n", 0},
        {"GRID: G ZONE: 1 T2D: [ ]\n", "velmor: parse error in line 1 while processing grid.cfg\n", 0},
        // A stray character in a transform is shown and skipped.
        {"GRID: G ZONE: 1 T2D: [ DN: 5 ; ]\n", "velmor: stray characters ; skipped in line 1 while processing grid.cfg\n",
         1},
        {"GRID: G ZONE: 1\n# rest ignored", "", 1},
    };
    for (const Case& c : cases) {
        Tk t;
        tk_parse_grid(t.ctx, c.text, GRID_PATH);
        EXPECT_EQ(t.messages(), c.message) << c.text;
        EXPECT_EQ(t.ctx.grids.pool.size(), static_cast<std::size_t>(c.defined)) << c.text;
    }
}

// The search: current directory, then PATH, then the data directories.
class FileSearch : public ::testing::Test {
protected:
    // Directory and PATH belong to the whole process, so they are saved here and put back in
    // TearDown, which GoogleTest also runs after a fatal assertion in the test body. PATH is
    // copied into a string because a later setenv may invalidate the pointer from getenv.
    void SetUp() override {
        char buf[4096];
        ASSERT_NE(getcwd(buf, sizeof buf), nullptr);
        cwd_ = buf;
        const char* p = std::getenv("PATH");
        path_ = p ? p : "";
    }
    void TearDown() override {
        ASSERT_EQ(chdir(cwd_.c_str()), 0);
        setenv("PATH", path_.c_str(), 1);
    }
    std::string cwd_, path_;
};

TEST_F(FileSearch, CurrentDirectoryThenPathThenDataDirs) {
    testsupport::TempDir here, a, b, data;
    b.write("datum.cfg", "x");
    data.write("datum.cfg", "x");
    data.write("grid.cfg", "x");
    ASSERT_EQ(chdir(here.path().c_str()), 0);
    // Directory a has no datum.cfg and the empty element between the colons finds none either, so
    // the search goes on to b. It stops there although the data directory holds the file too, and
    // only grid.cfg is taken from that directory.
    setenv("PATH", (a.path() + "::" + b.path()).c_str(), 1);
    Tk t;
    t.ctx.data_dirs = {data.path()};
    EXPECT_EQ(tk_find_file(t.ctx, "datum.cfg"), b.path() + "/datum.cfg");
    EXPECT_EQ(tk_find_file(t.ctx, "grid.cfg"), data.path() + "/grid.cfg");
    // Written only now, so that the same call first finds the copy in PATH and then the one in the
    // current directory. A hit there comes back as the bare name, without a directory.
    here.write("datum.cfg", "x");
    EXPECT_EQ(tk_find_file(t.ctx, "datum.cfg"), "datum.cfg");
    EXPECT_EQ(t.messages(), "");
    // The search itself does not throw: it reports the file and returns an empty optional. Ending
    // the run is left to the lookups, as the next test shows.
    EXPECT_EQ(tk_find_file(t.ctx, "ell.cfg"), std::nullopt);
    EXPECT_EQ(t.messages(), "velmor: file not found: ell.cfg \n");
}

TEST_F(FileSearch, MissingAndUnreadableDatabasesEndTheRun) {
    testsupport::TempDir here;
    ASSERT_EQ(chdir(here.path().c_str()), 0);
    setenv("PATH", "", 1);
    Tk t;
    EXPECT_THROW(tk_find_datum(t.ctx, "WGS84"), FatalError);
    EXPECT_EQ(t.messages(), "velmor: file not found: datum.cfg \n");

    Tk u;
    // A path set in the context is opened directly, without the search, and the failure reads
    // differently: "cannot open" with the full path after a fatal error line. The lookup above,
    // which had to search, gives only "file not found".
    u.ctx.grid_path = here.file("missing/grid.cfg");
    EXPECT_THROW(tk_find_grid(u.ctx, "UTM"), FatalError);
    EXPECT_EQ(u.messages(), "velmor: fatal error\nvelmor: cannot open <" + here.file("missing/grid.cfg") + ">\n");
}

TEST(Databases, ShippedDatabasesLoadCleanly) {
    Tk t;
    t.use_real_databases();
    // The first lookup of a kind loads its database, so these three calls are what brings up any
    // parse message, and the check after them covers the loading of all three files.
    tk_find_datum(t.ctx, "WGS84");
    tk_find_grid(t.ctx, "UTM");
    tk_find_ellipsoid(t.ctx, "WGS84");
    EXPECT_EQ(t.messages(), "");
    for (const char* name : {"WGS84", "NAD83", "NAD27", "ED50", "OSGB36", "CH1903", "DHDN", "Tokyo", "AGD66"})
        EXPECT_EQ(tk_find_datum(t.ctx, name)->name, name);
    // Datum names that OziExplorer writes.
    struct Alias {
        const char* ozi;
        const char* datum;
    } aliases[] = {{"WGS 84", "WGS84"},       {"European 1950", "ED50"}, {"Ord Srvy Grt Britn", "OSGB36"},
                   {"NAD27 CONUS", "NAD27"},  {"NAD83", "NAD83"},        {"CH-1903", "CH1903"},
                   {"Potsdam Rauenberg DHDN", "DHDN"}, {"Tokyo", "Tokyo"}, {"WGS 72", "WGS72"}};
    for (const Alias& a : aliases) EXPECT_EQ(tk_find_datum(t.ctx, a.ozi)->name, a.datum) << a.ozi;
    const Grid* utm = tk_find_grid(t.ctx, "UTM");
    EXPECT_EQ(utm->zones.size(), 60u);
    // The stored zones begin with 60, whereas tk_zone_names, tested further down, lists the same
    // grid from 1 to 60. Code that indexes zones must not take the position for the zone number.
    EXPECT_EQ(utm->zones.front().name, "60");
    for (const char* g : {"BNG", "LV03", "GK", "IrishGrid"}) EXPECT_EQ(tk_find_grid(t.ctx, g)->name, g);
    EXPECT_EQ(t.messages(), "");
}

TEST(Databases, UnknownNamesAreFatal) {
    Tk t;
    t.use_real_databases();
    EXPECT_THROW(tk_find_grid(t.ctx, "UTMX"), FatalError);
    EXPECT_EQ(t.messages(), "velmor: fatal error\nvelmor: grid <UTMX> not found in database\n");
}

TEST(Databases, FatalHandlerOfTheHost) {
    Tk t;
    t.use_real_databases();
    std::optional<Failure> seen;
    // The handler leaves by its own exception, and the lookup has to let that pass instead of
    // throwing FatalError, so an int is expected. The optional tells a handler that was not called
    // from one that got a value.
    t.ctx.on_fatal = [&](Failure why) {
        seen = why;
        throw 42;
    };
    EXPECT_THROW(tk_find_datum(t.ctx, "nope"), int);
    EXPECT_EQ(seen, Failure::failed);
}

TEST(Databases, NamesMatchIgnoringCaseAndKeepTheirOwnSpelling) {
    Tk t;
    tk_parse_ell(t.ctx, "ELLIPSOID: E a: 6378137 1/f: 298.257223563\n", ELL_PATH);
    t.ctx.ell_path = ELL_PATH;
    tk_parse_datum(t.ctx,
                   "DATUM: Tokyo ELLIPSOID: E dx: 1 m\ndy: 2 m\ndz: 3 m\n"
                   "DATUM: TOKYO ELLIPSOID: E dx: 7 m\ndy: 8 m\ndz: 9 m\n"
                   "DATUM: OSGB36 ELLIPSOID: E dx: 4 m\ndy: 5 m\ndz: 6 m\n"
                   "ALIAS: OSGB OSGB36\n",
                   DATUM_PATH);
    ASSERT_EQ(t.messages(), "");
    // tk_match_datum returns the matched name in its own spelling, so osgb in any case gives the
    // alias OSGB, while tk_find_datum goes on to the datum OSGB36. An incomplete or empty name
    // matches nothing and leaves the result name empty, without a message.
    struct Case {
        const char* typed;
        const char* own;  // empty: no match
    } cases[] = {
        {"Tokyo", "Tokyo"}, {"TOKYO", "TOKYO"},  // the exact spelling before any other
        {"tokyo", "Tokyo"},                      // else the first definition in the file
        {"osgb36", "OSGB36"}, {"Osgb", "OSGB"},  // aliases too
        {"OSGB3", ""},        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(tk_match_datum(t.ctx, c.typed).name, c.own) << c.typed;
    // The lookups take the same names; the alias leads to its datum.
    EXPECT_EQ(tk_find_datum(t.ctx, "tokyo")->dx, 1);
    EXPECT_EQ(tk_find_datum(t.ctx, "osgb")->name, "OSGB36");
    // The names in file order, aliases after them, each once.
    std::vector<std::string> alias_of;
    // alias_of runs parallel to the names: empty for a datum, the target for an alias. The extra
    // parentheses keep the commas in the braces from splitting the macro's arguments.
    EXPECT_EQ(tk_datum_names(t.ctx, &alias_of), (std::vector<std::string>{"Tokyo", "TOKYO", "OSGB36", "OSGB"}));
    EXPECT_EQ(alias_of, (std::vector<std::string>{"", "", "", "OSGB36"}));
    // A slip offers the datum once, not its alias beside it.
    EXPECT_EQ(tk_match_datum(t.ctx, "OSGB3").near, std::vector<std::string>{"OSGB36"});
    EXPECT_EQ(t.messages(), "");
}

TEST(Databases, NearNamesAreFewAndClosestFirst) {
    const std::vector<std::string> names = {"WGS84", "WGS72", "NAD83", "NAD27", "ED50",  "CH1903",
                                            "DHDN",  "OSGB36", "Pulkovo1942", "ETRS89", "Ireland1965"};
    // Two swapped letters count as a small slip, so WGS48 offers WGS84 but not WGS72, where two
    // digits differ. Pulkovo is four characters short and is found as the beginning of a name.
    // Equally good names keep the order of the list, as WGS shows, and a single letter like X
    // offers nothing.
    struct Case {
        const char* typed;
        std::vector<std::string> near;
    } cases[] = {
        {"WGS48", {"WGS84"}},            // two letters swapped
        {"wsg84", {"WGS84"}},            // in any case
        {"NAD8", {"NAD83"}},             // a letter missing
        {"ED5O", {"ED50"}},              // a letter for a digit
        {"Pulkovo", {"Pulkovo1942"}},    // the start of a name
        {"NZGD2000", {}},                // nothing like it
        {"X", {}},
        {"WGS", {"WGS84", "WGS72"}},
    };
    for (const Case& c : cases) EXPECT_EQ(tk_near_names(names, c.typed), c.near) << c.typed;
    // Never more than three.
    EXPECT_EQ(tk_near_names({"AB1", "AB2", "AB3", "AB4"}, "AB").size(), 3u);
}

TEST(Grids, ZoneNamesMatchWithTheirBandInEitherCase) {
    Tk t;
    t.use_real_databases();
    struct Case {
        const char* grid;
        const char* typed;
        const char* own;
    } cases[] = {
        {"UTM", "32", "32"}, {"UTM", "32t", "32T"}, {"UTM", "32T", "32T"},
        {"UTM", "32I", ""},  // I is no band letter
        {"UTM", "61", ""},  {"GK", "3", "3"},
    };
    for (const Case& c : cases) EXPECT_EQ(tk_match_zone(t.ctx, c.grid, c.typed).name, c.own) << c.typed;
    std::vector<std::string> utm = tk_zone_names(t.ctx, "UTM");
    ASSERT_EQ(utm.size(), 60u);
    EXPECT_EQ(utm.front(), "1");
    EXPECT_EQ(utm.back(), "60");
    // A grid without named zones gives an empty list here, although the parser stores one zone
    // with an empty name for NOZONES.
    EXPECT_TRUE(tk_zone_names(t.ctx, "BNG").empty());
    EXPECT_EQ(t.messages(), "");
}

}  // namespace
