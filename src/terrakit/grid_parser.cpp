// SPDX-License-Identifier: MIT
// Scanner and grammar of grid.cfg.
#include <algorithm>
#include <cmath>

#include "terrakit/database.hpp"
#include "terrakit/grammar.hpp"
#include "terrakit/grid.hpp"
#include "terrakit/scan.hpp"

namespace terrakit {

namespace {

// Beyond any false northing or easting of a grid on this planet, metres.
constexpr real max_length = 1e8L;

// The order carries meaning. END is zero and is what longest() returns when nothing matches. T_DN
// to T_A22 must stay contiguous and in this sequence, because transform() tests that range and
// subtracts T_DN to get an array index.
enum Token {
    END,
    GRID,
    ZONE,
    NOZONES,
    TYPE,
    ALIAS,
    KN,
    KE,
    CM,
    L0,
    B0,
    W,
    ON,
    OS,
    OE,
    T2D,
    DATUM,
    DEG,
    MIN,
    SEC,
    METRE,
    KILOMETRE,
    NUMBER,
    NAME,
    ZONENAME,
    TYPE_TM,
    TYPE_CH,
    LBRACKET,
    RBRACKET,
    T_DN,
    T_DE,
    T_ON,
    T_OE,
    T_A11,
    T_A12,
    T_A21,
    T_A22,
};

// Which words the scanner recognises depends on the keyword before them: ZONE:, TYPE: and T2D:
// each switch to their own condition, and the end of that construct returns to INITIAL.
enum Condition { INITIAL, ZONE_NAME_COND, TYPE_COND, TRANSFORM_COND };

struct Fixed {
    const char* text;
    Token tok;
};

// Turns the text into tokens for GridParser, one per call of next(). The fields text and number
// belong to the latest token that sets them, so the parser must copy them before it advances. The
// line counter is a reference to the caller's, which keeps it current for messages raised
// elsewhere.
struct GridScanner {
    Context& ctx;
    std::string_view s;
    int& line;
    std::size_t p = 0;
    Condition cond = INITIAL;
    std::string text;
    double number = 0;
    std::string_view path;

    static bool word_char(unsigned char c) { return scan::is_letter(c) || scan::is_digit(c) || c == '_'; }

    // Longest of a keyword table, the units and NUMBER; `name` adds NAME
    // (which loses a tie with a keyword or unit).
    Token longest(const Fixed* table, std::size_t count, bool angles, bool name) {
        std::size_t best = 0;
        Token tok = END;
        // Only a strictly longer match replaces the best one, so the order of the offers settles
        // ties. For "km" the unit and a two-letter name are equally long, and KILOMETRE wins
        // because it is offered first.
        auto offer = [&](bool match, std::size_t n, Token t) {
            if (match && n > best) {
                best = n;
                tok = t;
            }
        };
        for (std::size_t i = 0; i < count; ++i) {
            std::string_view w(table[i].text);
            offer(scan::starts_with(s, p, w), w.size(), table[i].tok);
        }
        // This reads s[p] unchecked, so p must be below s.size() on entry. The unsigned type lets
        // the comparisons with byte values above 127 work where plain char is signed.
        unsigned char c = scan::byte(s[p]);
        if (angles) {
            offer(scan::starts_with_nocase(s, p, "deg"), 3, DEG);
            offer(c == 0xB0 || c == 0xF8, 1, DEG);
            offer(scan::starts_with_nocase(s, p, "min"), 3, MIN);
            offer(c == '\'', 1, MIN);
            offer(scan::starts_with_nocase(s, p, "sec"), 3, SEC);
            offer(c == '"', 1, SEC);
        }
        // A single m also matches the start of "min", but there MIN offers three characters and
        // wins when angles are allowed.
        offer(c == 'm' || c == 'M', 1, METRE);
        offer(scan::starts_with_nocase(s, p, "km"), 2, KILOMETRE);
        std::size_t num = scan::number_length(s, p);
        offer(num > 0, num, NUMBER);
        if (name) {
            std::size_t n = scan::name_length(s, p, word_char);
            offer(n > 0, n, NAME);
        }
        // Only the winning candidate is converted, and before p moves, since both the number and
        // the name are read from the start of the token.
        if (tok == NUMBER) number = scan::number_value(ctx, s, p, best, line, path);
        if (tok == NAME) text.assign(s.substr(p, best));
        // Without a match best is 0, so p stays on the offending character and END is returned.
        // The transform condition relies on this to skip that character itself.
        p += best;
        return tok;
    }

    // The colon is part of each keyword, so "ZONE" alone is no ZONE token. The condition changes
    // as soon as the keyword is scanned, because the parser's next advance() must already read
    // under the new rules.
    Token initial() {
        static constexpr Fixed keywords[] = {
            {"GRID:", GRID}, {"ZONE:", ZONE}, {"NOZONES:", NOZONES}, {"TYPE:", TYPE}, {"ALIAS:", ALIAS},
            {"KN:", KN},     {"KE:", KE},     {"CM:", CM},           {"L0:", L0},     {"B0:", B0},
            {"W:", W},       {"ON:", ON},     {"OS:", OS},           {"OE:", OE},     {"T2D:", T2D},
            {"DATUM:", DATUM},
        };
        Token t = longest(keywords, std::size(keywords), true, true);
        if (t == ZONE) cond = ZONE_NAME_COND;
        if (t == TYPE) cond = TYPE_COND;
        if (t == T2D) cond = TRANSFORM_COND;
        return t;  // END for any other character: the input ends there
    }

    // A character that is shown and skipped goes to the message stream, so
    // that it can never mix with data written to standard output.
    void stray() { tk_show_stray(ctx, s[p++], line, path); }

    // Each pass either returns a token or moves p forward, so the loop ends. A break leaves the
    // switch only and starts another pass after a skipped character.
    Token next() {
        for (;;) {
            if (p >= s.size()) return END;
            char c = s[p];
            switch (cond) {
            case INITIAL:
                return scan::skip_space(s, p, line) ? initial() : END;
            case ZONE_NAME_COND:
                if (c == ' ' || c == '\t') {
                    ++p;
                } else if (c == '\n') {
                    stray();
                } else if (word_char(scan::byte(c))) {
                    // The first character has already been tested, hence the start at 1. Zone
                    // names may begin with a digit: "ZONE: 32" yields ZONENAME with the text "32",
                    // where INITIAL could read a NUMBER.
                    std::size_t n = 1;
                    while (p + n < s.size() && word_char(scan::byte(s[p + n]))) ++n;
                    text.assign(s.substr(p, n));
                    p += n;
                    cond = INITIAL;
                    return ZONENAME;
                } else {
                    // Neither p nor the condition changes here, so further calls return END again
                    // and the parser's check for ZONENAME fails.
                    return END;
                }
                break;
            case TYPE_COND:
                if (c == '\n') {
                    stray();
                } else if (scan::starts_with(s, p, "TM") || scan::starts_with(s, p, "CH")) {
                    Token t = s[p] == 'T' ? TYPE_TM : TYPE_CH;
                    p += 2;
                    cond = INITIAL;
                    return t;
                } else {
                    return END;
                }
                break;
            case TRANSFORM_COND:
                if (c == ' ' || c == '\t' || c == '\r') {
                    ++p;
                } else if (c == '\n') {
                    // Line ends are counted here by hand because this condition does not go
                    // through skip_space.
                    ++line;
                    ++p;
                } else {
                    static constexpr Fixed words[] = {
                        {"[", LBRACKET}, {"]", RBRACKET}, {"DN:", T_DN},   {"DE:", T_DE},
                        {"ON:", T_ON},   {"OE:", T_OE},   {"A11:", T_A11}, {"A12:", T_A12},
                        {"A21:", T_A21}, {"A22:", T_A22},
                    };
                    // Angle units and names are switched off, so an unknown word is not taken as a
                    // token but skipped one character at a time as strays. ON: and OE: give T_ON
                    // and T_OE here, not the grid and zone keywords of the same spelling.
                    Token t = longest(words, std::size(words), false, false);
                    if (t == END) {
                        stray();
                        break;
                    }
                    if (t == RBRACKET) cond = INITIAL;
                    return t;
                }
                break;
            }
        }
    }
};

// The flags record which settings were given, apart from their values, so that an explicit 0
// counts as given and a later duplicate is recognised.
struct PendingZone {
    Zone zone;
    bool cm = false, w = false, oe = false, l0 = false, b0 = false, t2d = false;
};

// The grid is built here and reaches ctx.grids only once its whole entry has parsed, so an entry
// that breaks off adds nothing.
struct PendingGrid {
    Grid grid;
    bool ke = false, kn = false, on = false, os = false, datum = false;
};

// A recursive descent parser with one token of lookahead: la is the first token not yet consumed.
// Rules return false when the tokens do not fit the grammar, while values that fit but are
// unusable go to bad(), which does not return.
struct GridParser {
    Context& ctx;
    GridScanner sc;
    const std::string& path;
    Token la = END;

    void advance() { la = sc.next(); }
    void warn(const char* text) { tk_error(ctx, false, TK_MSG_TEXT, text); }

    // The first value of a setting stays; a later one is warned about.
    void set_once(bool& given, real& slot, real v, const char* duplicate) {
        if (given) {
            warn(duplicate);
        } else {
            given = true;
            slot = v;
        }
    }

    // Tells the shared length and angle rules which of this scanner's tokens play which part.
    static constexpr grammar::Units<Token> units{NUMBER, METRE, KILOMETRE, DEG, MIN, SEC};
    bool length(real& out) { return grammar::length(*this, units, out); }
    bool angle(real& out) { return grammar::angle(*this, units, out); }

    bool number(real& out) {
        if (la != NUMBER) return false;
        // The value must be taken before advance(), which may scan another number into the same
        // field.
        out = sc.number;
        advance();
        return true;
    }

    // A grid-wide setting; the first value of each stays.
    bool grid_setting(PendingGrid& g) {
        Token t = la;
        // Taken before advance(), so that a message names the line of the keyword even if its
        // value stands further down.
        int line = sc.line;
        advance();
        if (t == DATUM) {
            // The datum's name; whether datum.cfg has it is the host's
            // question when it uses the grid.
            if (la != NAME) return false;
            if (g.datum) warn("duplicate DATUM definitions in grid (ignored)");
            else g.grid.datum = sc.text;
            g.datum = true;
            advance();
            return true;
        }
        real v = 0;
        // The scales are plain numbers without a unit, the false northings are lengths.
        bool ok = t == KE || t == KN ? number(v) : length(v);
        if (!ok) return false;
        // The inverse divides by the scales; false northings beyond any
        // planet's size only come from a slip.
        if (t == KE || t == KN) {
            if (!(std::isfinite(static_cast<double>(v)) && v > 0))
                bad(g.grid.name, std::string(t == KE ? "KE" : "KN") + " " + tk_number_text(v) + " not above 0", line);
        } else {
            check_length(g.grid.name, t == ON ? "ON" : "OS", v, line);
        }
        // The checks above run before the duplicate test, so a repeated setting must be valid too:
        // a second KN of 0 is refused, not merely ignored.
        if (t == KE) set_once(g.ke, g.grid.KE, v, "duplicate KE definitions in grid (ignored)");
        if (t == KN) set_once(g.kn, g.grid.KN, v, "duplicate KN definitions in grid (ignored)");
        if (t == ON) set_once(g.on, g.grid.ON, v, "duplicate ON definitions in grid (ignored)");
        if (t == OS) set_once(g.os, g.grid.OS, v, "duplicate OS definitions in grid (ignored)");
        return true;
    }

    // The noreturn promise lets callers go on without a return of their own, and it holds only as
    // long as tk_bad_entry never returns.
    [[noreturn]] void bad(const std::string& grid, const std::string& what, int line) {
        tk_bad_entry(ctx, "invalid grid <" + grid + ">: " + what, line, path);
    }
    // The limit itself is allowed, and infinities and NaN are refused. For example, 100000 km is
    // 1e8 m and passes, while 100001 km does not.
    void check_length(const std::string& grid, const char* name, real v, int line) {
        if (!(std::isfinite(static_cast<double>(v)) && std::fabs(v) <= max_length))
            bad(grid, std::string(name) + " " + tk_number_text(v) + " m out of range", line);
    }
    // An angle within lo..hi degrees, each end included unless open.
    void check_angle(const std::string& grid, const char* name, real v, int lo, int hi, bool lo_open, bool hi_open,
                     int line) {
        // The value comes in radians and is compared in degrees, the unit the bounds and the
        // message use.
        real deg = v * 180 / PI;
        bool ok = std::isfinite(static_cast<double>(deg)) && (lo_open ? deg > lo : deg >= lo) &&
                  (hi_open ? deg < hi : deg <= hi);
        if (!ok) {
            bad(grid,
                std::string(name) + " " + tk_number_text(deg) + " deg outside " + (lo_open ? "(" : "[") +
                    std::to_string(lo) + ", " + std::to_string(hi) + (hi_open ? ")" : "]") + " deg",
                line);
        }
    }

    // T2D "[" items "]": a new anonymous TDT variable with the values.
    bool transform(const std::string& grid, const Tdt*& out) {
        int line = sc.line;
        advance();
        if (la != LBRACKET) return false;
        advance();
        Tdt t;
        bool given[8] = {};
        // The slots follow the token order from T_DN to T_A22, as do the given flags and the names
        // below. A12, for instance, has k = 5 and so fills t.A12. All three arrays and the enum
        // must change together.
        real* slots[8] = {&t.DN, &t.DE, &t.ON, &t.OE, &t.A11, &t.A12, &t.A21, &t.A22};
        int items = 0;
        while (la >= T_DN && la <= T_A22) {
            int k = la - T_DN;
            advance();
            real v = 0;
            // The first four items are offsets and take a length, the other four are matrix
            // elements and take a bare number.
            if (!(k <= 3 ? length(v) : number(v))) return false;
            set_once(given[k], *slots[k], v, "duplicate definitions in 2D transform (ignored)");
            ++items;
        }
        // An empty pair of brackets is a syntax error, as is anything but a closing bracket after
        // the last item.
        if (items == 0 || la != RBRACKET) return false;
        static constexpr const char* names[8] = {"DN", "DE", "ON", "OE", "A11", "A12", "A21", "A22"};
        // The final values are checked once the list is complete, so items left at their defaults
        // are covered, and a duplicate that was ignored is not.
        for (int k = 0; k < 8; ++k) {
            if (k < 4) check_length(grid, names[k], *slots[k], line);
            if (!std::isfinite(static_cast<double>(*slots[k])))
                bad(grid, std::string(names[k]) + " " + tk_number_text(*slots[k]) + " out of range", line);
        }
        // Grid coordinates go back through the inverse: a matrix without one
        // is refused here, not at the first point.
        if (t.A11 * t.A22 - t.A12 * t.A21 == 0) bad(grid, "2D transform without an inverse", line);
        advance();
        // The variable is made only after every check has passed.
        out = tk_new_tdt(ctx, &t);
        return true;
    }

    // Reads settings in any order until a token that is none of them, which stays in la for the
    // caller. A zone with no settings at all is therefore accepted and keeps its defaults.
    bool zone_settings(const std::string& grid, PendingZone& z, int type) {
        for (;;) {
            Token t = la;
            if (t == T2D) {
                const Tdt* tdt = nullptr;
                if (!transform(grid, tdt)) return false;
                // A second T2D has been parsed, checked and created by now; only its pointer is
                // dropped.
                if (z.t2d) {
                    warn("duplicate T2D definitions in zone (ignored)");
                } else {
                    z.t2d = true;
                    z.zone.T2D = tdt;
                }
                continue;
            }
            if (t != CM && t != W && t != OE && t != L0 && t != B0) return true;
            int line = sc.line;
            advance();
            real v = 0;
            if (!(t == OE ? length(v) : angle(v))) return false;
            // Widths and origins within a turn keep the zone bounds in
            // range of their integer nanodegrees; a latitude of origin at a
            // pole has no oblique projection.
            if (t == OE) check_length(grid, "OE", v, line);
            if (t == W) check_angle(grid, "W", v, 0, 360, true, false, line);
            if (t == CM) check_angle(grid, "CM", v, -360, 360, false, false, line);
            if (t == L0) check_angle(grid, "L0", v, -360, 360, false, false, line);
            if (t == B0) check_angle(grid, "B0", v, -90, 90, true, true, line);
            // Settings foreign to the grid type are dropped with a warning, but only after their
            // range check, so an out-of-range CM is refused even in a CH grid.
            if (t == CM && type == CH) {
                warn("no CM defined for this grid type (ignored)");
                continue;
            }
            if (t == L0 && type == TM) {
                warn("no L0 defined for this grid type (ignored)");
                continue;
            }
            if (t == B0 && type == TM) {
                warn("no B0 defined for this grid type (ignored)");
                continue;
            }
            if (t == CM) set_once(z.cm, z.zone.CM, v, "duplicate CM definitions in zone (ignored)");
            if (t == W) set_once(z.w, z.zone.W, v, "duplicate W definitions in zone (ignored)");
            if (t == OE) set_once(z.oe, z.zone.OE, v, "duplicate OE definitions in zone (ignored)");
            if (t == L0) set_once(z.l0, z.zone.L0, v, "duplicate L0 definitions in zone (ignored)");
            if (t == B0) set_once(z.b0, z.zone.B0, v, "duplicate B0 definitions in zone (ignored)");
        }
    }

    // With CM 3° and W 6° the bounds are 0 and 6'000'000'000; the neighbour with CM 9° starts at
    // exactly 6'000'000'000. As holds() excludes lo_nd and includes hi_nd, 6° belongs to the first
    // zone alone.
    static Zone finish_zone(Zone z, int type) {
        // Bounds rounded to whole nanodegrees: adjacent zones then share the
        // very same edge value and tile the longitudes without a gap.
        real o = type == TM ? z.CM : z.L0;
        z.lo_nd = std::llround(static_cast<double>((o - z.W / 2) * 180 / PI * 1e9L));
        z.hi_nd = std::llround(static_cast<double>((o + z.W / 2) * 180 / PI * 1e9L));
        return z;
    }

    // The order is fixed: name, optional TYPE:, grid settings, then zones. The type has to be
    // known before the zones, since it decides which of their settings count and whether CM or L0
    // is the origin.
    bool entry() {
        auto alias_name = [](Token t) { return t == NAME; };
        if (la == ALIAS) return grammar::alias(*this, NAME, ctx.grids.aliases, alias_name);
        if (la != GRID) return false;
        advance();
        if (la != NAME) return false;
        PendingGrid g;
        g.grid.name = sc.text;
        advance();
        if (la == TYPE) {
            advance();
            if (la != TYPE_TM && la != TYPE_CH) return false;
            g.grid.type = la == TYPE_TM ? TM : CH;
            advance();
        }
        while (la == KE || la == KN || la == ON || la == OS || la == DATUM)
            if (!grid_setting(g)) return false;
        // Such a grid still gets one zone, left without a name of its own, so zone lookup needs no
        // special case for it.
        if (la == NOZONES) {
            advance();
            PendingZone z;
            if (!zone_settings(g.grid.name, z, g.grid.type)) return false;
            g.grid.zones.push_back(finish_zone(z.zone, g.grid.type));
        } else {
            if (la != ZONE) return false;
            while (la == ZONE) {
                advance();
                if (la != ZONENAME) return false;
                PendingZone z;
                z.zone.name = sc.text;
                advance();
                if (!zone_settings(g.grid.name, z, g.grid.type)) return false;
                g.grid.zones.push_back(finish_zone(z.zone, g.grid.type));
            }
        }
        // Both first_zone and find_zone return the first match, so this reversal lets a later zone
        // override an earlier one that overlaps it or has the same name.
        std::reverse(g.grid.zones.begin(), g.grid.zones.end());  // the zone defined last comes first
        // The grid is moved from here and must not be used afterwards.
        ctx.grids.add(std::move(g.grid));
        return true;
    }

    void parse() {
        grammar::entries(*this, END, true, [this] { return entry(); });
    }
};

}  // namespace

void tk_parse_grid(Context& ctx, std::string_view text, const std::string& path) {
    ctx.grids.line = 1;
    // The initialisers follow the declaration order of the GridScanner fields. The scanner binds
    // to ctx.grids.line, which is why the counter is reset first, and text and path must outlive
    // the parser.
    GridParser parser{ctx, GridScanner{ctx, text, ctx.grids.line, 0, INITIAL, {}, 0, path}, path};
    parser.parse();
    tk_flush_strays(ctx);
}

// The parser is handed over as a callback, so its signature has to stay the one find_record
// expects.
const Grid* tk_find_grid(Context& ctx, const std::string& name) {
    return find_record(ctx, ctx.grids, tk_grid_path, tk_parse_grid, name, TK_NO_GRID);
}

}  // namespace terrakit
