// SPDX-License-Identifier: MIT
// Thinning of point lists by cross-track error.
//
// Bottom-up greedy removal: every removable point carries the error its
// removal would make, the largest distance of any point between its kept
// neighbours (those removed before included) from the line that joins
// them; the point of least error goes first, then its two neighbours are
// measured again. A four-way heap that holds about one entry per point
// makes this O(n log n) queue work plus the re-measuring, which costs the
// length of a stretch; a neighbour is measured in full only when it comes
// to the top of the queue (its own distance from the new line stands in
// until then), about n ln(n / kept) point-to-line distances on an even
// track. Ties go by tie_rank, so the result is the same as that of the
// plain greedy loop that measures every point each time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "filters/geodesy.hpp"

namespace filters {

// The order among points of equal error: the index with its bits reversed.
// Points that all lie on one spot or one straight line then go spread
// along the track, as in a random order, so that the stretches grow evenly
// (n log n work, where the earliest point first would make it n^2) and a
// count keeps points spread over the line rather than bunched at its end.
inline std::uint32_t tie_rank(std::uint32_t x) {
    x = ((x >> 1) & 0x55555555u) | ((x & 0x55555555u) << 1);
    x = ((x >> 2) & 0x33333333u) | ((x & 0x33333333u) << 2);
    x = ((x >> 4) & 0x0f0f0f0fu) | ((x & 0x0f0f0f0fu) << 4);
    x = ((x >> 8) & 0x00ff00ffu) | ((x & 0x00ff00ffu) << 8);
    return (x >> 16) | (x << 16);
}

struct SimplifyLimits {
    std::size_t count = 0;   // keep at most this many (0: no count)
    double tolerance = -1;   // or remove while no error exceeds this (metres)
};

// `fixed` marks points that stay (ends, segment ends). Returns which
// points stay; `largest_error` gets the largest distance of a removed point
// from the kept line.
std::vector<std::uint8_t> simplify_points(const std::vector<Normal>& points, const std::vector<std::uint8_t>& fixed,
                                          const SimplifyLimits& limits, double& largest_error);

// The largest distance of a point from the line through the kept points.
double kept_line_error(const std::vector<Normal>& points, const std::vector<std::uint8_t>& kept);

}  // namespace filters

#include "core/store.hpp"

namespace filters {

// Thins every track (and route, with `routes`) by `limits`, keeping first
// and last points and the ends of segments.
struct SimplifyResult {
    std::size_t removed = 0;
    std::size_t lists = 0;        // tracks (and routes) that lost points
    std::size_t over_count = 0;   // of them, left above the count by their segment ends
    double largest_error = 0;
};
SimplifyResult simplify_store(core::Store& store, const SimplifyLimits& limits, bool routes);

}  // namespace filters
