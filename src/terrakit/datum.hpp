// SPDX-License-Identifier: MIT
// Datums: datum.cfg, the seven-parameter shift through WGS 84 and the
// temporary datum.
#pragma once

#include <string>

#include "terrakit/context.hpp"

namespace terrakit {

// Loads datum.cfg on first use; an unknown name is fatal.
const Datum* tk_find_datum(Context& ctx, const std::string& name);

// Parses datum.cfg text into ctx.datums (grammar messages name `path`).
void tk_parse_datum(Context& ctx, std::string_view text, const std::string& path);

// Cartesian shift to and from WGS 84 (small-angle Helmert, coordinate-frame
// rotations). A none target means a new anonymous variable.
Xyz* tk_xyz_to_wgs84(Context& ctx, const Xyz* source, Xyz* target, const Datum* datum);
Xyz* tk_xyz_from_wgs84(Context& ctx, const Xyz* source, Xyz* target, const Datum* datum);

// Latitude/longitude (radians) of `source` in datum `from`, expressed in
// datum `to`; every shift passes through WGS 84.
Lbh* tk_datum_shift(Context& ctx, const Lbh* source, Lbh* target, const Datum* from, const Datum* to);

// Why the shift of a datum cannot serve (a value that is not finite, a
// scale that leaves no positive factor 1 + s); empty when it can.
std::string tk_shift_problem(const Datum& d);

// Defines or redefines "_temporary_": WGS 84 less da and df × 1e-4, with
// the translation dx, dy, dz. Returns 0; when the figure or the shift
// cannot serve, -1 with the reason in `problem`, and "_temporary_" is
// left as it was.
int tk_temporary_datum(Context& ctx, real da, real df, real dx, real dy, real dz, std::string* problem = nullptr);

}  // namespace terrakit
