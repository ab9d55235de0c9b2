/*
 * Turns names into variables, datums and grids held in the context, then hands the pointers to the
 * conversion that does the arithmetic; no coordinate is computed here. Each function resolves its
 * source before its target, so a name that is absent cannot be created as a target and then be
 * found as the source. The pointer to the source stays in use after the target is defined, so
 * defining a variable must leave existing ones where they are. Two helpers settle the case where
 * source and target are of one kind: one lets them coincide, the other stops.
 */
#include "terrakit/named.hpp"

#include "terrakit/datum.hpp"
#include "terrakit/geodetic.hpp"
#include "terrakit/grid.hpp"
#include "terrakit/projection.hpp"

namespace terrakit {

namespace {

// A target of the source's kind: looked up first, so that naming the source
// itself does not reset it, and defined when missing.
Lbh* same_kind_target(Context& ctx, VarName name) {
    // With target equal to source this finds the variable the caller already holds, so the
    // conversion gets one object as input and output and has to work in place.
    if (Lbh* v = tk_lbh_var(ctx, name, TK_LOOKUP)) return v;
    return tk_lbh_var(ctx, name, TK_DEFINE);
}

// Both XYZ or both NEH: the target must not be the source.
template <typename T, typename Lookup>
T* distinct_target(Context& ctx, VarName source, VarName target, Lookup var) {
    // The test comes before TK_DEFINE, so a clash stops with the source's values still untouched.
    // Source "P" with target "P" is fatal; source "P" with target "Q" goes on, whether or not "Q"
    // exists.
    if (var(ctx, target, TK_LOOKUP) && source == target) tk_fatal(ctx, TK_SOURCE_TARGET, target);
    return var(ctx, target, TK_DEFINE);
}

}  // namespace

void tk_named_deg2rad(Context& ctx, VarName source, VarName target) {
    const Lbh* s = tk_lbh_var(ctx, source, TK_REQUIRE);
    tk_lbh_deg2rad(ctx, s, same_kind_target(ctx, target));
}

void tk_named_rad2deg(Context& ctx, VarName source, VarName target) {
    const Lbh* s = tk_lbh_var(ctx, source, TK_REQUIRE);
    tk_lbh_rad2deg(ctx, s, same_kind_target(ctx, target));
}

void tk_named_lbh_to_xyz(Context& ctx, VarName source, VarName target, VarName datum) {
    // The pointer is used without a null test, so TK_REQUIRE must either yield a variable or not
    // return.
    const Lbh* s = tk_lbh_var(ctx, source, TK_REQUIRE);
    const Datum* d = tk_find_datum(ctx, datum);
    // Source and target are of different kinds here, so neither helper is needed.
    tk_lbh_to_xyz(ctx, s, tk_xyz_var(ctx, target, TK_DEFINE), d);
}

void tk_named_xyz_to_lbh(Context& ctx, VarName source, VarName target, VarName datum) {
    const Xyz* s = tk_xyz_var(ctx, source, TK_REQUIRE);
    const Datum* d = tk_find_datum(ctx, datum);
    tk_xyz_to_lbh(ctx, s, tk_lbh_var(ctx, target, TK_DEFINE), d);
}

void tk_named_xyz_to_wgs84(Context& ctx, VarName source, VarName target, VarName datum) {
    const Xyz* s = tk_xyz_var(ctx, source, TK_REQUIRE);
    // The target is defined before the datum is looked up, unlike in the conversions between
    // kinds, so it already exists if the datum name turns out to be unknown.
    Xyz* t = distinct_target<Xyz>(ctx, source, target, tk_xyz_var);
    tk_xyz_to_wgs84(ctx, s, t, tk_find_datum(ctx, datum));
}

void tk_named_xyz_from_wgs84(Context& ctx, VarName source, VarName target, VarName datum) {
    const Xyz* s = tk_xyz_var(ctx, source, TK_REQUIRE);
    Xyz* t = distinct_target<Xyz>(ctx, source, target, tk_xyz_var);
    tk_xyz_from_wgs84(ctx, s, t, tk_find_datum(ctx, datum));
}

void tk_named_datum_shift(Context& ctx, VarName source, VarName target, VarName from, VarName to) {
    const Lbh* s = tk_lbh_var(ctx, source, TK_REQUIRE);
    const Datum* f = tk_find_datum(ctx, from);
    const Datum* t = tk_find_datum(ctx, to);
    // Both datums are resolved before the target is touched; the shift may run in place.
    tk_datum_shift(ctx, s, same_kind_target(ctx, target), f, t);
}

void tk_named_lbh_to_grid(Context& ctx, VarName source, VarName target, VarName datum, VarName grid) {
    const Lbh* s = tk_lbh_var(ctx, source, TK_REQUIRE);
    const Datum* d = tk_find_datum(ctx, datum);
    const Grid* g = tk_find_grid(ctx, grid);
    tk_lbh_to_grid(ctx, s, tk_neh_var(ctx, target, TK_DEFINE), d, g);
}

void tk_named_lbh_to_grid_zone(Context& ctx, VarName source, VarName target, VarName datum, VarName grid,
                               VarName zone) {
    const Lbh* s = tk_lbh_var(ctx, source, TK_REQUIRE);
    const Datum* d = tk_find_datum(ctx, datum);
    const Grid* g = tk_find_grid(ctx, grid);
    // The zone is passed on as a name, while datum and grid go as resolved pointers.
    tk_lbh_to_grid_zone(ctx, s, tk_neh_var(ctx, target, TK_DEFINE), d, g, zone);
}

void tk_named_grid_to_lbh(Context& ctx, VarName source, VarName target, VarName datum, VarName grid) {
    const Neh* s = tk_neh_var(ctx, source, TK_REQUIRE);
    const Datum* d = tk_find_datum(ctx, datum);
    const Grid* g = tk_find_grid(ctx, grid);
    tk_grid_to_lbh(ctx, s, tk_lbh_var(ctx, target, TK_DEFINE), d, g);
}

void tk_named_tm_forward(Context& ctx, VarName source, VarName target, VarName datum) {
    const Lbh* s = tk_lbh_var(ctx, source, TK_REQUIRE);
    const Datum* d = tk_find_datum(ctx, datum);
    tk_tm_forward(ctx, s, tk_neh_var(ctx, target, TK_DEFINE), d);
}

void tk_named_tm_inverse(Context& ctx, VarName source, VarName target, VarName datum) {
    const Neh* s = tk_neh_var(ctx, source, TK_REQUIRE);
    const Datum* d = tk_find_datum(ctx, datum);
    tk_tm_inverse(ctx, s, tk_lbh_var(ctx, target, TK_DEFINE), d);
}

void tk_named_ch_forward(Context& ctx, VarName source, VarName target, VarName datum, VarName b0) {
    const Lbh* s = tk_lbh_var(ctx, source, TK_REQUIRE);
    const Datum* d = tk_find_datum(ctx, datum);
    // Copied by value at once, so defining the target afterwards cannot change the angle used.
    real B0 = *tk_a_var(ctx, b0, TK_REQUIRE);
    tk_ch_forward(ctx, s, tk_neh_var(ctx, target, TK_DEFINE), d, B0);
}

void tk_named_ch_inverse(Context& ctx, VarName source, VarName target, VarName datum, VarName b0) {
    const Neh* s = tk_neh_var(ctx, source, TK_REQUIRE);
    const Datum* d = tk_find_datum(ctx, datum);
    real B0 = *tk_a_var(ctx, b0, TK_REQUIRE);
    tk_ch_inverse(ctx, s, tk_lbh_var(ctx, target, TK_DEFINE), d, B0);
}

void tk_named_t2d_apply(Context& ctx, VarName source, VarName tdt, VarName target) {
    const Neh* s = tk_neh_var(ctx, source, TK_REQUIRE);
    const Tdt* t = tk_tdt_var(ctx, tdt, TK_REQUIRE);
    tk_t2d_apply(ctx, s, t, distinct_target<Neh>(ctx, source, target, tk_neh_var));
}

// The tdt name comes first here but second in tk_named_t2d_apply; all names share one type, so
// swapped arguments still compile.
void tk_named_t2d_invert(Context& ctx, VarName tdt, VarName source, VarName target) {
    const Tdt* t = tk_tdt_var(ctx, tdt, TK_REQUIRE);
    const Neh* s = tk_neh_var(ctx, source, TK_REQUIRE);
    tk_t2d_invert(ctx, t, s, distinct_target<Neh>(ctx, source, target, tk_neh_var));
}

}  // namespace terrakit
