// SPDX-License-Identifier: MIT
// The C maths library's double-precision functions: arguments are rounded
// to double, the arithmetic around them stays in long double.
#pragma once

#include <cmath>

#include "terrakit/types.hpp"

namespace terrakit::el {

// Gives long double code the double versions of the maths functions. The result is widened back to
// real but carries only double precision, about 16 significant digits. The std:: in each body is
// needed, because inside this namespace the bare name would find the wrapper itself and recurse
// without end.
inline real sin(real x) { return std::sin(static_cast<double>(x)); }
inline real cos(real x) { return std::cos(static_cast<double>(x)); }
inline real tan(real x) { return std::tan(static_cast<double>(x)); }
inline real asin(real x) { return std::asin(static_cast<double>(x)); }
// An argument beyond 1 or -1 gives NaN, so tk_xyz_to_lbh clamps its quotient before the call.
inline real acos(real x) { return std::acos(static_cast<double>(x)); }
inline real atan(real x) { return std::atan(static_cast<double>(x)); }
inline real sinh(real x) { return std::sinh(static_cast<double>(x)); }
inline real cosh(real x) { return std::cosh(static_cast<double>(x)); }
inline real tanh(real x) { return std::tanh(static_cast<double>(x)); }
inline real asinh(real x) { return std::asinh(static_cast<double>(x)); }
inline real atanh(real x) { return std::atanh(static_cast<double>(x)); }
inline real exp(real x) { return std::exp(static_cast<double>(x)); }
inline real log(real x) { return std::log(static_cast<double>(x)); }
inline real sqrt(real x) { return std::sqrt(static_cast<double>(x)); }
inline real pow(real x, real y) { return std::pow(static_cast<double>(x), static_cast<double>(y)); }

}  // namespace terrakit::el
