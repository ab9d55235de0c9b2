// SPDX-License-Identifier: MIT
#include "terrakit/inverse_search.hpp"

#include <cmath>

#include "terrakit/elementary.hpp"

namespace terrakit {

namespace {

constexpr real QUARTER_PI = 0.7853981633974483;

int sign(real x) { return x < 0 ? -1 : 1; }

[[noreturn]] void no_convergence(Context& ctx, const char* what) {
    tk_fatal(ctx, TK_MSG_TEXT, std::string("no convergence in the latitude search of the ") + what);
}

// The searched functions, written once so that every evaluation rounds alike.
real tm_f(real psi, real e, real q) { return psi - q + e * el::atanh(e * el::tanh(q)); }

real ch_F(real S, real e, real x) {
    return 2 * (el::atan(el::exp(S + e * el::log(el::tan(QUARTER_PI + el::asin(e * el::sin(x)) / 2)))) - QUARTER_PI);
}

// One step of each search, from q (or B) with d the function's value at
// the point before; true when the search stops there.
bool tm_step(real psi, real e, real& q, real& d, real& step, real eps) {
    q -= step;
    real r = tm_f(psi, e, q);
    if (sign(r) != sign(d)) step = step / -10;
    if (std::fabs(d - r) < eps) return true;
    d = r;
    return false;
}

bool ch_step(real S, real e, real& B, real& d, real& step, real eps) {
    real p = d;
    B -= step;
    d = B - ch_F(S, e, B);
    if (sign(d) == sign(p)) {
        if (std::fabs(d) > std::fabs(p)) step = -0.9995L * step;  // reverse, shrink slightly
    } else {
        step = step / -10;
    }
    return std::fabs(p - d) < eps;
}

// 10^−k, k = 0..POWERS−1, by repeated division.
constexpr int POWERS = 40;
template <typename T>
struct Tenths {
    T v[POWERS];
    constexpr Tenths() : v{} {
        T p = 1;
        for (T& x : v) {
            x = p;
            p /= 10;
        }
    }
};
constexpr Tenths<real> TENTHS_TABLE{};
constexpr const real* TENTHS = TENTHS_TABLE.v;
constexpr Tenths<double> TENTHS_D_TABLE{};
constexpr const double* TENTHS_D = TENTHS_D_TABLE.v;

// tanh u, atanh z and atan y by their series, for |u| ≤ 0.04 and |z|, |y|
// ≤ 0.02: the first terms left out are below 2e-15 of tanh and 6e-17 of
// the others, and tanh enters the root damped by e².
double tanh_small(double u) {
    const double v = u * u;
    return u * (1 + v * (-1.0 / 3 + v * (2.0 / 15 + v * (-17.0 / 315))));
}
double atanh_small(double z) {
    const double v = z * z;
    return z * (1 + v * (1.0 / 3 + v * (1.0 / 5)));
}
// atanh z for |z| ≤ 0.1, to below 1e-19.
double atanh_series(double z) {
    const double v = z * z;
    return z * (1 + v * (1.0 / 3 + v * (1.0 / 5 + v * (1.0 / 7 + v * (1.0 / 9 + v * (1.0 / 11 + v * (1.0 / 13 + v * (1.0 / 15))))))));
}
double atan_small(double y) {
    const double v = y * y;
    return y * (1 + v * (-1.0 / 3 + v * (1.0 / 5 + v * (-1.0 / 7))));
}

// The root of q − e·atanh(e·tanh q) = ψ as an offset u = q − r from a
// point r whose parts are known: tr = tanh r and c = r − e·atanh(e·tr) − ψ.
// g(u) = c + u − e·(atanh(e·tanh(r + u)) − atanh(e·tr)) is evaluated once,
// at the start u0 = −c, in double arithmetic and with no elementary
// function: tanh(r + u0) by the addition theorem, the atanh difference as
// the atanh of one small argument. One step of Chebyshev's third-order
// method from there, δ = δ1 − g''δ1²/2g' with δ1 = −g/g', errs by less than
// e²|δ|³ (|g''/g'| < 2e²/(1 − e²)³ and |g'''| < 2.2e² for e² ≤ 0.01); the
// rounding of the terms adds a few 1e-18. Sets `err` to that bound. False
// where u leaves the series' range or e² is above 0.01.
[[gnu::always_inline]] inline bool isometric_offset(double c, double tr, double e, double& u, double& err) {
    const double e2 = e * e;
    const double u0 = -c;
    if (!(e2 <= 0.01) || !(std::fabs(u0) <= 0.04)) return false;
    const double tau = tanh_small(u0);
    const double dT = tau * ((1 - tr) * (1 + tr)) / (1 + tr * tau);  // tanh(r + u0) − tr
    const double T = tr + dT;
    const double k = 1 - e2 * T * T;
    const double w = (1 - T) * (1 + T);
    const double g1 = 1 - e2 * w / k;
    const double g2 = 2 * e2 * T * w * (1 - e2) / (k * k);
    const double g0 = -e * atanh_small(e * dT / (1 - e2 * T * tr));  // c + u0 = 0
    const double d1 = -g0 / g1;
    const double d = d1 - g2 * d1 * d1 / (2 * g1);
    u = u0 + d;
    err = e2 * std::fabs(d) * d * d + 1e-17;
    return std::fabs(u) <= 0.04 && std::fabs(d) < 1e-3;
}

// gd(r + u) − gd(r) from t = tan(gd(r)/2), by tan(x/2) = tanh(ψ/2) for
// x = gd ψ and the addition theorems: tan(θ/2) = τ(1 − t²)/(1 + t² + 2tτ)
// with τ = tanh(u/2); |θ/2| stays below |u/2| ≤ 0.02.
double gd_offset(double u, double t) {
    const double tau = tanh_small(u / 2);
    return 2 * atan_small(tau * (1 - t * t) / (1 + t * t + 2 * t * tau));
}

// Newton's method from x0; `step(x)` is f(x)/f'(x). Where |f''/2f'| is
// below 0.01, a step shorter than 1e-7 leaves an error below 1e-16: the
// root after it, or NaN when the steps do not shrink to that.
template <typename Step>
real newton_root(real x0, Step step) {
    real x = x0;
    for (int i = 0; i < 8; ++i) {
        real dx = step(x);
        x -= dx;
        if (!std::isfinite(x)) break;
        if (std::fabs(dx) < 1e-7L) return x;
    }
    return NAN;
}

// From `x`, steps x = x + t until x reaches `target` (t > 0: x >= target;
// t < 0: x <= target): the very additions of single steps. Returns the
// number of steps (0 when x is there already) and sets `before` to the
// point before the last one; returns -1, leaving x as it was, when more
// than `cap` steps would not do (a step too small to move x, for one).
long run_to(real& x, real t, real target, real& before, long cap = 64) {
    long k = 0;
    before = x;
    real b = x;
    if (t > 0) {
        while (b < target) {
            before = b;
            b += t;
            if (++k > cap) return -1;
        }
    } else {
        while (b > target) {
            before = b;
            b += t;
            if (++k > cap) return -1;
        }
    }
    x = b;
    return k;
}

// A run of equal steps t from x that ends past `root`, taken by comparison:
// only when both its last point and the one before are farther from the
// root than `margin`, so that the function's sign at every point of the run
// is the sign of its distance to the root.
bool run_past(real& x, real t, real root, real margin, long& moves) {
    real end = x, before;
    moves = run_to(end, t, root, before);
    if (moves <= 0) return false;
    if (!(std::fabs(end - root) > margin) || !(std::fabs(before - root) > margin)) return false;
    x = end;
    return true;
}

// The end of a search in closed form, to the printed digits, from a point
// x whose next step (x −= step) goes toward the root: every run of equal
// steps ends at the first point past the root on a lattice of its step
// anchored at x, and each lattice holds the next coarser one, so the
// search ends on the point of the finest lattice next to the root on the
// side the last run moves to. `slope` bounds |f'| from below. False where
// that may not be the search's end: the root within `margin` of a lattice
// point (the sign of f there is rounding), a last step that may end the
// search on the |d − r| < eps check, a step size within rounding of the
// limit.
[[gnu::always_inline]] inline bool lattice_end(real& x, real step, real root, real slope, real eps, real margin) {
    if (!(std::fabs(step) >= eps)) return true;  // no step left
    // The step sizes through a table of powers of ten: within 1e-18 of the
    // search's divisions, so only a size that close to the limit needs them.
    const double ratio = static_cast<double>(std::fabs(step) / eps);
    int n = 0;
    while (n + 1 < POWERS && ratio * TENTHS_D[n + 1] >= 1) ++n;
    if (n + 1 == POWERS) return false;
    const real s = std::fabs(step) * TENTHS[n];
    const real next = s * TENTHS[1];
    if (!(s >= eps) || !(next < eps)) return false;
    if (s - eps <= 1e-15L * eps || eps - next <= 1e-15L * eps) return false;
    if (!(s * slope * (1 - 1e-12L) > eps + 2 * margin)) return false;
    // By the inverse, worked out before x is known; a floor one off at an
    // integer fails the checks below.
    const real u = (root - x) * (1 / s);
    if (!(std::fabs(u) < 1e15L)) return false;
    long m = static_cast<long>(static_cast<double>(u));
    if (static_cast<real>(m) > u) --m;
    if (static_cast<real>(m + 1) <= u) ++m;  // floor(u)
    const real below = x + static_cast<real>(m) * s;
    if (!(root - below > margin) || !(below + s - root > margin)) return false;
    // x −= step: a negative step moves up, past the root; a positive one
    // down, to it. Each division by −10 turns the direction round.
    const bool up = (step < 0) != (n % 2 == 1);
    x = up ? below + s : below;
    return true;
}

// The TM search from q0 in closed form: its first step (ψ/10) always
// crosses the root, as q0 lies between ψ and the root.
[[gnu::always_inline]] inline bool tm_lattice(real& q, real psi, real root, real e2, real eps, real margin) {
    const real step = psi / 10;
    real x = q - step;
    if (!lattice_end(x, step / -10, root, 1 - e2, eps, margin)) return false;
    q = x;
    return true;
}

}  // namespace

real tm_isometric_search_stepwise(Context& ctx, real psi, real e, real eps) {
    if (!std::isfinite(psi)) no_convergence(ctx, "TM inverse");
    real q = psi + e * el::atanh(e * el::tanh(psi));
    real d = psi - q;
    real step = psi / 10;
    long n = 0;
    while (std::fabs(step) >= eps && d != 0) {
        if (!std::isfinite(d) || ++n > SEARCH_STEP_CAP) no_convergence(ctx, "TM inverse");
        if (tm_step(psi, e, q, d, step, eps)) break;
    }
    return q;
}

real tm_isometric_search(Context& ctx, real psi, real e, real eps) {
    return tm_isometric_search_near(ctx, psi, e, eps, std::isfinite(psi) ? static_cast<double>(el::tanh(psi)) : 0.0);
}

real tm_isometric_search_near(Context& ctx, real psi, real e, real eps, double t) {
    const real e2 = e * e;
    // The error bounds below hold for flattenings of real ellipsoids.
    if (!(e2 >= 0 && e2 <= 0.05L) || !std::isfinite(psi)) return tm_isometric_search_stepwise(ctx, psi, e, eps);
    // The root from r = ψ with tanh r = t, apart from the search's start so
    // that the two are worked out side by side: within a few 1e-18 (t errs
    // by a few units of its last bit, which enter damped by e²), so that
    // only a root that close to a step needs more.
    double u = 0, err = 0;
    const double ed = static_cast<double>(e);
    const bool near = e2 <= 0.01L && isometric_offset(-ed * atanh_series(ed * t), t, ed, u, err);
    real q = psi + e * el::atanh(e * el::tanh(psi));
    real d = psi - q;
    real step = psi / 10;
    if (!(std::fabs(step) >= eps && d != 0)) return q;
    if (near) {
        const real root = psi + u;
        real end = q;
        if (tm_lattice(end, psi, root, e2, eps, 1e-15L * (1 + std::fabs(root)) + err + 1e-17)) return end;
    }
    // f(q) = ψ − q + e·atanh(e·tanh q) falls with slope (1 − e²)/(1 − e² tanh² q),
    // between 1 − e² and 1, |f''/2f'| < e²/(1 − e²); its evaluation errs by a
    // few 1e-18 (1 + |q|).
    auto newton_step = [&](real x) {
        real th = el::tanh(x);
        return (psi - x + e * el::atanh(e * th)) / (-(1 - e2) / (1 - e2 * th * th));
    };
    const real root = newton_root(q, newton_step);
    if (!std::isfinite(root)) return tm_isometric_search_stepwise(ctx, psi, e, eps);
    const real margin = 1e-15L * (1 + std::fabs(root));
    if (tm_lattice(q, psi, root, e2, eps, margin)) return q;
    bool d_known = true;  // else d is only known by its sign, sd
    int sd = sign(d);
    long n = 0;
    while (std::fabs(step) >= eps && (!d_known || d != 0)) {
        if (++n > SEARCH_STEP_CAP) no_convergence(ctx, "TM inverse");
        // Sign +1 is the side below the root. The first step starts from
        // d = ψ − q, which is not f(q), and is taken singly.
        long moves;
        if (n > 1 && (sd > 0) == (step < 0) && (sd > 0 ? q < root - margin : q > root + margin) &&
            std::fabs(step) * (1 - e2) * (1 - 1e-12L) > eps + 2 * margin && run_past(q, -step, root, margin, moves)) {
            n += moves - 1;
            step = step / -10;
            sd = -sd;
            d_known = false;
            continue;
        }
        if (!d_known) {
            d = tm_f(psi, e, q);
            d_known = true;
        }
        if (!std::isfinite(d)) no_convergence(ctx, "TM inverse");
        if (tm_step(psi, e, q, d, step, eps)) break;
        sd = sign(d);
    }
    return q;
}

real ch_latitude_search_stepwise(Context& ctx, real S, real e, real B0, real eps) {
    real B = ch_F(S, e, B0);
    real d = B0 - B;
    real step = B0 / 10;
    long n = 0;
    while (std::fabs(step) >= eps && d != 0) {
        if (!std::isfinite(d) || ++n > SEARCH_STEP_CAP) no_convergence(ctx, "CH inverse");
        if (ch_step(S, e, B, d, step, eps)) break;
    }
    return B;
}

ChOrigin ch_search_origin(real e, real B0) {
    ChOrigin o;
    o.e = e;
    o.B0 = B0;
    o.F0 = e * el::log(el::tan(QUARTER_PI + el::asin(e * el::sin(B0)) / 2));
    // r = atanh(tr) with tr a double next to sin B0, so that tr, r and the
    // latitude of r agree to the extended precision of the once-only work.
    o.tr = static_cast<double>(std::sin(B0));
    const real tr = o.tr;
    o.r_part = std::atanh(tr) - e * std::atanh(e * tr);
    o.Br = std::asin(tr);
    o.half_tan = static_cast<double>(std::tan(o.Br / 2));
    return o;
}

real ch_latitude_search(Context& ctx, real S, real e, real B0, real eps) {
    return ch_latitude_search_from(ctx, S, ch_search_origin(e, B0), eps);
}

real ch_latitude_search_from(Context& ctx, real S, const ChOrigin& o, real eps) {
    const real e = o.e, B0 = o.B0;
    const real e2 = e * e;
    if (!(e2 >= 0 && e2 <= 0.05L) || !std::isfinite(S) || !std::isfinite(B0))
        return ch_latitude_search_stepwise(ctx, S, e, B0, eps);
    real B = 2 * (el::atan(el::exp(S + o.F0)) - QUARTER_PI);  // F(B0)
    real d = B0 - B;
    real step = B0 / 10;
    if (!(std::fabs(step) >= eps && d != 0)) {
        if (!std::isfinite(d)) no_convergence(ctx, "CH inverse");
        return B;
    }
    // The root B = F(B) is gd q for the q with q − e·atanh(e·tanh q) = S
    // (F(x) = gd(S + e·atanh(e sin x))): q from the point r next to B0,
    // then gd q from the latitude of r, within about 1e-17.
    real root = NAN;
    real margin = 0;
    {
        double u, err;
        if (std::isfinite(o.r_part) &&
            isometric_offset(static_cast<double>(o.r_part - S), o.tr, static_cast<double>(e), u, err)) {
            root = o.Br + gd_offset(u, o.half_tan);
            margin = err;
        }
    }
    if (!std::isfinite(root)) {
        // h(x) = x − F(x) rises with slope 1 − F'(x), F' between 0 and
        // e²/(1 − e²); F's double functions make h err by about 1e-15.
        // F'(x) = e² cos x cos F(x) / (1 − e² sin² x)
        root = newton_root(B, [&](real x) {
            real F = ch_F(S, e, x);
            real s = el::sin(x), c = el::cos(x);
            return (x - F) / (1 - e2 * c * el::cos(F) / (1 - e2 * s * s));
        });
    }
    if (!std::isfinite(root)) return ch_latitude_search_stepwise(ctx, S, e, B0, eps);
    margin += 1e-14L * (1 + std::fabs(root));
    const real slope = 1 - e2 / (1 - e2);
    // The first step decided from the root as well, where it can be: h at
    // B − step has the sign of its distance to the root, and |h| lies
    // between slope and 1 times that distance.
    if (std::isfinite(d)) {
        const real B1 = B - step;
        const real dist = B1 - root;
        const real lo = slope * std::fabs(dist) - margin, hi = std::fabs(dist) + margin;
        const int s1 = dist > 0 ? 1 : -1;
        real next = 0;  // the step after it; 0: undecided
        if (std::fabs(dist) > margin) {
            if (s1 != sign(d)) {
                if (lo > eps) next = step / -10;
            } else if (lo > std::fabs(d) + eps) {
                next = -0.9995L * step;
            } else if (hi < std::fabs(d) - eps) {
                next = step;
            }
        }
        real end = B1;
        if (next != 0 && (s1 > 0) == (next > 0) && lattice_end(end, next, root, slope, eps, margin)) return end;
    }
    bool d_known = true;
    int sd = sign(d);
    long n = 0;
    while (std::fabs(step) >= eps && (!d_known || d != 0)) {
        if (++n > SEARCH_STEP_CAP) no_convergence(ctx, "CH inverse");
        // Sign +1 is the side above the root. The first step starts from
        // d = h(B0), not h(B), and is taken singly.
        long moves;
        const bool toward = n > 1 && (sd > 0) == (step > 0) && (sd > 0 ? B > root + margin : B < root - margin);
        if (toward && lattice_end(B, step, root, slope, eps, margin)) return B;
        if (toward && std::fabs(step) * slope * (1 - 1e-12L) > eps + 2 * margin && run_past(B, -step, root, margin, moves)) {
            n += moves - 1;
            step = step / -10;
            sd = -sd;
            d_known = false;
            continue;
        }
        if (!d_known) {
            d = B - ch_F(S, e, B);
            d_known = true;
        }
        if (!std::isfinite(d)) no_convergence(ctx, "CH inverse");
        if (ch_step(S, e, B, d, step, eps)) break;
        sd = sign(d);
    }
    return B;
}

}  // namespace terrakit
