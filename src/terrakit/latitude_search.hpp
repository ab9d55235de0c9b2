// SPDX-License-Identifier: MIT
// The decimal-step latitude search of the cartesian-to-geodetic conversion,
// apart from the function whose root it seeks, so that the conversion can
// decide each step by comparing with a root computed beforehand (the same
// steps, without two elementary functions per step) and a test can run it
// on g itself.
#pragma once

#include <cmath>

#include "terrakit/types.hpp"

namespace terrakit {

// b + step, unless that meets or passes a pole: then half way from b to the
// pole, and `polar` is set.
inline real latitude_step(real b, real step, bool& polar) {
    real n = b + step;
    if (n >= PI / 2 || n <= -PI / 2) {
        polar = true;
        return (b + (n > 0 ? PI / 2 : -PI / 2)) / 2;
    }
    return n;
}

// From `B` with steps of one degree divided by ten down to `eps`: for a
// point north of the equator up while g > 0, then down while g < 0, and so
// on; south of it the other way round. `g(B)` need only have the sign of
// g. A step never crosses a pole: near one it halves the distance to it
// instead (beyond ±90° tan B changes sign and the search would run off to a
// latitude about 180° away); `polar` tells whether that happened. It ends
// for every g, NaN included: each run of steps ends at the root, or at a
// pole where the halved steps fall below `eps`.
template <typename G>
real latitude_search(real B, real eps, bool north, G g, bool& polar) {
    polar = false;
    real step = 0.01745329252L;
    real last = 100;
    const real dir = north ? 1 : -1;
    for (;;) {
        if (std::fabs(step) < eps) break;
        while (dir * g(B) > 0) {
            B = latitude_step(B, dir * step, polar);
            if (std::fabs(B - last) < eps) break;
            last = B;
        }
        step /= 10;
        if (std::fabs(step) < eps) break;
        while (dir * g(B) < 0) {
            B = latitude_step(B, -dir * step, polar);
            if (std::fabs(B - last) < eps) break;
            last = B;
        }
        step /= 10;
    }
    return B;
}

// latitude_search with g(B) = root − B, to the same last bit: each run of
// equal steps is taken by comparison alone, and one at a time with all the
// checks only where a step could come within `eps` of the last point or
// meet a pole.
inline real latitude_walk(real B, real eps, bool north, real root, bool& polar) {
    polar = false;
    real step = 0.01745329252L;
    real last = 100;
    real dir = north ? 1 : -1;
    // Each round: steps of t = dir·step while B has not reached the root in
    // t's direction; then a tenth of the step the other way. A step moves
    // B by t within 2e-19 (|B| < 2), so one longer than eps by more than
    // that never ends a run early.
    for (; std::fabs(step) >= eps; step /= 10, dir = -dir) {
        const real t = dir * step;
        if (std::fabs(t) > eps + 1e-18L && B < PI / 2 && B > -PI / 2) {
            real b = B;
            long k = 0;
            if (t > 0)
                while (b < root && ++k <= 64) b += t;
            else
                while (b > root && ++k <= 64) b += t;
            // Every point of the run lies between B and its end.
            if (k <= 64 && b < PI / 2 && b > -PI / 2) {
                if (k > 0) last = B = b;
                continue;
            }
        }
        auto short_of = [&](real x) { return t > 0 ? root - x > 0 : root - x < 0; };
        while (short_of(B)) {
            B = latitude_step(B, t, polar);
            if (std::fabs(B - last) < eps) break;
            last = B;
        }
    }
    return B;
}

// The steps of the search, one degree divided by ten j times, as the
// search divides them.
struct LatitudeSteps {
    real s[17];
    constexpr LatitudeSteps() : s{} {
        real step = 0.01745329252L;
        for (real& x : s) {
            x = step;
            step /= 10;
        }
    }
};
inline constexpr LatitudeSteps LATITUDE_STEPS{};

// The index of the finest step of the search at or above `eps` in
// LATITUDE_STEPS, or −1 where the closed form does not serve: limits beyond
// the table, or a step within rounding of the limit.
inline int lattice_last(real eps) {
    int last = -1;
    while (last + 1 < 17 && LATITUDE_STEPS.s[last + 1] >= eps) ++last;
    if (last < 0 || last > 15 || !(LATITUDE_STEPS.s[last] > eps + 1e-18L)) return -1;
    return last;
}

// latitude_walk in closed form, to the printed digits (within a few units
// of the last bit of the walk's additions). Each run of steps ends at the
// first point past the root on a lattice of its step anchored at the start,
// and each lattice holds the next coarser one, so the end of the last run
// is the point of the finest lattice next to the root on the side of the
// last run's direction: B + floor or ceil((root − B)/step)·step. False,
// leaving B alone, where that does not hold: a run that could meet a pole
// or end on the eps check, a root that is no number, limits beyond the
// table.
// `last` is lattice_last(eps), which a run of points works out once.
inline bool latitude_lattice(real& B, int last, bool north, real root) {
    const real s0 = LATITUDE_STEPS.s[0];
    if (last < 0 || !(std::fabs(root) + 2 * s0 < PI / 2) || !(std::fabs(B) < PI / 2) || !(std::fabs(root - B) < s0))
        return false;
    const real step = LATITUDE_STEPS.s[last];
    // Runs go up (north) or down first and turn at every step size.
    const bool up = north == (last % 2 == 0);
    const real u = (root - B) / step;
    // Through double: a long double to integer conversion switches the x87
    // rounding mode, which costs more than the rest. |u| below 10^15 keeps
    // the double of u within one of it.
    long m = static_cast<long>(static_cast<double>(u));
    if (static_cast<real>(m) > u) --m;
    if (static_cast<real>(m + 1) <= u) ++m;  // floor(u)
    if (up && static_cast<real>(m) < u) ++m;  // ceil
    B += static_cast<real>(m) * step;
    return true;
}

inline bool latitude_lattice(real& B, real eps, bool north, real root) {
    return latitude_lattice(B, lattice_last(eps), north, root);
}

}  // namespace terrakit
