// The latitude searches of the TM and Swiss inverse projections.
//
// Each walks from a start with decimal steps that turn round and shrink
// when the sign of its function changes, and stops at a limit; where it
// stops is the answer, to the last bit. The fast forms find the root by
// Newton's method first and then take every run of equal steps in one go
// by comparison with it, evaluating the function only where a step comes
// so close to the root that its rounding could decide. The step-by-step
// forms are the plain searches (for figures where the fast forms' error
// bounds do not hold, and for tests). All stop with a fatal error on a
// value that is not finite or after SEARCH_STEP_CAP steps.
#pragma once

#include "terrakit/context.hpp"

namespace terrakit {

inline constexpr long SEARCH_STEP_CAP = 100000;

// q with q − e·atanh(e·tanh q) = ψ, to the limit `eps`.
real tm_isometric_search(Context& ctx, real psi, real e, real eps);
real tm_isometric_search_stepwise(Context& ctx, real psi, real e, real eps);

// B with B = F(B), F(x) = 2(atan(exp(S + e ln tan(π/4 + asin(e sin x)/2))) − π/4),
// from the latitude of origin B0, to the limit `eps`.
real ch_latitude_search(Context& ctx, real S, real e, real B0, real eps);
real ch_latitude_search_stepwise(Context& ctx, real S, real e, real B0, real eps);

}  // namespace terrakit
