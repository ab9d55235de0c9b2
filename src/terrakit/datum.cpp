// SPDX-License-Identifier: MIT
#include "terrakit/datum.hpp"

#include <cmath>

#include "terrakit/ellipsoid.hpp"
#include "terrakit/geodetic.hpp"
#include "terrakit/scan.hpp"

namespace terrakit {

namespace {

// Moves coordinates from one datum to another by way of WGS 84 and keeps one redefinable datum in
// the context. A geodetic shift goes to cartesian on the source ellipsoid, applies the source's
// parameters, undoes the destination's and returns to latitude and longitude on the destination
// ellipsoid. A datum counts as WGS 84 by its name, in any letter case, and as a source it skips
// the first leg. The parameter checks refuse values that these formulas could not use.
bool is_wgs84(const std::string& name) {
    static constexpr std::string_view w = "wgs84";
    return name.size() == w.size() && scan::starts_with_nocase(name, 0, w);
}

// Callers run this after a missing target has been replaced, so both pointers are set when they
// are compared.
void check_distinct(Context& ctx, const Xyz* source, const Xyz* target) {
    if (source == target) tk_fatal(ctx, TK_SOURCE_TARGET, target->name);
}

}  // namespace

// X' = dx + (1 + s)(X + wz·Y − wy·Z)
// Y' = dy + (1 + s)(Y − wz·X + wx·Z)
// Z' = dz + (1 + s)(Z + wy·X − wx·Y)
Xyz* tk_xyz_to_wgs84(Context& ctx, const Xyz* source, Xyz* target, const Datum* d) {
    if (!source || !d) return nullptr;
    if (!target) target = tk_new_xyz(ctx, nullptr);
    check_distinct(ctx, source, target);
    real X = source->X, Y = source->Y, Z = source->Z;
    target->X = d->dx + (1 + d->s) * (X + d->wz * Y - d->wy * Z);
    target->Y = d->dy + (1 + d->s) * (Y - d->wz * X + d->wx * Z);
    target->Z = d->dz + (1 + d->s) * (Z + d->wy * X - d->wx * Y);
    return target;
}

// The small-angle inverse, with u, v, w the translated coordinates:
// X = (u − wz·v + wy·w)/(1 + s), Y = (v − wx·w + wz·u)/(1 + s),
// Z = (w − wy·u + wx·v)/(1 + s)
Xyz* tk_xyz_from_wgs84(Context& ctx, const Xyz* source, Xyz* target, const Datum* d) {
    if (!source || !d) return nullptr;
    if (!target) target = tk_new_xyz(ctx, nullptr);
    check_distinct(ctx, source, target);
    // Removing the translation first leaves only scale and rotation to undo. The inverse drops
    // products of two angles: with rotations near 1e-5 rad a round trip may be off by about 1e-10
    // of the radius, some 0.6 mm at 6.4e6 m.
    real u = source->X - d->dx, v = source->Y - d->dy, w = source->Z - d->dz;
    target->X = (u - d->wz * v + d->wy * w) / (1 + d->s);
    target->Y = (v - d->wx * w + d->wz * u) / (1 + d->s);
    target->Z = (w - d->wy * u + d->wx * v) / (1 + d->s);
    return target;
}

Lbh* tk_datum_shift(Context& ctx, const Lbh* source, Lbh* target, const Datum* from, const Datum* to) {
    if (!source || !from || !to) return nullptr;
    if (!target) target = tk_new_lbh(ctx, nullptr);
    if (from == to) {
        target->L = source->L;
        target->B = source->B;
        target->H = source->H;
        return target;
    }
    // The two cartesian intermediates are private to this call.
    Xyz p, q;
    tk_lbh_to_xyz(ctx, source, &p, from);
    const Xyz* result;
    if (!is_wgs84(from->name)) {
        tk_xyz_to_wgs84(ctx, &p, &q, from);
        result = &q;
        if (!is_wgs84(to->name)) {
            // p is free again once q holds the WGS 84 position, and the shift needs two different
            // objects.
            tk_xyz_from_wgs84(ctx, &q, &p, to);
            result = &p;
        }
    } else {
        tk_xyz_from_wgs84(ctx, &p, &q, to);
        result = &q;
    }
    tk_xyz_to_lbh(ctx, result, target, to);
    return target;
}

std::string tk_shift_problem(const Datum& d) {
    const char* names[7] = {"dx", "dy", "dz", "wx", "wy", "wz", "s"};
    const real values[7] = {d.dx, d.dy, d.dz, d.wx, d.wy, d.wz, d.s};
    for (int i = 0; i < 7; ++i)
        if (!std::isfinite(static_cast<double>(values[i]))) return std::string(names[i]) + " " + tk_number_text(values[i]);
    // At s = -1 the factor is 0, and tk_xyz_from_wgs84 divides by it.
    if (!(1 + d.s > 0)) return "scale " + tk_number_text(d.s) + " not above -1";
    return "";
}

int tk_temporary_datum(Context& ctx, real da, real df, real dx, real dy, real dz, std::string* problem) {
    const Datum* wgs = tk_find_datum(ctx, "WGS84");
    real a = wgs->a, f = wgs->f;
    Datum check;
    // The differences are WGS 84 minus the new datum: with a = 6378137 and da = -251 the new axis
    // is 6378388.
    check.a = a - da;
    check.f = f - df * 0.0001L;
    check.b = check.a * (1 - check.f);
    check.dx = dx;
    check.dy = dy;
    check.dz = dz;
    std::string why = tk_figure_problem(check.a, check.b, check.f);
    if (why.empty()) why = tk_shift_problem(check);
    if (!why.empty()) {
        if (problem) *problem = why;
        return -1;
    }
    if (!ctx.temporary) {
        Datum d;
        d.name = "_temporary_";
        ctx.temporary = ctx.datums.add(std::move(d));
    } else {
        // The record is refilled in place, so a pointer obtained earlier sees the new values.
        ctx.datums.by_name["_temporary_"] = ctx.temporary;
    }
    Datum& t = *ctx.temporary;
    t.a = a - da;
    t.f = f - df * 0.0001L;
    t.b = t.a * (1 - t.f);
    t.e2 = 2 * t.f - t.f * t.f;
    t.dx = dx;
    t.dy = dy;
    t.dz = dz;
    t.wx = t.wy = t.wz = t.s = 0;
    return 0;
}

}  // namespace terrakit
