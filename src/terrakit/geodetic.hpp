// SPDX-License-Identifier: MIT
// Degrees and radians; geodetic and cartesian coordinates on an ellipsoid.
#pragma once

#include "terrakit/context.hpp"

namespace terrakit {

// L and B times π/180 (or 180/π), H copied. A none target means a new
// anonymous variable; the result is the target.
Lbh* tk_lbh_deg2rad(Context& ctx, const Lbh* source, Lbh* target);
Lbh* tk_lbh_rad2deg(Context& ctx, const Lbh* source, Lbh* target);

Xyz* tk_lbh_to_xyz(Context& ctx, const Lbh* source, Xyz* target, const Datum* datum);
Lbh* tk_xyz_to_lbh(Context& ctx, const Xyz* source, Lbh* target, const Datum* datum);

}  // namespace terrakit
