// SPDX-License-Identifier: MIT
// The track tools on a million points: --simplify by count and by
// distance, --merge of four recordings, --summary. Beside the times,
// "dp_error_ratio" is the largest error that Douglas-Peucker refined to
// the same count leaves, over the greedy removal's, on the same track.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <queue>
#include <random>

#include "core/local_time.hpp"
#include "core/store.hpp"
#include "filters/geodesy.hpp"
#include "filters/simplify.hpp"
#include "filters/summary.hpp"
#include "filters/tools.hpp"

namespace {

constexpr std::size_t million = 1000000;

// A hike-like log: one point a second, about 1.4 m apart, a wandering
// heading, GPS noise of a metre or two, elevations with a slow climb.
void fill_log(core::Store& s, core::Track& t, std::size_t n, std::uint32_t seed, std::int64_t t0, int step = 1) {
    std::mt19937 rng(seed);
    std::normal_distribution<double> turn(0, 0.05), noise(0, 1.5e-5);
    double lat = 46.0, lon = 7.7, heading = 0, alt = 1600;
    for (std::size_t i = 0; i < n; ++i) {
        core::Waypoint* w = s.new_waypoint();
        w->lat = lat + noise(rng);
        w->lon = lon + noise(rng);
        w->set_alt(alt);
        w->set_time(t0 + static_cast<std::int64_t>(i) * step);
        w->new_segment = i == 0;
        t.points.push_back(w);
        heading += turn(rng);
        lat += 1.25e-5 * std::cos(heading);
        lon += 1.8e-5 * std::sin(heading);
        alt += std::sin(static_cast<double>(i) / 3000.0) * 0.3;
    }
}

core::Store& one_track() {
    static core::Store s;
    if (s.track_list.empty()) {
        core::Track* t = s.new_track();
        fill_log(s, *t, million, 1, 1700000000);
        s.track_list.push_back(t);
    }
    return s;
}

std::vector<filters::Normal> normals(const core::PointList& pts) {
    std::vector<filters::Normal> n;
    n.reserve(pts.size());
    for (const core::Waypoint* p : pts) n.push_back(filters::normal_of(p->lat, p->lon));
    return n;
}

// Douglas-Peucker to a count: the stretch whose farthest point is farthest
// from its chord is split at that point, until `count` points are kept.
double douglas_peucker_error(const std::vector<filters::Normal>& p, std::size_t count) {
    struct Span {
        double error;
        std::size_t a, b, at;
        bool operator<(const Span& o) const { return error < o.error; }
    };
    auto measure = [&](std::size_t a, std::size_t b) {
        Span s{0, a, b, a};
        for (std::size_t j = a + 1; j < b; ++j) {
            double d = filters::line_distance(p[j], p[a], p[b]);
            if (d > s.error) s.error = d, s.at = j;
        }
        return s;
    };
    std::priority_queue<Span> q;
    q.push(measure(0, p.size() - 1));
    for (std::size_t kept = 2; kept < count && !q.empty(); ++kept) {
        Span s = q.top();
        q.pop();
        if (s.at == s.a) break;
        q.push(measure(s.a, s.at));
        q.push(measure(s.at, s.b));
    }
    return q.empty() ? 0 : q.top().error;
}

void BM_SimplifyToCount(benchmark::State& state) {
    const core::PointList& pts = one_track().track_list[0]->points;
    const auto count = static_cast<std::size_t>(state.range(0));
    double error = 0;
    for (auto _ : state) {
        std::vector<filters::Normal> n = normals(pts);
        std::vector<std::uint8_t> fixed(n.size(), 0);
        auto kept = filters::simplify_points(n, fixed, {count, -1}, error);
        benchmark::DoNotOptimize(kept.data());
    }
    state.counters["points"] = static_cast<double>(pts.size());
    state.counters["largest_error_m"] = error;
    state.counters["dp_error_ratio"] = douglas_peucker_error(normals(pts), count) / error;
}
BENCHMARK(BM_SimplifyToCount)->Arg(500)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(3);

// Straight legs with turns between them, and stops where the receiver
// jitters around one spot for minutes: more like a real walking log than
// the smooth wander above.
std::vector<filters::Normal> legs_and_stops() {
    std::mt19937 rng(5);
    std::normal_distribution<double> noise(0, 3e-5), z(0, 1);
    std::vector<filters::Normal> p;
    double lat = 46, lon = 7.7, heading = 0;
    for (int leg = 0; leg < 300; ++leg) {
        heading += z(rng) * 1.2;
        int n = 50 + static_cast<int>(rng() % 400);
        for (int i = 0; i < n; ++i) {
            p.push_back(filters::normal_of(lat + noise(rng) * 0.3, lon + noise(rng) * 0.3));
            lat += 1.2e-5 * std::cos(heading);
            lon += 1.7e-5 * std::sin(heading);
            heading += z(rng) * 0.02;
        }
        if (rng() % 3 == 0)
            for (int i = 60 + static_cast<int>(rng() % 300); i > 0; --i)
                p.push_back(filters::normal_of(lat + noise(rng), lon + noise(rng)));
    }
    return p;
}

void BM_SimplifyLegsAndStops(benchmark::State& state) {
    static const std::vector<filters::Normal> p = legs_and_stops();
    const auto count = static_cast<std::size_t>(state.range(0));
    double error = 0;
    for (auto _ : state) {
        std::vector<std::uint8_t> fixed(p.size(), 0);
        benchmark::DoNotOptimize(filters::simplify_points(p, fixed, {count, -1}, error).data());
    }
    state.counters["points"] = static_cast<double>(p.size());
    state.counters["largest_error_m"] = error;
    state.counters["dp_error_ratio"] = douglas_peucker_error(p, count) / error;
}
BENCHMARK(BM_SimplifyLegsAndStops)->Arg(500)->Arg(2000)->Unit(benchmark::kMillisecond)->Iterations(3);

// A receiver left on in one place: every point the same. Equal errors go
// spread along the track, so this stays n log n.
void BM_SimplifyStandingStill(benchmark::State& state) {
    const std::vector<filters::Normal> p(million, filters::normal_of(46, 7));
    double error = 0;
    for (auto _ : state) {
        std::vector<std::uint8_t> fixed(p.size(), 0);
        benchmark::DoNotOptimize(filters::simplify_points(p, fixed, {500, -1}, error).data());
    }
    state.counters["points"] = static_cast<double>(p.size());
}
BENCHMARK(BM_SimplifyStandingStill)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_SimplifyToDistance(benchmark::State& state) {
    const core::PointList& pts = one_track().track_list[0]->points;
    double error = 0;
    std::size_t left = 0;
    for (auto _ : state) {
        std::vector<filters::Normal> n = normals(pts);
        std::vector<std::uint8_t> fixed(n.size(), 0);
        auto kept = filters::simplify_points(n, fixed, {0, static_cast<double>(state.range(0))}, error);
        left = static_cast<std::size_t>(std::count(kept.begin(), kept.end(), 1));
    }
    state.counters["kept"] = static_cast<double>(left);
    state.counters["largest_error_m"] = error;
}
BENCHMARK(BM_SimplifyToDistance)->Arg(5)->Unit(benchmark::kMillisecond)->Iterations(3);

// Four recordings of 250 000 points each, interleaved in time, merged
// (with the gap as --split=10min gives it).
void BM_Merge(benchmark::State& state) {
    core::LocalClock clock;
    for (auto _ : state) {
        state.PauseTiming();
        core::Store s;
        for (std::uint32_t k = 0; k < 4; ++k) {
            core::Track* t = s.new_track();
            fill_log(s, *t, million / 4, k + 10, 1700000000 + k, 4);
            s.track_list.push_back(t);
        }
        state.ResumeTiming();
        auto r = filters::merge_tracks(s, filters::Gap{filters::Gap::time, 600, 0}, clock);
        benchmark::DoNotOptimize(r);
    }
    state.counters["points"] = static_cast<double>(million);
}
BENCHMARK(BM_Merge)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Summary(benchmark::State& state) {
    core::Store& s = one_track();
    for (auto _ : state) benchmark::DoNotOptimize(filters::summary_text(s));
    state.counters["points"] = static_cast<double>(million);
}
BENCHMARK(BM_Summary)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
