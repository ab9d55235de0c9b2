// SPDX-License-Identifier: MIT
// The two projections of the grid types: transverse Mercator by Krüger's
// series to the fourth order in n, and the Swiss oblique conformal double
// projection. Longitudes are relative to the zone origin.
#pragma once

#include "terrakit/context.hpp"

namespace terrakit {

// A point the projection cannot hold (a zero divisor, an arcsine beyond
// 1) ends the run with the function named.
Neh* tk_tm_forward(Context& ctx, const Lbh* source, Neh* target, const Datum* datum);
Lbh* tk_tm_inverse(Context& ctx, const Neh* source, Lbh* target, const Datum* datum);
// The same for one point of the host's: null when converted, else the
// function that failed; `target` is then unchanged or partly written.
const char* tk_tm_forward_point(Context& ctx, const Lbh& source, Neh& target, const Datum& datum);
const char* tk_tm_inverse_point(Context& ctx, const Neh& source, Lbh& target, const Datum& datum);
Neh* tk_ch_forward(Context& ctx, const Lbh* source, Neh* target, const Datum* datum, real B0);
Lbh* tk_ch_inverse(Context& ctx, const Neh* source, Lbh* target, const Datum* datum, real B0);

}  // namespace terrakit
