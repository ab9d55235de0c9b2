// SPDX-License-Identifier: MIT
// Grammar pieces the database parsers share: the entry loop, lengths and
// angles with their units, an ellipsoid's figure, aliases. A parser has
// `ctx`, `path`, `la` (the lookahead token), `sc.number` (the value of a
// NUMBER), `sc.line` and `advance()`; the token values are its own.
#pragma once

#include <cmath>
#include <string>

#include "terrakit/context.hpp"
#include "terrakit/types.hpp"

namespace terrakit::grammar {

template <typename Token>
struct Units {
    Token NUMBER, METRE, KILOMETRE, DEG, MIN, SEC;
};

// length: NUMBER | NUMBER METRE | NUMBER KILOMETRE (times 1000)
template <typename Parser, typename Token>
bool length(Parser& ps, const Units<Token>& u, real& out) {
    if (ps.la != u.NUMBER) return false;
    out = ps.sc.number;
    ps.advance();
    if (ps.la == u.METRE) {
        ps.advance();
    } else if (ps.la == u.KILOMETRE) {
        out *= 1000;
        ps.advance();
    }
    return true;
}

// database: entry { entry }, until END. The first entry that fails ends
// the parse with "parse error" at the scanner's line, unless `reported`
// says the entry has written a message of its own.
template <typename Parser, typename Token, typename Entry, typename Reported>
void entries(Parser& ps, Token END, bool bell, Entry entry, Reported reported) {
    ps.advance();
    do {
        if (!entry()) {
            if (!reported()) tk_parse_message(ps.ctx, "parse error", ps.sc.line, ps.path, bell);
            return;
        }
    } while (ps.la != END);
}

template <typename Parser, typename Token, typename Entry>
void entries(Parser& ps, Token END, bool bell, Entry entry) {
    entries(ps, END, bell, entry, [] { return false; });
}

// The six angle forms, in radians. d, m, s in the order written; sign(x) is
// -1 only for x < 0, so "-0 deg 0 min 1.5 sec" is positive.
template <typename Parser, typename Token>
bool angle(Parser& ps, const Units<Token>& u, real& out) {
    auto sgn = [](real x) -> real { return x < 0 ? -1 : 1; };
    auto number = [&](real& v) {
        if (ps.la != u.NUMBER) return false;
        v = ps.sc.number;
        ps.advance();
        return true;
    };
    auto unit = [&](Token t) {
        if (ps.la != t) return false;
        ps.advance();
        return true;
    };
    real d = 0, m = 0, s = 0;
    if (!number(d)) return false;
    if (unit(u.DEG)) {
        if (!number(m)) {
            out = d * PI / 180;
            return true;
        }
        if (!unit(u.MIN)) return false;
        if (!number(s)) {
            out = sgn(d) * (std::fabs(d) + std::fabs(m) / 60) * PI / 180;
            return true;
        }
        if (!unit(u.SEC)) return false;
        out = sgn(d) * (std::fabs(d) + std::fabs(m) / 60 + std::fabs(s) / 3600) * PI / 180;
        return true;
    }
    if (unit(u.MIN)) {
        m = d;
        if (!number(s)) {
            out = m / 60 * PI / 180;
            return true;
        }
        if (!unit(u.SEC)) return false;
        out = sgn(m) * (std::fabs(m) / 60 + std::fabs(s) / 3600) * PI / 180;
        return true;
    }
    if (unit(u.SEC)) {
        out = d / 3600 * PI / 180;
        return true;
    }
    return false;
}

template <typename Token>
struct FigureTokens {
    Token A, B, F, INVF;
};

// figure: two of "a:" length, "b:" length, "f:" NUMBER, "1/f:" NUMBER in
// any order; the second must complete the first (another one, and not f
// with 1/f). The values go to v[0..3] in that order, the others stay 0.
template <typename Parser, typename Token>
bool figure(Parser& ps, const Units<Token>& u, const FigureTokens<Token>& k, real (&v)[4]) {
    int first = -1;
    for (int i = 0; i < 2; ++i) {
        int which = ps.la == k.A ? 0 : ps.la == k.B ? 1 : ps.la == k.F ? 2 : ps.la == k.INVF ? 3 : -1;
        if (which < 0) return false;
        if (first >= 0 && (which == first || (which >= 2 && first >= 2))) return false;
        ps.advance();
        if (which <= 1) {
            if (!length(ps, u, v[which])) return false;
        } else {
            if (ps.la != u.NUMBER) return false;
            v[which] = ps.sc.number;
            ps.advance();
        }
        first = which;
    }
    return true;
}

// ALIAS first second: `first` becomes another name for the record named
// `second`. `first_ok` tells the tokens the first name may be.
template <typename Parser, typename Token, typename Aliases, typename FirstOk>
bool alias(Parser& ps, Token NAME, Aliases& aliases, FirstOk first_ok) {
    ps.advance();
    if (!first_ok(ps.la)) return false;
    std::string name = ps.sc.text;
    ps.advance();
    if (ps.la != NAME) return false;
    aliases[name] = ps.sc.text;
    ps.advance();
    return true;
}

}  // namespace terrakit::grammar
