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

// Defines or redefines "_temporary_": WGS 84 less da and df × 1e-4, with
// the translation dx, dy, dz. Returns 0.
int tk_temporary_datum(Context& ctx, real da, real df, real dx, real dy, real dz);

}  // namespace terrakit
