// SPDX-License-Identifier: MIT
// Transverse Mercator by Krüger's series, fourth order in the third
// flattening n.
#include "terrakit/elementary.hpp"
#include "terrakit/inverse_search.hpp"
#include "terrakit/projection.hpp"

namespace terrakit {

namespace {

// n = (a − b)/(a + b), A = a(1 + n²/4 + n⁴/64)/(1 + n)
const TmSeries& kruger(Context& ctx, const Datum& d) {
    TmSeries& k = ctx.tm_series;
    if (k.a == d.a && k.b == d.b) return k;
    k.a = d.a;
    k.b = d.b;
    real n = (d.a - d.b) / (d.a + d.b);
    real n2 = n * n, n3 = n2 * n, n4 = n3 * n;
    k.A = d.a * (1 + n2 / 4 + n4 / 64) / (1 + n);
    k.alpha[1] = n / 2 - 2 * n2 / 3 + 5 * n3 / 16 + 41 * n4 / 180;
    k.alpha[2] = 13 * n2 / 48 - 3 * n3 / 5 + 557 * n4 / 1440;
    k.alpha[3] = 61 * n3 / 240 - 103 * n4 / 140;
    k.alpha[4] = 49561 * n4 / 161280;
    k.beta[1] = n / 2 - 2 * n2 / 3 + 37 * n3 / 96 - n4 / 360;
    k.beta[2] = n2 / 48 + n3 / 15 - 437 * n4 / 1440;
    k.beta[3] = 17 * n3 / 480 - 37 * n4 / 840;
    k.beta[4] = 4397 * n4 / 161280;
    for (int j = 1; j <= 4; ++j) {
        k.alpha_d[j] = static_cast<double>(k.alpha[j]);
        k.beta_d[j] = static_cast<double>(k.beta[j]);
    }
    return k;
}

// Σ c[j] sin(2j(x + iy)), j = 1..4, by Clenshaw's recurrence on the complex
// argument: sin(2jζ) = sin 2jx cosh 2jy + i cos 2jx sinh 2jy, so the real
// part is the series of the northing and the imaginary part that of the
// easting, from one sine, cosine and exponential of the double angle in
// place of sixteen functions. The sum is below 1e-2, so summing in double
// moves it by a few 1e-19, as much as the double functions of the terms one
// by one do.
[[gnu::always_inline]] inline void kruger_sum(const double c[5], real x, real y, real& re, real& im) {
    const double s = std::sin(static_cast<double>(2 * x)), co = std::cos(static_cast<double>(2 * x));
    const double ex = std::exp(static_cast<double>(2 * y)), sh = (ex - 1 / ex) / 2, ch = (ex + 1 / ex) / 2;
    // w = 2 cos 2ζ = 2(cos 2x cosh 2y − i sin 2x sinh 2y)
    const double wr = 2 * co * ch, wi = -2 * s * sh;
    double b1r = 0, b1i = 0, b2r = 0, b2i = 0;  // b_{k+1}, b_{k+2}
    for (int j = 4; j >= 1; --j) {
        double br = wr * b1r - wi * b1i - b2r + c[j];
        double bi = wr * b1i + wi * b1r - b2i;
        b2r = b1r;
        b2i = b1i;
        b1r = br;
        b1i = bi;
    }
    // Σ = b1 · sin 2ζ, sin 2ζ = sin 2x cosh 2y + i cos 2x sinh 2y
    const double zr = s * ch, zi = co * sh;
    re = b1r * zr - b1i * zi;
    im = b1r * zi + b1i * zr;
}

}  // namespace

const char* tk_tm_forward_point(Context& ctx, const Lbh& source, Neh& target, const Datum& datum) {
    const Datum* d = &datum;
    const TmSeries& k = kruger(ctx, *d);
    const real e = el::sqrt(d->e2);
    const real B = source.B, L = source.L;
    // χ = atan(sinh(asinh(tan B) − e·atanh(e·sin B)))
    real chi = el::atan(el::sinh(el::asinh(el::tan(B)) - e * el::atanh(e * el::sin(B))));
    // η' = atanh(sin L · cos χ), ξ' = asin(sin χ · cosh η')
    real eta1 = el::atanh(el::sin(L) * el::cos(chi));
    // 1/cosh x, with a zero cosh caught before the division.
    const real cosh_eta1 = el::cosh(eta1);
    if (cosh_eta1 == 0) return "sech(x)";
    real arg = el::sin(chi) / (1 / cosh_eta1);
    if (std::fabs(arg) > 1) return "asin(x)";
    real xi1 = el::asin(arg);
    // ξ = ξ' + Σ αk sin(2kξ') cosh(2kη'), η = η' + Σ αk cos(2kξ') sinh(2kη')
    real xi = xi1, eta = eta1;
    if (ctx.direct_series) {
        for (int j = 1; j <= 4; ++j) {
            xi += k.alpha[j] * el::sin(2 * j * xi1) * el::cosh(2 * j * eta1);
            eta += k.alpha[j] * el::cos(2 * j * xi1) * el::sinh(2 * j * eta1);
        }
    } else {
        real dxi, deta;
        kruger_sum(k.alpha_d, xi1, eta1, dxi, deta);
        xi += dxi;
        eta += deta;
    }
    target.N = k.A * xi;
    target.E = k.A * eta;
    target.H = source.H;
    target.grid.clear();
    target.zone.clear();
    return nullptr;
}

Neh* tk_tm_forward(Context& ctx, const Lbh* source, Neh* target, const Datum* d) {
    if (!source || !d) return nullptr;
    if (!target) target = tk_new_neh(ctx, nullptr);
    if (const char* failed = tk_tm_forward_point(ctx, *source, *target, *d)) tk_fatal(ctx, TK_DIVIDE, failed);
    return target;
}

const char* tk_tm_inverse_point(Context& ctx, const Neh& source, Lbh& target, const Datum& datum) {
    const Datum* d = &datum;
    const TmSeries& k = kruger(ctx, *d);
    const real e = el::sqrt(d->e2);
    real xi = source.N / k.A, eta = source.E / k.A;
    // ξ' = ξ − Σ βk sin(2kξ) cosh(2kη), η' = η − Σ βk cos(2kξ) sinh(2kη)
    real xi1 = xi, eta1 = eta;
    if (ctx.direct_series) {
        for (int j = 1; j <= 4; ++j) {
            xi1 -= k.beta[j] * el::sin(2 * j * xi) * el::cosh(2 * j * eta);
            eta1 -= k.beta[j] * el::cos(2 * j * xi) * el::sinh(2 * j * eta);
        }
    } else {
        real dxi, deta;
        kruger_sum(k.beta_d, xi, eta, dxi, deta);
        xi1 -= dxi;
        eta1 -= deta;
    }
    // χ = asin(sin ξ' / cosh η'), L = asin(tanh η' / cos χ)
    const real cosh_eta1 = el::cosh(eta1);
    if (cosh_eta1 == 0) return "sech(x)";
    const double y = static_cast<double>(el::sin(xi1) * (1 / cosh_eta1));  // sin χ
    real chi = el::asin(y);
    real cchi = el::cos(chi);
    if (cchi == 0) return "cos(x)";
    real arg = el::tanh(eta1) / cchi;
    if (std::fabs(arg) > 1) return "asin(x)";
    real L = el::asin(arg);
    // ψ = asinh(tan χ); q solves q − e·atanh(e·tanh q) = ψ; B = atan(sinh q)
    const real psi = el::asinh(el::tan(chi));
    real q = ctx.stepwise_searches ? tm_isometric_search_stepwise(ctx, psi, e, ctx.eps_tm)
                                   : tm_isometric_search_near(ctx, psi, e, ctx.eps_tm, y);
    target.B = el::atan(el::sinh(q));
    target.L = L;
    target.H = source.H;
    return nullptr;
}

Lbh* tk_tm_inverse(Context& ctx, const Neh* source, Lbh* target, const Datum* d) {
    if (!source || !d) return nullptr;
    if (!target) target = tk_new_lbh(ctx, nullptr);
    if (const char* failed = tk_tm_inverse_point(ctx, *source, *target, *d)) tk_fatal(ctx, TK_DIVIDE, failed);
    return target;
}

}  // namespace terrakit
