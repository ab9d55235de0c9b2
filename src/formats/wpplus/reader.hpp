// SPDX-License-Identifier: MIT
// The WP+ reader: the last format the loader tries, so it gives up quietly
// only until the first complete record; after that every error ends the
// run with the line number.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "formats/reader.hpp"

namespace formats::wpplus {

// The lengths the format keeps of a waypoint name, a comment and a route
// name: the reader cuts to them, the writer writes no more.
inline constexpr std::size_t name_length = 6;
inline constexpr std::size_t comment_length = 20;
inline constexpr std::size_t route_name_length = 20;

// Defines the datum "_temporary_" of the geodesy library from the shifts of
// a datum line: da, df (as the library wants it), dx, dy, dz. Returns why
// the datum cannot serve, empty when it can.
using TemporaryDatum = std::function<std::string(long double da, long double df, long double dx, long double dy,
                                                 long double dz)>;

// Reads the whole file (an empty one included); gives up quietly until the
// first complete record.
ReadResult read_wpplus(const ReadInput& in, const TemporaryDatum& define_datum);

// The loader's entry: the temporary datum goes to the geodesy library.
ReadResult read_wpplus(const ReadInput& in);

}  // namespace formats::wpplus
