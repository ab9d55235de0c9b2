// SPDX-License-Identifier: MIT
// The library's process-wide state, its reporter and its messages.
//
// Everything terrakit remembers between calls (database lists, aliases,
// variables, limits, the program name) lives in one Context that the host
// owns and passes to every operation, so each test can start afresh.
#pragma once

#include <cmath>
#include <cstdio>
#include <deque>
#include <functional>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "terrakit/types.hpp"
#include "terrakit/variables.hpp"

namespace terrakit {

// Why the library stopped an operation: the operation failed, or a
// database could not be read at all. What either means for its run is the
// host's business.
enum class Failure { failed, unreadable_database };

// Thrown by the default fatal handler.
struct FatalError : std::runtime_error {
    Failure failure;
    explicit FatalError(Failure f) : std::runtime_error("terrakit fatal error"), failure(f) {}
};

// Message codes of the reporter.
enum Code {
    TK_MSG_TEXT = 0,
    TK_NO_ELLIPSOID = 1,
    TK_NO_DATUM = 2,
    TK_DIVIDE = 3,
    TK_MEMORY = 4,
    TK_NO_GRID = 6,
    TK_OPEN = 7,
    TK_READ = 8,
    TK_WRITE = 9,
    TK_NOT_XYZ = 10,
    TK_NOT_NEH = 11,
    TK_NOT_TDT = 12,
    TK_NOT_GRID = 13,
    TK_NO_ZONE = 14,
    TK_NOT_LBH = 15,
    TK_NOT_M = 16,
    TK_NOT_A = 17,
    TK_SOURCE_TARGET = 18,
    TK_FILE_NOT_FOUND = 20,
};

inline constexpr const char* tk_version_text = "terrakit v9L4";

// One loaded database: records in a stable pool, the newest definition of a
// name found first, and the alias table (one level).
template <typename Record>
struct Database {
    std::deque<Record> pool;
    std::unordered_map<std::string, Record*> by_name;  // last definition wins
    std::unordered_map<std::string, std::string> aliases;  // last alias wins
    int line = 1;  // scanner line counter

    bool empty() const { return pool.empty(); }
    Record* add(Record r) {
        pool.push_back(std::move(r));
        Record* p = &pool.back();
        by_name[p->name] = p;
        return p;
    }
};

// Krüger's series constants of the figure projected last: a run of points
// on one datum computes them once.
struct TmSeries {
    real a = -1, b = -1;  // the figure they are for
    real A = 0;           // rectifying radius
    real alpha[5] = {};   // forward, 1..4
    real beta[5] = {};    // inverse, 1..4
    double alpha_d[5] = {}, beta_d[5] = {};  // the same rounded, for the recurrence
};

// The parts of the Swiss latitude search that depend on the figure and the
// latitude of origin B0 alone.
struct ChOrigin {
    real e = 0, B0 = 0;
    real F0 = 0;  // e·ln tan(π/4 + asin(e sin B0)/2): F(B0) less S
    // A point r of isometric latitude next to B0, from which the root is
    // found: tanh r, r − e·atanh(e·tanh r), its latitude, tan of half that.
    double tr = 0;
    real r_part = NAN, Br = 0;
    double half_tan = 0;
};

// The Swiss projection's constants for the figure and latitude of origin
// projected last: a run of points in one zone works them out once.
struct ChSetup {
    real a = -1, e2 = -1, B0 = NAN;  // what they are for
    real e = 0, R = 0, alpha = 0, b0 = 0, K = 0;
    real sin_b0 = 0, cos_b0 = 0;  // of b0, by the double functions
    ChOrigin origin;
};

// What the cartesian-to-geodetic conversion works out from the figure and
// the limit alone, for those it met last.
struct GeodeticSetup {
    real a = -1, e2 = -1;  // the figure
    real b = 0, ep2 = 0;   // a·sqrt(1 − e2), e2/(1 − e2)
    real eps = NAN;        // the limit
    int last = -1;         // lattice_last(eps)
};

// The zone a zone text named last, so that a run of points in one zone
// does not search the grid's zones for each (UTM has sixty, and a banded
// text is looked for twice). Keyed by the grid and its zone list.
struct ZoneLookup {
    const Grid* grid = nullptr;
    const Zone* zones = nullptr;
    std::size_t count = 0;
    std::string text;
    const Zone* zone = nullptr;
    int band = -1;
};

// Whether the zones of the grid a longitude was placed in last are pairwise
// disjoint, and the zone it fell in: where no two zones share a longitude,
// one inside the last zone is in no other, so the search over the zones
// (sixty for UTM) is skipped. Keyed by the grid and its zone list.
struct ZoneChoice {
    const Grid* grid = nullptr;
    const Zone* zones = nullptr;
    std::size_t count = 0;
    bool disjoint = false;
    const Zone* last = nullptr;
};

struct Context {
    std::string progname = "terrakit";
    real eps_xyz = 1e-12L;  // cartesian-to-geodetic latitude search
    real eps_ch = 1e-12L;   // CH inverse latitude search
    real eps_tm = 1e-12L;   // TM inverse isometric-latitude search
    // The three searches step by step, evaluating their function at every
    // step: the reference whose steps the fast forms must end on (they may
    // differ from it in the last bits, never in a printed digit); and the
    // plain forms of the shortcuts beside them.
    bool stepwise_searches = false;
    // The TM series summed term by term: the reference for the recurrence,
    // which must give the same printed digits.
    bool direct_series = false;
    TmSeries tm_series;
    ChSetup ch_setup;
    GeodeticSetup geodetic_setup;
    ZoneLookup last_zone;
    ZoneChoice zone_choice;

    std::FILE* err = stderr;  // messages, without a writer of the host
    // Where message lines go: the text alone, and whether it asks for the
    // bell; the host adds its prefix. Empty: "<progname>: ", the text, the
    // bell (on a terminal only) and the line end on `err`.
    std::function<void(std::string_view text, bool bell)> write_line;
    // Stray database characters of one line not yet told: they go out as
    // one message before the next message or at the end of the file.
    struct {
        std::string text;
        int line = 0;
        std::string path;
    } strays;
    // Called after a fatal report; must not return. Empty: FatalError is
    // thrown.
    std::function<void(Failure why)> on_fatal;

    // Searched after the current directory and PATH, in order. The library
    // knows no directory of its own: the host says where its databases are
    // installed.
    std::vector<std::string> data_dirs;

    std::optional<std::string> ell_path, datum_path, grid_path;
    Database<Ellipsoid> ellipsoids;
    Database<Datum> datums;
    Database<Grid> grids;
    Datum* temporary = nullptr;  // "_temporary_", once defined

    Variables vars;
};

// One message line through the host's writer (or the default on `err`).
void tk_write_line(Context& ctx, std::string_view text, bool bell);

// The reporter: "<prog>: fatal error" first when fatal, then the message of
// `code`. Returns only when not fatal.
void tk_error(Context& ctx, bool fatal, int code, std::string_view arg);
[[noreturn]] void tk_fatal(Context& ctx, int code, std::string_view arg);
[[noreturn]] void tk_end(Context& ctx, Failure why = Failure::failed);

// Grammar line of the database parsers: "<prog>: <msg> in line <n> while
// processing <path>" with or without the bell.
// A stray database character that the scanner skips: the strays of a line
// are shown together on a message line of their own, by the next message or
// tk_flush_strays; a control character is escaped ("\x1b") so that it
// cannot act on the terminal.
void tk_show_stray(Context& ctx, char c, int line, std::string_view path);
void tk_flush_strays(Context& ctx);

void tk_parse_message(Context& ctx, std::string_view msg, int line, std::string_view path, bool bell = true);

// A database entry whose values the conversions cannot use: the grammar
// line with what is wrong, then the end of the run (255). Reading on would
// let a later conversion divide by zero or search forever.
[[noreturn]] void tk_bad_entry(Context& ctx, std::string_view what, int line, std::string_view path);

// A value for a message, the same in every locale.
std::string tk_number_text(real v);

const char* tk_version();
// The release number the package files carry ("9.4").
const char* tk_release();

// Runs `f`; running out of memory inside it is the library's own fatal
// report, "not enough memory for <TERRAKIT data>".
template <typename F>
auto tk_guard_memory(Context& ctx, F f) -> decltype(f()) {
    try {
        return f();
    } catch (const std::bad_alloc&) {
        tk_fatal(ctx, TK_MEMORY, "TERRAKIT data");
    }
}

// Full path of `name`: the current directory, each PATH element, then the
// data directories. None when it is in none of them.
std::optional<std::string> tk_locate_file(const Context& ctx, const std::string& name);
// The same, with the TK_FILE_NOT_FOUND message (not fatal) when not found.
std::optional<std::string> tk_find_file(Context& ctx, const std::string& name);

// Database paths, searched on first call.
const std::optional<std::string>& tk_ell_path(Context& ctx);
const std::optional<std::string>& tk_datum_path(Context& ctx);
const std::optional<std::string>& tk_grid_path(Context& ctx);

// Whole contents of a database file (fatal TK_OPEN when it cannot be opened).
std::string tk_read_database(Context& ctx, const std::string& path);

}  // namespace terrakit
