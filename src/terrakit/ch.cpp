// SPDX-License-Identifier: MIT
// The oblique conformal double projection of the Swiss grid: ellipsoid to
// a conformal sphere, rotation to a pole at the origin, Mercator.
#include "terrakit/elementary.hpp"
#include "terrakit/inverse_search.hpp"
#include "terrakit/projection.hpp"

namespace terrakit {

namespace {

constexpr real QUARTER_PI = 0.7853981633974483;

// R = sqrt(M0·N0), α = sqrt(1 + e2/(1 − e2)·cos⁴B0), b0 = asin(sin B0/α),
// K = ln tan(π/4 + b0/2) − α ln tan(π/4 + B0/2)
//     + α·e·ln tan(π/4 + asin(e sin B0)/2)
const ChSetup& constants(Context& ctx, const Datum& d, real B0) {
    ChSetup& c = ctx.ch_setup;
    if (c.a == d.a && c.e2 == d.e2 && c.B0 == B0) return c;
    c.a = d.a;
    c.e2 = d.e2;
    c.B0 = B0;
    c.e = el::sqrt(d.e2);
    real s0 = el::sin(B0);
    real w = 1 - d.e2 * s0 * s0;
    real M0 = d.a * (1 - d.e2) / el::pow(w, 1.5L);
    real N0 = d.a / el::sqrt(w);
    c.R = el::sqrt(M0 * N0);
    real c0 = el::cos(B0);
    c.alpha = el::sqrt(1 + d.e2 / (1 - d.e2) * c0 * c0 * c0 * c0);
    c.b0 = el::asin(s0 / c.alpha);
    c.K = el::log(el::tan(QUARTER_PI + c.b0 / 2)) - c.alpha * el::log(el::tan(QUARTER_PI + B0 / 2)) +
          c.alpha * c.e * el::log(el::tan(QUARTER_PI + el::asin(c.e * s0) / 2));
    c.sin_b0 = el::sin(c.b0);
    c.cos_b0 = el::cos(c.b0);
    c.origin = ch_search_origin(c.e, B0);
    return c;
}

}  // namespace

Neh* tk_ch_forward(Context& ctx, const Lbh* source, Neh* target, const Datum* d, real B0) {
    if (!source || !d) return nullptr;
    if (!target) target = tk_new_neh(ctx, nullptr);
    const ChSetup& c = constants(ctx, *d, B0);
    const real B = source->B, L = source->L;
    real S = c.K - c.alpha * c.e * el::log(el::tan(QUARTER_PI + el::asin(c.e * el::sin(B)) / 2)) +
             c.alpha * el::log(el::tan(QUARTER_PI + B / 2));
    real b = 2 * (el::atan(el::exp(S)) - QUARTER_PI);
    real l = c.alpha * L;
    real lbar = el::atan(el::sin(l) * el::cos(b) /
                         (el::sin(b) * c.sin_b0 + el::cos(l) * el::cos(b) * c.cos_b0));
    real bbar = el::asin(c.cos_b0 * el::sin(b) - el::cos(l) * el::cos(b) * c.sin_b0);
    target->N = c.R * el::log(el::tan(QUARTER_PI + bbar / 2));
    target->E = c.R * lbar;
    target->H = source->H;
    target->grid.clear();
    target->zone.clear();
    return target;
}

Lbh* tk_ch_inverse(Context& ctx, const Neh* source, Lbh* target, const Datum* d, real B0) {
    if (!source || !d) return nullptr;
    if (!target) target = tk_new_lbh(ctx, nullptr);
    const ChSetup& c = constants(ctx, *d, B0);
    real lbar = source->E / c.R;
    real bbar = 2 * (el::atan(el::exp(source->N / c.R)) - QUARTER_PI);
    real b = el::asin(el::sin(bbar) * c.cos_b0 + el::cos(lbar) * el::cos(bbar) * c.sin_b0);
    real l = el::atan(el::sin(lbar) * el::cos(bbar) /
                      (el::cos(lbar) * el::cos(bbar) * c.cos_b0 - el::sin(bbar) * c.sin_b0));
    real S = (el::log(el::tan(QUARTER_PI + b / 2)) - c.K) / c.alpha;
    // B = F(B) with F(x) = 2(atan(exp(S + e ln tan(π/4 + asin(e sin x)/2))) − π/4)
    real B = ctx.stepwise_searches ? ch_latitude_search_stepwise(ctx, S, c.e, B0, ctx.eps_ch)
                                   : ch_latitude_search_from(ctx, S, c.origin, ctx.eps_ch);
    target->B = B;
    target->L = l / c.alpha;
    target->H = source->H;
    return target;
}

}  // namespace terrakit
