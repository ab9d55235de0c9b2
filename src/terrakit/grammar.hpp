// Grammar pieces the database parsers share: lengths and angles with their
// units. A parser has `la` (the lookahead token), `sc.number` (the value of
// a NUMBER) and `advance()`; the token values are its own.
#pragma once

#include <cmath>
#include <string>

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
