// The two projections of the grid types: transverse Mercator by Krüger's
// series to the fourth order in n, and the Swiss oblique conformal double
// projection. Longitudes are relative to the zone origin.
#pragma once

#include "terrakit/context.hpp"

namespace terrakit {

Neh* tk_tm_forward(Context& ctx, const Lbh* source, Neh* target, const Datum* datum);
Lbh* tk_tm_inverse(Context& ctx, const Neh* source, Lbh* target, const Datum* datum);
Neh* tk_ch_forward(Context& ctx, const Lbh* source, Neh* target, const Datum* datum, real B0);
Lbh* tk_ch_inverse(Context& ctx, const Neh* source, Lbh* target, const Datum* datum, real B0);

}  // namespace terrakit
