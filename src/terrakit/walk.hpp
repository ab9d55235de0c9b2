// A run of equal steps of a decimal search, decided by comparison with a
// root known beforehand instead of by evaluating the searched function.
#pragma once

#include "terrakit/types.hpp"

namespace terrakit {

// From `x`, steps x = x + t until x reaches `target` (t > 0: x >= target;
// t < 0: x <= target): the very additions of single steps. Returns the
// number of steps (0 when x is there already) and sets `before` to the
// point before the last one; returns -1, leaving x as it was, when more
// than `cap` steps would not do (a step too small to move x, for one).
inline long run_to(real& x, real t, real target, real& before, long cap = 64) {
    const real start = x;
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
    x = k > 0 ? b : start;
    return k;
}

}  // namespace terrakit
