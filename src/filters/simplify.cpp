#include "filters/simplify.hpp"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <queue>

namespace filters {

namespace {

// The error of joining points a and b: the largest distance from that line
// of the points between them.
double span_error(const std::vector<Normal>& p, std::uint32_t a, std::uint32_t b) {
    double worst = 0;
    for (std::uint32_t j = a + 1; j < b; ++j) worst = std::max(worst, line_distance(p[j], p[a], p[b]));
    return worst;
}

struct Entry {
    double error;
    std::uint32_t index;
    std::uint32_t stamp;
    // The queue's top is the least error, then the earliest point.
    bool operator<(const Entry& o) const { return error != o.error ? error > o.error : index > o.index; }
};

}  // namespace

std::vector<std::uint8_t> simplify_points(const std::vector<Normal>& p, const std::vector<std::uint8_t>& fixed,
                                          const SimplifyLimits& limits, double& largest_error) {
    const std::size_t n = p.size();
    std::vector<std::uint8_t> kept(n, 1);
    largest_error = 0;
    if (n < 3) return kept;
    const auto last = static_cast<std::uint32_t>(n - 1);
    std::vector<std::uint32_t> prev(n), next(n), stamp(n, 0);
    for (std::uint32_t i = 0; i <= last; ++i) {
        prev[i] = i == 0 ? 0 : i - 1;
        next[i] = i == last ? last : i + 1;
    }
    auto removable = [&](std::uint32_t i) { return i != 0 && i != last && !fixed[i]; };
    std::vector<Entry> start;
    start.reserve(n);
    for (std::uint32_t i = 1; i < last; ++i)
        if (removable(i)) start.push_back({line_distance(p[i], p[i - 1], p[i + 1]), i, 0});
    std::priority_queue<Entry> queue(std::less<Entry>(), std::move(start));
    std::size_t left = n;
    while (!queue.empty()) {
        if (limits.count && left <= limits.count) break;
        Entry e = queue.top();
        if (!kept[e.index] || e.stamp != stamp[e.index]) {
            queue.pop();
            continue;
        }
        if (!limits.count && e.error > limits.tolerance) break;
        queue.pop();
        const std::uint32_t a = prev[e.index], b = next[e.index];
        kept[e.index] = 0;
        --left;
        next[a] = b;
        prev[b] = a;
        for (std::uint32_t k : {a, b})
            if (removable(k)) queue.push({span_error(p, prev[k], next[k]), k, ++stamp[k]});
    }
    largest_error = kept_line_error(p, kept);
    return kept;
}

double kept_line_error(const std::vector<Normal>& p, const std::vector<std::uint8_t>& kept) {
    double worst = 0;
    std::size_t from = 0;
    for (std::size_t i = 1; i < p.size(); ++i) {
        if (!kept[i]) continue;
        if (i > from + 1)
            worst = std::max(worst, span_error(p, static_cast<std::uint32_t>(from), static_cast<std::uint32_t>(i)));
        from = i;
    }
    return worst;
}

}  // namespace filters

namespace filters {

namespace {

void simplify_list(core::PointList& points, const SimplifyLimits& limits, bool segments, SimplifyResult& r) {
    const std::size_t n = points.size();
    if (n < 3 || n > UINT32_MAX) return;
    if (limits.count && n <= limits.count) return;
    std::vector<Normal> normals(n);
    std::vector<std::uint8_t> fixed(n, 0);
    std::size_t fixed_count = 2;
    for (std::size_t i = 0; i < n; ++i) {
        normals[i] = normal_of(points[i]->lat, points[i]->lon);
        if (segments && i > 0 && points[i]->new_segment) {
            fixed_count += !fixed[i - 1] + !fixed[i];
            fixed[i - 1] = fixed[i] = 1;
        }
    }
    double error = 0;
    std::vector<std::uint8_t> kept = simplify_points(normals, fixed, limits, error);
    std::size_t out = 0;
    for (std::size_t i = 0; i < n; ++i)
        if (kept[i]) points[out++] = points[i];
    if (out == n) return;
    points.resize(out);
    r.removed += n - out;
    ++r.lists;
    if (limits.count && out > limits.count && fixed_count > limits.count) ++r.over_count;
    r.largest_error = std::max(r.largest_error, error);
}

}  // namespace

SimplifyResult simplify_store(core::Store& store, const SimplifyLimits& limits, bool routes) {
    SimplifyResult r;
    for (core::Track* t : store.track_list) simplify_list(t->points, limits, true, r);
    if (routes)
        for (core::Route* rt : store.route_list) simplify_list(rt->points, limits, false, r);
    return r;
}

}  // namespace filters
