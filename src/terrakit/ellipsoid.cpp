#include "terrakit/ellipsoid.hpp"

#include "terrakit/database.hpp"
#include "terrakit/grammar.hpp"
#include "terrakit/scan.hpp"

namespace terrakit {

Ellipsoid tk_make_ellipsoid(Context& ctx, real a, real b, real f, real inv_f) {
    if (b == 0 && (a == 0 || (f == 0 && inv_f == 0))) tk_fatal(ctx, TK_MSG_TEXT, "invalid ellipsoid parameters");
    Ellipsoid e;
    if (a != 0) {
        e.a = a;
        if (b != 0) e.f = (a - b) / a;
    }
    if (b != 0) e.b = b;
    // The tests look at the arguments: a zero argument is one to derive.
    if (f != 0) {
        e.f = f;
        if (a == 0) e.a = e.b / (1 - e.f);
        if (b == 0) e.b = e.a * (1 - e.f);
    }
    if (inv_f != 0) {
        e.f = 1 / inv_f;
        if (a == 0) e.a = e.b / (1 - e.f);
        if (b == 0) e.b = e.a * (1 - e.f);
    }
    e.e2 = 2 * e.f - e.f * e.f;
    return e;
}

namespace {

// Tokens of ell.cfg.
enum Token { END, ELLIPSOID, ALIAS, A, B, F, INVF, METRE, KILOMETRE, NUMBER, NAME };

struct EllScanner {
    std::string_view s;
    std::size_t p = 0;
    int& line;
    std::string text;  // NAME
    double number = 0;

    static bool name_char(unsigned char c) {
        return scan::is_letter(c) || scan::is_digit(c) || c == '\'' || c == '(' || c == ')' || c == '_' ||
               c == '-' || c == '.' || c == ';';
    }

    Token next() {
        for (;;) {
            if (p >= s.size()) return END;
            char c = s[p];
            if (c == ' ' || c == '\t' || c == '\r') {
                ++p;
            } else if (c == '\n') {
                ++line;
                ++p;
            } else if (c == ';') {
                while (p < s.size() && s[p] != '\n') ++p;
            } else {
                break;
            }
        }
        // Longest match; a keyword or unit wins over an equally long NAME.
        struct Fixed {
            const char* text;
            Token tok;
        };
        static constexpr Fixed keywords[] = {{"ELLIPSOID:", ELLIPSOID}, {"ALIAS:", ALIAS}, {"a:", A},
                                             {"b:", B},                 {"f:", F},         {"1/f:", INVF}};
        std::size_t best = 0;
        Token tok = END;
        for (const Fixed& k : keywords) {
            std::string_view w(k.text);
            if (w.size() > best && scan::starts_with(s, p, w)) {
                best = w.size();
                tok = k.tok;
            }
        }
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
        std::size_t name = 0;
        if (scan::is_letter(s[p])) {
            name = 1;
            while (p + name < s.size() && name_char(s[p + name])) ++name;
        }
        if (name > best) {
            best = name;
            tok = NAME;
        }
        if (best == 0) return END;  // any other character ends the input
        if (tok == NUMBER) number = scan::number_value(s, p, best);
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
    bool length(real& out) { return grammar::length(*this, units, out); }

    static int kind(Token t) {
        switch (t) {
        case A: return 0;
        case B: return 1;
        case F: return 2;
        case INVF: return 3;
        default: return -1;
        }
    }

    // One of a:, b:, f:, 1/f: with its value into slot 0..3; `other` is
    // the kind given before, which the second one must complete (exactly
    // two different parameters, not f with 1/f).
    bool parameter(real (&v)[4], int& which, int other) {
        which = kind(la);
        if (which < 0) return false;
        if (other >= 0 && (which == other || (which >= 2 && other >= 2))) return false;
        advance();
        if (which <= 1) return length(v[which]);
        if (la != NUMBER) return false;
        v[which] = sc.number;
        advance();
        return true;
    }

    bool entry() {
        auto alias_name = [](Token t) { return t == NAME; };
        if (la == ALIAS) return grammar::alias(*this, NAME, ctx.ellipsoids.aliases, alias_name);
        if (la != ELLIPSOID) return false;
        advance();
        if (la != NAME) return false;
        std::string name = sc.text;
        advance();
        real v[4] = {0, 0, 0, 0};
        int first = -1, second = -1;
        if (!parameter(v, first, -1)) return false;
        if (!parameter(v, second, first)) return false;
        Ellipsoid e = tk_make_ellipsoid(ctx, v[0], v[1], v[2], v[3]);
        e.name = name;
        ctx.ellipsoids.add(std::move(e));
        return true;
    }

    void parse() {
        advance();
        do {
            if (!entry()) {
                tk_parse_message(ctx, "parse error", sc.line, path, false);
                return;
            }
        } while (la != END);
    }
};

}  // namespace

void tk_parse_ell(Context& ctx, std::string_view text, const std::string& path) {
    ctx.ellipsoids.line = 1;
    EllParser parser{ctx, EllScanner{text, 0, ctx.ellipsoids.line, {}, 0}, path};
    parser.parse();
}

const Ellipsoid* tk_find_ellipsoid(Context& ctx, const std::string& name) {
    return find_record(ctx, ctx.ellipsoids, tk_ell_path, tk_parse_ell, name, TK_NO_ELLIPSOID);
}

}  // namespace terrakit
