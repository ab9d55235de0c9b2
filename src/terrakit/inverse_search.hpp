// SPDX-License-Identifier: MIT
// The latitude searches of the TM and Swiss inverse projections.
//
// Each walks from a start with decimal steps that turn round and shrink
// when the sign of its function changes, and stops at a limit; the step
// where it stops is the answer. The fast forms find the root by Newton's
// method first and place it on the finest step in closed form, within a
// few units of the last bit of the walk's additions (below what a file
// shows); where the root lies within rounding of a step they take the
// runs of equal steps by comparison with it, evaluating the function only
// where a step comes that close. The step-by-step forms are the plain
// searches (for figures where the fast forms' error bounds do not hold,
// and for tests). All stop with a fatal error on a value that is not
// finite or after SEARCH_STEP_CAP steps.
#pragma once

#include "terrakit/context.hpp"

namespace terrakit {

inline constexpr long SEARCH_STEP_CAP = 100000;

// q with q − e·atanh(e·tanh q) = ψ, to the limit `eps`.
real tm_isometric_search(Context& ctx, real psi, real e, real eps);
// The same with `t` within a few units of its last bit of tanh ψ (the sine
// of the conformal latitude, which the caller has at hand), for the root.
real tm_isometric_search_near(Context& ctx, real psi, real e, real eps, double t);
real tm_isometric_search_stepwise(Context& ctx, real psi, real e, real eps);

// B with B = F(B), F(x) = 2(atan(exp(S + e ln tan(π/4 + asin(e sin x)/2))) − π/4),
// from the latitude of origin B0, to the limit `eps`.
real ch_latitude_search(Context& ctx, real S, real e, real B0, real eps);
// The same with the parts that depend on e and B0 alone worked out
// beforehand (ch_search_origin).
ChOrigin ch_search_origin(real e, real B0);
real ch_latitude_search_from(Context& ctx, real S, const ChOrigin& o, real eps);
real ch_latitude_search_stepwise(Context& ctx, real S, real e, real B0, real eps);

}  // namespace terrakit
