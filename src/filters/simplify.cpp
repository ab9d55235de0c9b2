// SPDX-License-Identifier: MIT
#include "filters/simplify.hpp"

#include <algorithm>
#include <climits>
#include <cstdint>

namespace filters {

namespace {

// The error of joining points a and b: the largest distance from that line
// of the points between them.
double span_error(const std::vector<Normal>& p, std::uint32_t a, std::uint32_t b) {
    if (b <= a + 1) return 0;
    return LineMeasure(p[a], p[b]).largest(p.data() + a + 1, p.data() + b);
}

struct Entry {
    double error;
    std::uint32_t index;
    std::uint32_t stamp;
    // First the least error, then the least tie_rank.
    bool before(const Entry& o) const {
        return error != o.error ? error < o.error : tie_rank(index) < tie_rank(o.index);
    }
};

// A four-way min-heap: a million entries are far larger than the caches,
// and four children side by side take half the levels of a binary heap and
// about one cache line each.
class Queue {
public:
    explicit Queue(std::vector<Entry> entries) : h_(std::move(entries)) {
        if (h_.size() > 1)
            for (std::size_t i = (h_.size() - 2) / 4 + 1; i-- > 0;) down(i);
    }
    bool empty() const { return h_.empty(); }
    const Entry& top() const { return h_.front(); }
    void pop() {
        h_.front() = h_.back();
        h_.pop_back();
        if (!h_.empty()) down(0);
    }
    // pop() then push(e), in one pass down.
    void replace_top(const Entry& e) {
        h_.front() = e;
        down(0);
    }
    void push(const Entry& e) {
        std::size_t i = h_.size();
        h_.push_back(e);
        while (i > 0) {
            std::size_t parent = (i - 1) / 4;
            if (!e.before(h_[parent])) break;
            h_[i] = h_[parent];
            i = parent;
        }
        h_[i] = e;
    }

private:
    void down(std::size_t i) {
        const Entry e = h_[i];
        const std::size_t n = h_.size();
        for (;;) {
            std::size_t first = 4 * i + 1;
            if (first >= n) break;
            std::size_t best = first;
            std::size_t end = std::min(first + 4, n);
            for (std::size_t c = first + 1; c < end; ++c)
                if (h_[c].before(h_[best])) best = c;
            if (!h_[best].before(e)) break;
            h_[i] = h_[best];
            i = best;
        }
        h_[i] = e;
    }
    std::vector<Entry> h_;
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
    // Each point has one live entry in the queue (its stamp) whose error is
    // at most the point's error now, so that an entry at the top whose
    // error is exact is the least of all. After a neighbour goes, a point's
    // error is not measured at once: the point's own distance from the new
    // line is a lower bound, and the whole stretch is measured only when
    // the entry comes to the top. Most points are re-measured once, not
    // after each removal beside them, and the queue stays near n entries.
    std::vector<double> queued(n, 0);
    std::vector<std::uint8_t> stale(n, 0);  // the entry's error is a lower bound
    std::vector<Entry> start;
    start.reserve(n);
    for (std::uint32_t i = 1; i < last; ++i)
        if (removable(i)) {
            queued[i] = line_distance(p[i], p[i - 1], p[i + 1]);
            start.push_back({queued[i], i, 0});
        }
    Queue queue(std::move(start));
    std::size_t left = n;
    while (!queue.empty()) {
        if (limits.count && left <= limits.count) break;
        const Entry e = queue.top();
        const std::uint32_t i = e.index;
        if (!kept[i] || e.stamp != stamp[i]) {
            queue.pop();
            continue;
        }
        if (stale[i]) {
            stale[i] = 0;
            double exact = span_error(p, prev[i], next[i]);
            if (exact > e.error) {
                queued[i] = exact;
                queue.replace_top({exact, i, e.stamp});
                continue;
            }
        }
        if (!limits.count && e.error > limits.tolerance) break;
        queue.pop();
        const std::uint32_t a = prev[i], b = next[i];
        kept[i] = 0;
        --left;
        next[a] = b;
        prev[b] = a;
        for (std::uint32_t k : {a, b}) {
            if (!removable(k)) continue;
            stale[k] = 1;
            double bound = line_distance(p[k], p[prev[k]], p[next[k]]);
            if (bound < queued[k]) {
                queued[k] = bound;
                queue.push({bound, k, ++stamp[k]});
            }
        }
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
