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
bool lattice_end(real& x, real step, real root, real slope, real eps, real margin) {
    if (!(std::fabs(step) >= eps)) return true;  // no step left
    // Through the step sizes by multiplication: within 1e-18 of the
    // search's divisions, so only a size that close to the limit needs them.
    int n = 0;
    real next = step * -0.1L;
    while (std::fabs(next) >= eps) {
        step = next;
        next = step * -0.1L;
        if (++n > 40) return false;
    }
    if (std::fabs(std::fabs(next) - eps) <= 1e-15L * eps) return false;
    const real s = std::fabs(step);
    if (!(s * slope * (1 - 1e-12L) > eps + 2 * margin)) return false;
    const real u = (root - x) / s;
    if (!(std::fabs(u) < 1e15L)) return false;
    long m = static_cast<long>(static_cast<double>(u));
    if (static_cast<real>(m) > u) --m;
    if (static_cast<real>(m + 1) <= u) ++m;  // floor(u)
    const real below = x + static_cast<real>(m) * s;
    if (!(root - below > margin) || !(below + s - root > margin)) return false;
    // x −= step: a negative step moves up, past the root; a positive one
    // down, to it.
    x = step < 0 ? below + s : below;
    return true;
}

// The TM search from q0 in closed form: its first step (ψ/10) always
// crosses the root, as q0 lies between ψ and the root.
bool tm_lattice(real& q, real psi, real root, real e2, real eps, real margin) {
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
    const real e2 = e * e;
    // The error bounds below hold for flattenings of real ellipsoids.
    if (!(e2 >= 0 && e2 <= 0.05L) || !std::isfinite(psi)) return tm_isometric_search_stepwise(ctx, psi, e, eps);
    real q = psi + e * el::atanh(e * el::tanh(psi));
    real d = psi - q;
    real step = psi / 10;
    if (!(std::fabs(step) >= eps && d != 0)) return q;
    // f(q) = ψ − q + e·atanh(e·tanh q) falls with slope (1 − e²)/(1 − e² tanh² q),
    // between 1 − e² and 1, |f''/2f'| < e²/(1 − e²); its evaluation errs by a
    // few 1e-18 (1 + |q|).
    auto newton_step = [&](real x) {
        real t = el::tanh(x);
        return (psi - x + e * el::atanh(e * t)) / (-(1 - e2) / (1 - e2 * t * t));
    };
    // One step from q0 leaves an error below e²/(1 − e²)·dx² (a few 1e-12):
    // enough to place the root on the steps but where it comes that close
    // to one.
    {
        const real dx = newton_step(q);
        const real near_root = q - dx;
        if (std::fabs(dx) < 1e-4L && std::isfinite(near_root)) {
            real end = q;
            const real near_margin = 1e-15L * (1 + std::fabs(near_root)) + 2 * e2 / (1 - e2) * dx * dx;
            if (tm_lattice(end, psi, near_root, e2, eps, near_margin)) return end;
        }
    }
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

real ch_latitude_search(Context& ctx, real S, real e, real B0, real eps) {
    const real e2 = e * e;
    if (!(e2 >= 0 && e2 <= 0.05L) || !std::isfinite(S) || !std::isfinite(B0))
        return ch_latitude_search_stepwise(ctx, S, e, B0, eps);
    real B = ch_F(S, e, B0);
    real d = B0 - B;
    real step = B0 / 10;
    if (!(std::fabs(step) >= eps && d != 0)) {
        if (!std::isfinite(d)) no_convergence(ctx, "CH inverse");
        return B;
    }
    // h(x) = x − F(x) rises with slope 1 − F'(x), F' between 0 and
    // e²/(1 − e²); F's double functions make h err by about 1e-15.
    // F'(x) = e² cos x cos F(x) / (1 − e² sin² x)
    const real root = newton_root(B, [&](real x) {
        real F = ch_F(S, e, x);
        real s = el::sin(x), c = el::cos(x);
        return (x - F) / (1 - e2 * c * el::cos(F) / (1 - e2 * s * s));
    });
    if (!std::isfinite(root)) return ch_latitude_search_stepwise(ctx, S, e, B0, eps);
    const real margin = 1e-14L * (1 + std::fabs(root));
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
