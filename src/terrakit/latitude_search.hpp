// The decimal-step latitude search of the cartesian-to-geodetic conversion,
// apart from the function whose root it seeks, so that the conversion can
// decide each step by comparing with a root computed beforehand (the same
// steps, without two elementary functions per step) and a test can run it
// on g itself.
#pragma once

#include <cmath>

#include "terrakit/types.hpp"

namespace terrakit {

// From `B` with steps of one degree divided by ten down to `eps`: for a
// point north of the equator up while g > 0, then down while g < 0, and so
// on; south of it the other way round. `g(B)` need only have the sign of
// g. A step never crosses a pole: near one it halves the distance to it
// instead (beyond ±90° tan B changes sign and the search would run off to a
// latitude about 180° away); `polar` tells whether that happened.
template <typename G>
real latitude_search(real B, real eps, bool north, G g, bool& polar) {
    polar = false;
    auto move = [&polar](real b, real step) {
        real n = b + step;
        if (n >= PI / 2 || n <= -PI / 2) {
            polar = true;
            return (b + (n > 0 ? PI / 2 : -PI / 2)) / 2;
        }
        return n;
    };
    real step = 0.01745329252L;
    real last = 100;
    const real dir = north ? 1 : -1;
    for (;;) {
        if (std::fabs(step) < eps) break;
        while (dir * g(B) > 0) {
            B = move(B, dir * step);
            if (std::fabs(B - last) < eps) break;
            last = B;
        }
        step /= 10;
        if (std::fabs(step) < eps) break;
        while (dir * g(B) < 0) {
            B = move(B, -dir * step);
            if (std::fabs(B - last) < eps) break;
            last = B;
        }
        step /= 10;
    }
    return B;
}

}  // namespace terrakit
