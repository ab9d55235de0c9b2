// SPDX-License-Identifier: MIT
// Ellipsoids: the figure from two of a, b, f, 1/f, and ell.cfg.
#pragma once

#include <string>

#include "terrakit/context.hpp"

namespace terrakit {

// A nameless figure from the two parameters given (0 = not given); b = 0
// together with a = 0 or no flattening is fatal.
Ellipsoid tk_make_ellipsoid(Context& ctx, real a, real b, real f, real inv_f);

// Why a figure cannot serve the conversions (a or b not above 0, b above a,
// f outside [0, 1), a value that is not finite); empty when it can.
std::string tk_figure_problem(real a, real b, real f);

// Loads ell.cfg on first use; an unknown name is fatal.
const Ellipsoid* tk_find_ellipsoid(Context& ctx, const std::string& name);

// Parses ell.cfg text into ctx.ellipsoids (grammar messages name `path`).
void tk_parse_ell(Context& ctx, std::string_view text, const std::string& path);

}  // namespace terrakit
