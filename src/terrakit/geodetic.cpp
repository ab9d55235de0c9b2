#include "terrakit/geodetic.hpp"

#include "terrakit/elementary.hpp"

namespace terrakit {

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
        // Root of g(B) = F + a·e2·sin B / (sqrt(1 − e2 sin²B)·p) − tan B,
        // searched with decimal steps from one degree down to the limit.
        auto g = [&](real b) {
            real sb = el::sin(b);
            return F + a * e2 * sb / (el::sqrt(1 - e2 * sb * sb) * p) - el::tan(b);
        };
        // A step never crosses a pole: near one it halves the distance to
        // it instead. Beyond ±90° tan B changes sign and the search would
        // run off to a latitude about 180° away.
        bool polar = false;
        auto move = [&polar](real b, real step) {
            real n = b + step;
            if (n >= PI / 2 || n <= -PI / 2) {
                polar = true;
                return (b + (n > 0 ? PI / 2 : -PI / 2)) / 2;
            }
            return n;
        };
        const real eps = ctx.eps_xyz;
        B = el::atan(F);
        real step = 0.01745329252L;
        real last = 100;
        // Z > 0: first up while g > 0, then down while g < 0; Z < 0 the
        // other way round.
        const real dir = Z > 0 ? 1 : -1;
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
        real sB = el::sin(B);
        real Nr = a / el::sqrt(1 - e2 * sB * sB);
        if (!polar) {
            H = p / el::cos(B) - Nr;
            w = X / el::cos(B) / (Nr + H);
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
