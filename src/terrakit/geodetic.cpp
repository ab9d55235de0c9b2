// SPDX-License-Identifier: MIT
#include "terrakit/geodetic.hpp"

#include "terrakit/elementary.hpp"
#include "terrakit/latitude_search.hpp"

namespace terrakit {

namespace {

// Bowring's closed form, then Newton's steps on g: the geodetic latitude to
// the precision of the double functions. Next to the earth Bowring's form
// errs by about 1e-11, so one step is mostly enough: g''/2g' is about
// tan B, and a step dx with |dx|(1 + |tan B|) < 1e-10 leaves below 1e-20.
real geodetic_root(real F, real p, real Z, real a, real e2, real b, real ep2) {
    real theta = el::atan(Z * a / (p * b));
    real st = el::sin(theta), ct = el::cos(theta);
    real B = el::atan((Z + ep2 * b * st * st * st) / (p - e2 * a * ct * ct * ct));
    for (int i = 0; i < 3; ++i) {
        real sb = el::sin(B), cb = el::cos(B);
        real W = el::sqrt(1 - e2 * sb * sb);
        real tb = sb / cb;
        real g = F + a * e2 * sb / (W * p) - tb;
        real dg = a * e2 * cb / (p * W * W * W) - 1 / (cb * cb);
        if (dg == 0) break;
        real dx = g / dg;
        B -= dx;
        if (std::fabs(dx) * (1 + std::fabs(tb)) < 1e-10L) break;
    }
    return B;
}

const GeodeticSetup& setup(Context& ctx, real a, real e2) {
    GeodeticSetup& s = ctx.geodetic_setup;
    if (s.a != a || s.e2 != e2) {
        s.a = a;
        s.e2 = e2;
        s.b = a * el::sqrt(1 - e2);
        s.ep2 = e2 / (1 - e2);
    }
    if (!(s.eps == ctx.eps_xyz)) {
        s.eps = ctx.eps_xyz;
        s.last = lattice_last(s.eps);
    }
    return s;
}

}  // namespace

Lbh* tk_lbh_deg2rad(Context& ctx, const Lbh* source, Lbh* target) {
    if (!source) return nullptr;
    if (!target) target = tk_new_lbh(ctx, nullptr);
    target->L = source->L * PI / 180;
    target->B = source->B * PI / 180;
    target->H = source->H;
    return target;
}

Lbh* tk_lbh_rad2deg(Context& ctx, const Lbh* source, Lbh* target) {
    if (!source) return nullptr;
    if (!target) target = tk_new_lbh(ctx, nullptr);
    target->L = source->L * 180 / PI;
    target->B = source->B * 180 / PI;
    target->H = source->H;
    return target;
}

// N = a / sqrt(1 − e2 sin²B)
// X = (N + H) cos B cos L, Y = (N + H) cos B sin L, Z = (N(1 − e2) + H) sin B
Xyz* tk_lbh_to_xyz(Context& ctx, const Lbh* source, Xyz* target, const Datum* d) {
    if (!source || !d) return nullptr;
    if (!target) target = tk_new_xyz(ctx, nullptr);
    real sB = el::sin(source->B), cB = el::cos(source->B);
    real N = d->a / el::sqrt(1 - d->e2 * sB * sB);
    real L = source->L, H = source->H;
    target->X = (N + H) * cB * el::cos(L);
    target->Y = (N + H) * cB * el::sin(L);
    target->Z = (N * (1 - d->e2) + H) * sB;
    return target;
}

Lbh* tk_xyz_to_lbh(Context& ctx, const Xyz* source, Lbh* target, const Datum* d) {
    if (!source || !d) return nullptr;
    if (!target) target = tk_new_lbh(ctx, nullptr);
    const real X = source->X, Y = source->Y, Z = source->Z;
    const real a = d->a, e2 = d->e2;
    if (X == 0 && Y == 0) {  // on the polar axis
        target->B = Z < 0 ? -PI / 2 : PI / 2;
        target->L = 0;
        target->H = std::fabs(Z) - a * el::sqrt(1 - e2);
        return target;
    }
    const real p = el::sqrt(X * X + Y * Y);
    const real F = Z / p;
    real B, H, w;
    if (Z == 0) {
        B = 0;
        H = p - a;
        w = X / p;
    } else {
        // The root of g(B) = F + a·e2·sin B / (sqrt(1 − e2 sin²B)·p) − tan B
        // is the geodetic latitude. g falls as B grows, so its sign at a
        // step of the search is that of (root − B).
        if (!std::isfinite(F)) tk_fatal(ctx, TK_MSG_TEXT, "cartesian to geodetic: coordinates out of range");
        const GeodeticSetup& set = setup(ctx, a, e2);
        const real root = geodetic_root(F, p, Z, a, e2, set.b, set.ep2);
        bool polar = false;
        if (std::isfinite(static_cast<double>(root))) {
            B = el::atan(F);
            if (ctx.stepwise_searches)
                B = latitude_search(B, ctx.eps_xyz, Z > 0, [root](real b) { return root - b; }, polar);
            else if (!latitude_lattice(B, set.last, Z > 0, root))
                B = latitude_walk(B, ctx.eps_xyz, Z > 0, root, polar);
        } else {
            auto g = [&](real b) {
                real sb = el::sin(b);
                return F + a * e2 * sb / (el::sqrt(1 - e2 * sb * sb) * p) - el::tan(b);
            };
            B = latitude_search(el::atan(F), ctx.eps_xyz, Z > 0, g, polar);
        }
        // Both before the branch, so that they come from one call.
        const real sB = el::sin(B), cB = el::cos(B);
        real Nr = a / el::sqrt(1 - e2 * sB * sB);
        if (!polar) {
            const real pc = p / cB;
            H = pc - Nr;
            // Within a factor of two of each other (every point nearer the
            // earth than its radius) pc − Nr is exact and so is Nr + H = pc:
            // w then need not wait for Nr.
            const bool exact = !ctx.stepwise_searches && Nr <= 2 * pc && pc <= 2 * Nr;
            w = X / cB / (exact ? pc : Nr + H);
        } else {
            // Next to a pole 1/cos B magnifies the last bit of B into metres
            // of height; these equivalent forms do not.
            H = Z / sB - Nr * (1 - e2);
            w = X / p;
        }
    }
    // Rounding can push w just past ±1 next to the polar axis.
    if (w > 1) w = 1;
    if (w < -1) w = -1;
    target->L = Y > 0 ? el::acos(w) : -el::acos(w);
    target->B = B;
    target->H = H;
    return target;
}

}  // namespace terrakit
