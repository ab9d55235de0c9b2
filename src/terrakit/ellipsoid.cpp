// SPDX-License-Identifier: MIT
#include "terrakit/ellipsoid.hpp"

#include <cmath>

#include "terrakit/database.hpp"
#include "terrakit/grammar.hpp"
#include "terrakit/scan.hpp"

namespace terrakit {

// Derives an ellipsoid's figure from two parameters, judges whether it is usable, and reads named
// ellipsoids from ell.cfg text into ctx.ellipsoids. The scanner cuts the text into tokens, and the
// parser looks one token ahead and collects the two values of an entry. Those go through the
// derivation and then the check before the record gets its name and is added. The datum parser
// sends figures written inline through the same two functions.
Ellipsoid tk_make_ellipsoid(Context& ctx, real a, real b, real f, real inv_f) {
    if (b == 0 && (a == 0 || (f == 0 && inv_f == 0))) tk_fatal(ctx, TK_MSG_TEXT, "invalid ellipsoid parameters");
    Ellipsoid e;
    if (a != 0) {
        e.a = a;
        // With a = 4 and b = 3 this gives f = 0.25.
        if (b != 0) e.f = (a - b) / a;
    }
    if (b != 0) e.b = b;
    // The tests look at the arguments: a zero argument is one to derive.
    if (f != 0) {
        e.f = f;
        // The reverse of the next line: b = 3 and f = 0.25 give a = 3 / 0.75 = 4.
        if (a == 0) e.a = e.b / (1 - e.f);
        if (b == 0) e.b = e.a * (1 - e.f);
    }
    if (inv_f != 0) {
        // For a = 6378388 and 1/f = 297, b comes out near 6356911.946.
        e.f = 1 / inv_f;
        if (a == 0) e.a = e.b / (1 - e.f);
        if (b == 0) e.b = e.a * (1 - e.f);
    }
    // Equal to 1 - (b/a)²: f = 0.25 gives 0.4375, which is 1 - 9/16.
    e.e2 = 2 * e.f - e.f * e.f;
    return e;
}

std::string tk_figure_problem(real a, real b, real f) {
    // The value is narrowed to double first, so one too large for a double is refused too.
    auto finite = [](real v) { return std::isfinite(static_cast<double>(v)); };
    if (!finite(a) || !(a > 0)) return "semi-major axis " + tk_number_text(a) + " m";
    if (!finite(b) || !(b > 0)) return "semi-minor axis " + tk_number_text(b) + " m";
    // Equal axes pass: a sphere, with f = 0, is a valid figure.
    if (b > a) return "semi-minor axis " + tk_number_text(b) + " m above the semi-major axis " + tk_number_text(a) + " m";
    if (!finite(f) || !(f >= 0 && f < 1)) return "flattening " + tk_number_text(f) + " outside [0, 1)";
    return "";
}

namespace {

// Tokens of ell.cfg.
enum Token { END, ELLIPSOID, ALIAS, A, B, F, INVF, METRE, KILOMETRE, NUMBER, NAME };

struct EllScanner {
    Context& ctx;
    std::string_view s;
    std::size_t p = 0;
    int& line;
    std::string text;  // NAME
    double number = 0;
    std::string_view path;

    static bool name_char(unsigned char c) {
        // The semicolon is a name character here, while in datum.cfg it starts a comment.
        return scan::is_letter(c) || scan::is_digit(c) || c == '\'' || c == '(' || c == ')' || c == '_' ||
               c == '-' || c == '.' || c == ';';
    }

    Token next() {
        if (!scan::skip_space(s, p, line)) return END;
        // Longest match; a keyword or unit wins over an equally long NAME.
        struct Fixed {
            const char* text;
            Token tok;
        };
        static constexpr Fixed keywords[] = {{"ELLIPSOID:", ELLIPSOID}, {"ALIAS:", ALIAS}, {"a:", A},
                                             {"b:", B},                 {"f:", F},         {"1/f:", INVF}};
        const Fixed* kw = scan::longest_keyword(s, p, keywords);
        std::size_t best = kw ? std::string_view(kw->text).size() : 0;
        Token tok = kw ? kw->tok : END;
        if (scan::starts_with_nocase(s, p, "km") && best < 2) {
            best = 2;
            tok = KILOMETRE;
        }
        if ((s[p] == 'm' || s[p] == 'M') && best < 1) {
            best = 1;
            tok = METRE;
        }
        std::size_t num = scan::number_length(s, p);
        if (num > best) {
            best = num;
            tok = NUMBER;
        }
        std::size_t name = scan::name_length(s, p, name_char);
        // A lone "m" is METRE, because the name is no longer than the unit, but "mars" is a NAME
        // of 4 characters.
        if (name > best) {
            best = name;
            tok = NAME;
        }
        // After a complete entry this ends the parse without a message; where the grammar still
        // requires a token it leads to "parse error".
        if (best == 0) return END;  // any other character ends the input
        if (tok == NUMBER) number = scan::number_value(ctx, s, p, best, line, path);
        if (tok == NAME) text.assign(s.substr(p, best));
        p += best;
        return tok;
    }
};

struct EllParser {
    Context& ctx;
    EllScanner sc;
    const std::string& path;
    Token la = END;

    void advance() { la = sc.next(); }

    // Angles do not occur in ell.cfg: END stands for their units.
    static constexpr grammar::Units<Token> units{NUMBER, METRE, KILOMETRE, END, END, END};

    static constexpr grammar::FigureTokens<Token> figure_tokens{A, B, F, INVF};

    bool entry() {
        // Quoted names do not exist in this scanner, so an alias must be a plain NAME.
        auto alias_name = [](Token t) { return t == NAME; };
        if (la == ALIAS) return grammar::alias(*this, NAME, ctx.ellipsoids.aliases, alias_name);
        if (la != ELLIPSOID) return false;
        // Taken while ELLIPSOID is still the last token read, so a later message points to the
        // start of the entry.
        int line = sc.line;
        advance();
        if (la != NAME) return false;
        std::string name = sc.text;
        advance();
        real v[4] = {0, 0, 0, 0};
        if (!grammar::figure(*this, units, figure_tokens, v)) return false;
        Ellipsoid e = tk_make_ellipsoid(ctx, v[0], v[1], v[2], v[3]);
        std::string problem = tk_figure_problem(e.a, e.b, e.f);
        if (!problem.empty()) tk_bad_entry(ctx, "invalid ellipsoid <" + name + ">: " + problem, line, path);
        e.name = name;
        ctx.ellipsoids.add(std::move(e));
        return true;
    }

    void parse() {
        // No entry reports its own syntax errors here, so the form without a `reported` test is
        // enough.
        grammar::entries(*this, END, false, [this] { return entry(); });
    }
};

}  // namespace

void tk_parse_ell(Context& ctx, std::string_view text, const std::string& path) {
    ctx.ellipsoids.line = 1;
    // The initialisers follow the order of the fields, and the scanner counts lines directly in
    // ctx.ellipsoids.line.
    EllParser parser{ctx, EllScanner{ctx, text, 0, ctx.ellipsoids.line, {}, 0, path}, path};
    parser.parse();
}

const Ellipsoid* tk_find_ellipsoid(Context& ctx, const std::string& name) {
    return find_record(ctx, ctx.ellipsoids, tk_ell_path, tk_parse_ell, name, TK_NO_ELLIPSOID);
}

}  // namespace terrakit
