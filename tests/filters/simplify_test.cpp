// SPDX-License-Identifier: MIT
#include "filters/simplify.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "fixture.hpp"

namespace {

using namespace filters;

// A wandering walk of `n` points with steps of about `step` metres.
std::vector<Normal> walk(std::mt19937& rng, std::size_t n, double lat, double lon, double step) {
    std::vector<Normal> p;
    std::normal_distribution<double> turn(0, 0.6);
    double heading = 0;
    for (std::size_t i = 0; i < n; ++i) {
        // The point is stored before the move, so the walk begins exactly at the given place and
        // the position after the last step is never stored.
        p.push_back(normal_of(lat, lon));
        heading += turn(rng);
        // The heading is in radians and destination takes degrees, hence the factor. The step is
        // scaled by 0.50 to 1.49, so a step of 10 gives 5 to 14.9 m.
        destination(lat, lon, heading * 57.29577951308232, step * (0.5 + (rng() % 100) / 100.0), lat, lon);
    }
    return p;
}

// The largest distance of the points strictly between a and b from the line a to b. Neighbours
// such as 3 and 4 have nothing between them and give 0.
double line_error(const std::vector<Normal>& p, std::size_t a, std::size_t b) {
    double worst = 0;
    for (std::size_t j = a + 1; j < b; ++j) worst = std::max(worst, line_distance(p[j], p[a], p[b]));
    return worst;
}

// The plain greedy loop: measure every removable point against its kept
// neighbours, remove the least (by tie_rank on a tie), again and again.
std::vector<std::uint8_t> plain_greedy(const std::vector<Normal>& p, const std::vector<std::uint8_t>& fixed,
                                       const SimplifyLimits& limits) {
    std::vector<std::uint8_t> kept(p.size(), 1);
    std::size_t left = p.size();
    for (;;) {
        // A count of 0 means no count is set and the tolerance decides. The test comes before each
        // removal, so a list already at or under the count is left whole.
        if (limits.count && left <= limits.count) break;
        // Indices of the points still kept, rebuilt each round. Below, j is a place in k, while
        // k[j] is the index in p that fixed and tie_rank need.
        std::vector<std::size_t> k;
        for (std::size_t i = 0; i < p.size(); ++i)
            if (kept[i]) k.push_back(i);
        double best = 0;
        // Index 0 doubles as "none found yet": the first point is never a candidate, because j
        // starts at 1.
        std::size_t at = 0;
        for (std::size_t j = 1; j + 1 < k.size(); ++j) {
            if (fixed[k[j]]) continue;
            double e = line_error(p, k[j - 1], k[j + 1]);
            if (at == 0 || e < best || (e == best && tie_rank(static_cast<std::uint32_t>(k[j])) <
                                                         tie_rank(static_cast<std::uint32_t>(at))))
                best = e, at = k[j];
        }
        // Without a candidate, just the ends and fixed points are left, and the loop stops even
        // above the count. An error equal to the tolerance still allows the removal; with a count
        // the size of the error does not matter.
        if (at == 0 || (!limits.count && best > limits.tolerance)) break;
        kept[at] = 0;
        --left;
    }
    return kept;
}

TEST(Simplify, IsTheGreedyRemovalAndHoldsItsBound) {
    std::mt19937 rng(7);
    for (int round = 0; round < 12; ++round) {
        std::size_t n = 3 + rng() % 150;
        // Near the date line and near the pole too.
        double lat = round % 3 == 0 ? 89.99 : 46, lon = round % 3 == 1 ? 179.999 : 7;
        std::vector<Normal> p = walk(rng, n, lat, lon, 10);
        std::vector<std::uint8_t> fixed(n, 0);
        // Two neighbouring fixed points in the middle, like the end of one segment and the start
        // of the next. Short lists go without, so both cases are run.
        if (n > 20) fixed[n / 2] = fixed[n / 2 + 1] = 1;  // segment ends
        // The count lies between 2 and n / 2 + 2, never 0, which would switch to the tolerance.
        // The -1 is not read when a count is set.
        SimplifyLimits by_count{2 + rng() % (n / 2 + 1), -1};
        SimplifyLimits by_distance{0, 1.0 + static_cast<double>(rng() % 20)};
        for (const SimplifyLimits& limits : {by_count, by_distance}) {
            double error = -1;
            std::vector<std::uint8_t> kept = simplify_points(p, fixed, limits, error);
            // The whole mask must match, not just the number kept, so the order of removal and the
            // breaking of ties are checked too.
            EXPECT_EQ(kept, plain_greedy(p, fixed, limits)) << "round " << round << " n " << n;
            EXPECT_TRUE(kept.front() && kept.back());
            for (std::size_t i = 0; i < n; ++i)
                if (fixed[i]) {
                    EXPECT_TRUE(kept[i]);
                }
            std::size_t left = static_cast<std::size_t>(std::count(kept.begin(), kept.end(), 1));
            if (limits.count) {
                // The two ends and the two fixed points cannot go, so a count of 2 still leaves 4
                // points in a list with fixed ones.
                EXPECT_LE(left, std::max<std::size_t>(limits.count, n > 20 ? 4 : 2));
            }
            // The error reported is that of the kept line, measured afresh.
            double worst = 0;
            // Start of the current gap. Each kept point closes the gap and, after the comma,
            // becomes the start of the next, so line_error still sees the old start.
            std::size_t from = 0;
            for (std::size_t i = 1; i < n; ++i)
                if (kept[i]) worst = std::max(worst, line_error(p, from, i)), from = i;
            EXPECT_DOUBLE_EQ(error, worst);
            if (!limits.count) {
                EXPECT_LE(worst, limits.tolerance);
            }
        }
    }
}

TEST(Simplify, TieRankReversesTheBits) {
    EXPECT_EQ(tie_rank(0), 0u);
    EXPECT_EQ(tie_rank(1), 0x80000000u);
    // 6 has bits 1 and 2 set; mirrored in 32 bits they become bits 30 and 29, 0x40000000 +
    // 0x20000000.
    EXPECT_EQ(tie_rank(6), 0x60000000u);
    EXPECT_EQ(tie_rank(0x80000001u), 0x80000001u);
}

TEST(Simplify, ShortAndDegenerateLists) {
    double error = -1;
    SimplifyLimits two{2, -1};
    EXPECT_TRUE(simplify_points({}, {}, two, error).empty());
    EXPECT_EQ(simplify_points({normal_of(1, 1)}, {0}, two, error), std::vector<std::uint8_t>{1});
    EXPECT_EQ(simplify_points({normal_of(1, 1), normal_of(1, 2)}, {0, 0}, two, error),
              (std::vector<std::uint8_t>{1, 1}));
    // Points that all lie on one spot go with no error; to a count, those
    // kept are spread over the track.
    std::vector<Normal> same(6, normal_of(-33, 151));
    std::vector<std::uint8_t> kept = simplify_points(same, std::vector<std::uint8_t>(6, 0), {0, 0.0}, error);
    EXPECT_EQ(kept, (std::vector<std::uint8_t>{1, 0, 0, 0, 0, 1}));
    EXPECT_EQ(error, 0);
    std::vector<Normal> still(1000, normal_of(46, 7));
    // All removals tie here, so tie_rank alone sets the order. Taking the lowest index first would
    // leave 997 and 998 beside the end and fail the bound of 900 below.
    kept = simplify_points(still, std::vector<std::uint8_t>(1000, 0), {4, -1}, error);
    std::vector<std::size_t> at;
    for (std::size_t i = 0; i < kept.size(); ++i)
        if (kept[i]) at.push_back(i);
    ASSERT_EQ(at.size(), 4u);
    EXPECT_GT(at[1], 100u);
    EXPECT_LT(at[2], 900u);
    // A straight line keeps its ends at any count; a corner is the last to go.
    std::vector<Normal> corner;
    // Eleven points along the equator, then ten north along a meridian, so index 10 is the corner
    // and both legs are straight.
    for (int i = 0; i <= 10; ++i) corner.push_back(normal_of(0, i * 1e-4));
    for (int i = 1; i <= 10; ++i) corner.push_back(normal_of(i * 1e-4, 10e-4));
    kept = simplify_points(corner, std::vector<std::uint8_t>(corner.size(), 0), {3, -1}, error);
    EXPECT_EQ(std::count(kept.begin(), kept.end(), 1), 3);
    EXPECT_TRUE(kept[10]);
    EXPECT_LT(error, 1e-6);
}

TEST(Simplify, StoreKeepsEndsSegmentsAndRecords) {
    core::Store s;
    std::mt19937 rng(3);
    core::Track* t = filtertest::add_track(s, "T", {});
    std::vector<Normal> p = walk(rng, 400, 46, 7, 20);
    for (std::size_t i = 0; i < p.size(); ++i) {
        core::Waypoint* w = s.new_waypoint();
        w->lat = std::asin(p[i].z) * 57.29577951308232;
        w->lon = std::atan2(p[i].y, p[i].x) * 57.29577951308232;
        w->new_segment = i == 0 || i == 200;
        // Rising, distinct times give std::includes below the sorted key it needs.
        w->set_time(static_cast<std::int64_t>(1000 + i));
        t->points.push_back(w);
    }
    filtertest::add_track(s, "SHORT", {{1, 1}, {1, 2}, {1, 3}});
    core::Route* r = s.new_route();
    // The route gets its own list of the same records, so thinning the track's list must leave the
    // route's length alone.
    r->points = t->points;
    s.route_list.push_back(r);
    const core::PointList before = t->points;

    SimplifyResult res = simplify_store(s, {50, -1}, false);
    EXPECT_EQ(t->points.size(), 50u);
    EXPECT_EQ(res.removed, 350u);
    EXPECT_EQ(res.lists, 1u);  // the short track has fewer points than that
    EXPECT_EQ(r->points.size(), 400u);  // routes only with --routes-too
    // The same records, in their order, untouched.
    EXPECT_TRUE(std::includes(before.begin(), before.end(), t->points.begin(), t->points.end(),
                              [&](const core::Waypoint* a, const core::Waypoint* b) { return a->time < b->time; }));
    // Both ends of both segments: the second begins at 200, so 199 ends the first. Pointers are
    // compared, so a copied record would not pass.
    for (std::size_t i : {0u, 199u, 200u, 399u})
        EXPECT_NE(std::find(t->points.begin(), t->points.end(), before[i]), t->points.end()) << i;

    simplify_store(s, {0, 5.0}, true);
    EXPECT_LT(r->points.size(), 400u);
    EXPECT_EQ(r->points.front(), before.front());
}

}  // namespace
