// The operations by variable name: the source is required, the target is
// defined, datum and grid are looked up in their databases. Where source
// and target are both XYZ or both NEH they must differ (fatal
// TK_SOURCE_TARGET).
#pragma once

#include <string>

#include "terrakit/context.hpp"

namespace terrakit {

using VarName = const std::string&;

void tk_named_deg2rad(Context& ctx, VarName source, VarName target);
void tk_named_rad2deg(Context& ctx, VarName source, VarName target);
void tk_named_lbh_to_xyz(Context& ctx, VarName source, VarName target, VarName datum);
void tk_named_xyz_to_lbh(Context& ctx, VarName source, VarName target, VarName datum);
void tk_named_xyz_to_wgs84(Context& ctx, VarName source, VarName target, VarName datum);
void tk_named_xyz_from_wgs84(Context& ctx, VarName source, VarName target, VarName datum);
void tk_named_datum_shift(Context& ctx, VarName source, VarName target, VarName from, VarName to);
void tk_named_lbh_to_grid(Context& ctx, VarName source, VarName target, VarName datum, VarName grid);
void tk_named_lbh_to_grid_zone(Context& ctx, VarName source, VarName target, VarName datum, VarName grid,
                               VarName zone);
void tk_named_grid_to_lbh(Context& ctx, VarName source, VarName target, VarName datum, VarName grid);
void tk_named_tm_forward(Context& ctx, VarName source, VarName target, VarName datum);
void tk_named_tm_inverse(Context& ctx, VarName source, VarName target, VarName datum);
// B0 is the name of an angle variable.
void tk_named_ch_forward(Context& ctx, VarName source, VarName target, VarName datum, VarName b0);
void tk_named_ch_inverse(Context& ctx, VarName source, VarName target, VarName datum, VarName b0);
void tk_named_t2d_apply(Context& ctx, VarName source, VarName tdt, VarName target);
void tk_named_t2d_invert(Context& ctx, VarName tdt, VarName source, VarName target);

}  // namespace terrakit
