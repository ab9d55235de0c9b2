// SPDX-License-Identifier: MIT
// Scanner and grammar of datum.cfg.
#include <cmath>

#include "terrakit/database.hpp"
#include "terrakit/datum.hpp"
#include "terrakit/ellipsoid.hpp"
#include "terrakit/grammar.hpp"
#include "terrakit/scan.hpp"

namespace terrakit {

namespace {

// Turns datum.cfg text into datum records and aliases in ctx.datums. The scanner hands out one
// token at a time, and a parameter keyword switches it to a mode for that kind of value until the
// line ends. The parser looks one token ahead, gathers an entry's figure and shift parameters,
// runs the checks on them and adds the record. Both sides take line numbers for messages from the
// one counter in ctx.datums. Scanning has to stay in step with the grammar, since the mode depends
// on the last keyword read.
enum Token {
    END,
    DATUM,
    ELLIPSOID,
    ALIAS,
    A,
    B,
    F,
    INVF,
    // DX to S must stay consecutive and in this order: parameter() takes la - DX as an index, so
    // WX gives 3, and is_parameter() tests the range.
    DX,
    DY,
    DZ,
    WX,
    WY,
    WZ,
    S,
    NAME,
    STRING,
    NUMBER,
    METRE,
    KILOMETRE,
    DEG,
    MIN,
    SEC,
    PERCENT,
    PPM,
    STRAY,  // internal: a skipped character
};

// Start conditions: after a parameter keyword only its kind of value is
// recognised, up to the end of the line.
enum Condition { INITIAL, NUMBER_COND, LENGTH_COND, ANGLE_COND, SCALE_COND };

struct DatumScanner {
    Context& ctx;
    std::string_view s;
    // Refers to ctx.datums.line, which therefore has to outlive the scanner.
    int& line;
    std::size_t p = 0;
    Condition cond = INITIAL;
    // Holds the last NAME or STRING, without quotes. The next one overwrites it, so the parser
    // copies a name before it advances.
    std::string text;
    double number = 0;
    std::string_view path;

    static bool name_char(unsigned char c) {
        return scan::is_letter(c) || scan::is_digit(c) || c == '(' || c == ')' || c == '_' || c == '-' || c == '.';
    }
    // A line end is not among these characters, so a quoted string has to close on the line where
    // it opens.
    static bool string_char(unsigned char c) { return name_char(c) || c == ' ' || c == ','; }

    // Reads a token outside a value by longest match; p must be inside the text. A keyword beats a
    // name because its colon makes it longer: "DATUM:" has 6 characters, the name "DATUM" only 5.
    Token initial() {
        struct Fixed {
            const char* text;
            Token tok;
            Condition next;
        };
        static constexpr Fixed keywords[] = {
            {"DATUM:", DATUM, INITIAL},    {"ELLIPSOID:", ELLIPSOID, INITIAL}, {"ALIAS:", ALIAS, INITIAL},
            {"a:", A, LENGTH_COND},        {"b:", B, LENGTH_COND},             {"f:", F, NUMBER_COND},
            {"1/f:", INVF, NUMBER_COND},   {"dx:", DX, LENGTH_COND},           {"dy:", DY, LENGTH_COND},
            {"dz:", DZ, LENGTH_COND},      {"wx:", WX, ANGLE_COND},            {"wy:", WY, ANGLE_COND},
            {"wz:", WZ, ANGLE_COND},       {"s:", S, SCALE_COND},
        };
        const Fixed* kw = scan::longest_keyword(s, p, keywords);
        std::size_t best = kw ? std::string_view(kw->text).size() : 0;
        std::size_t name = scan::name_length(s, p, name_char);
        std::size_t str = 0;
        if (s[p] == '"') {
            std::size_t i = p + 1;
            while (i < s.size() && string_char(scan::byte(s[i]))) ++i;
            // Without a closing quote str stays 0, and the opening quote then ends the input.
            if (i < s.size() && s[i] == '"') str = i + 1 - p;
        }
        if (name > best && name >= str) {
            text.assign(s.substr(p, name));
            p += name;
            return NAME;
        }
        if (str > best) {
            // str counts both quotes: "ED 50" measures 7 with them, and 5 characters are kept.
            text.assign(s.substr(p + 1, str - 2));
            p += str;
            return STRING;
        }
        if (!kw) return END;  // any other character, a digit too, ends the input
        p += best;
        cond = kw->next;
        return kw->tok;
    }

    Token value() {
        std::size_t num = scan::number_length(s, p);
        std::size_t best = num;
        Token tok = num ? NUMBER : END;
        // Only a strictly longer match replaces the current one, so on a tie the earlier candidate
        // stays.
        auto unit = [&](bool match, std::size_t n, Token t) {
            if (match && n > best) {
                best = n;
                tok = t;
            }
        };
        unsigned char c = scan::byte(s[p]);
        switch (cond) {
        case LENGTH_COND:
            unit(scan::starts_with(s, p, "km"), 2, KILOMETRE);
            unit(c == 'm', 1, METRE);
            break;
        case ANGLE_COND:
            unit(scan::starts_with_nocase(s, p, "deg"), 3, DEG);
            unit(c == 0xB0 || c == 0xF8, 1, DEG);
            unit(scan::starts_with_nocase(s, p, "min"), 3, MIN);
            unit(c == '\'', 1, MIN);
            unit(scan::starts_with_nocase(s, p, "sec"), 3, SEC);
            unit(c == '"', 1, SEC);
            break;
        case SCALE_COND:
            unit(c == '%', 1, PERCENT);
            unit(scan::starts_with(s, p, "ppm"), 3, PPM);
            break;
        default: break;
        }
        if (tok == NUMBER) number = scan::number_value(ctx, s, p, best, line, path);
        if (best == 0) {
            // A stray character inside a value: shown and skipped. It goes to
            // the message stream so that it can never mix with data written
            // to standard output.
            tk_show_stray(ctx, static_cast<char>(c), line, path);
            ++p;
            return STRAY;
        }
        p += best;
        return tok;
    }

    // Skips blanks, line ends and comments, then picks the scanner for the current mode. For "dx:
    // 89.5 m ; note" it returns DX, NUMBER and METRE, drops the comment and goes back to INITIAL
    // at the line end.
    Token next() {
        for (;;) {
            if (p >= s.size()) return END;
            // Keywords are not recognised here, so each parameter needs a line of its own: after
            // "dx: 1 m" the letters of a "dy:" on the same line would be skipped as strays.
            if (cond != INITIAL && s[p] != ' ' && s[p] != '\t' && s[p] != '\r' && s[p] != '\n' && s[p] != ';') {
                Token t = value();
                if (t == STRAY) continue;
                return t;
            }
            char c = s[p];
            if (c == ' ' || c == '\t' || c == '\r') {
                ++p;
            } else if (c == '\n') {
                ++line;
                ++p;
                cond = INITIAL;
            } else if (c == ';') {
                while (p < s.size() && s[p] != '\n') ++p;
            } else {
                break;
            }
        }
        return initial();
    }
};

// Each grammar method starts with its first token already in la and, when it succeeds, leaves la
// on the token after its last. A false result ends the whole parse; entries added before it stay
// in ctx.datums.
struct DatumParser {
    Context& ctx;
    DatumScanner sc;
    const std::string& path;
    Token la = END;
    bool stopped = false;  // a duplicate parameter stops the parse
    real pending[7] = {0, 0, 0, 0, 0, 0, 0};  // dx dy dz wx wy wz s

    void advance() { la = sc.next(); }

    // The values are positional and must follow the field order of grammar::Units.
    static constexpr grammar::Units<Token> units{NUMBER, METRE, KILOMETRE, DEG, MIN, SEC};
    bool length(real& out) { return grammar::length(*this, units, out); }
    bool angle(real& out) { return grammar::angle(*this, units, out); }

    // Reduces the scale to a plain number: "2 ppm" becomes 0.000002, "1 %" becomes 0.01, and a
    // number without a unit is taken as it is.
    bool scale(real& out) {
        if (la != NUMBER) return false;
        out = sc.number;
        advance();
        if (la == PERCENT) {
            out /= 100;
            advance();
        } else if (la == PPM) {
            out /= 1e6;
            advance();
        }
        return true;
    }

    // Inline figure: two of a, b, f, 1/f in one of the ten orders.
    bool figure(Ellipsoid& out) {
        static constexpr grammar::FigureTokens<Token> figure_tokens{A, B, F, INVF};
        // The order is a, b, f, 1/f, and 0 means not given: "a: 6378388" with "1/f: 297" yields
        // 6378388, 0, 0, 297.
        real v[4] = {0, 0, 0, 0};
        if (!grammar::figure(*this, units, figure_tokens, v)) return false;
        out = tk_make_ellipsoid(ctx, v[0], v[1], v[2], v[3]);
        return true;
    }

    // One parameter into its pending slot; false on a syntax error or a
    // duplicate (which has been reported and stops the parse).
    bool parameter() {
        static constexpr const char* names[7] = {"dx", "dy", "dz", "wx", "wy", "wz", "s"};
        int k = la - DX;
        int line = sc.line;  // the keyword's line: a value never crosses a line end
        advance();
        real v = 0;
        // Slots 0 to 2 are lengths, 3 to 5 angles and 6 the scale.
        bool ok = k <= 2 ? length(v) : k <= 5 ? angle(v) : scale(v);
        if (!ok) return false;
        if (pending[k] != 0) {
            tk_parse_message(ctx, std::string("duplicate <") + names[k] + "> statement", line, path);
            // Tells grammar::entries that a message is out, so that it does not add "parse error"
            // to it.
            stopped = true;
            return false;
        }
        pending[k] = v;
        return true;
    }

    static bool is_parameter(Token t) { return t >= DX && t <= S; }

    // Moves the pending values into the record and clears them, so that the next entry starts from
    // zeros. The slots must be in the same order as pending.
    Datum make_datum(const std::string& name, const Ellipsoid& e) {
        Datum d;
        d.name = name;
        d.a = e.a;
        d.b = e.b;
        d.f = e.f;
        d.e2 = e.e2;
        real* slots[7] = {&d.dx, &d.dy, &d.dz, &d.wx, &d.wy, &d.wz, &d.s};
        for (int i = 0; i < 7; ++i) {
            *slots[i] = pending[i];
            pending[i] = 0;
        }
        return d;
    }

    bool entry() {
        auto alias_name = [](Token t) { return t == NAME || t == STRING; };
        // Only the new name may be a quoted string; the name it stands for must be a plain NAME.
        if (la == ALIAS) return grammar::alias(*this, NAME, ctx.datums.aliases, alias_name);
        if (la != DATUM) return false;
        int line = sc.line;
        advance();
        if (la != NAME) return false;
        std::string name = sc.text;
        advance();
        Ellipsoid e;
        if (la == ELLIPSOID) {
            advance();
            if (la != NAME) return false;
            // The figure is copied into e. It needs no check here, because the ell.cfg parser
            // checks each figure it reads.
            e = *tk_find_ellipsoid(ctx, sc.text);
            advance();
        } else if (!figure(e)) {
            return false;
        } else {
            std::string problem = tk_figure_problem(e.a, e.b, e.f);
            if (!problem.empty()) tk_bad_entry(ctx, "invalid ellipsoid of datum <" + name + ">: " + problem, line, path);
        }
        // At least one shift parameter is required, so a datum without a shift still has to state
        // one, such as "dx: 0".
        if (!is_parameter(la)) return false;
        while (is_parameter(la))
            if (!parameter()) return false;
        Datum d = make_datum(name, e);
        std::string problem = tk_shift_problem(d);
        if (!problem.empty()) tk_bad_entry(ctx, "invalid datum <" + name + ">: " + problem, line, path);
        ctx.datums.add(std::move(d));
        return true;
    }

    // A text without entries gives "parse error", because an entry is tried before END is looked
    // for.
    void parse() {
        grammar::entries(*this, END, true, [this] { return entry(); }, [this] { return stopped; });
    }
};

}  // namespace

void tk_parse_datum(Context& ctx, std::string_view text, const std::string& path) {
    ctx.datums.line = 1;
    DatumParser parser{ctx, DatumScanner{ctx, text, ctx.datums.line, 0, INITIAL, {}, 0, path}, path};
    parser.parse();
    // Runs after a failed parse as well, since parse() returns normally on a syntax error.
    tk_flush_strays(ctx);
}

const Datum* tk_find_datum(Context& ctx, const std::string& name) {
    return find_record(ctx, ctx.datums, tk_datum_path, tk_parse_datum, name, TK_NO_DATUM);
}

}  // namespace terrakit
