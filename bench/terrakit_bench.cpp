// Store conversion throughput: a million WGS 84 points into UTM, and into
// OSGB36 and the British National Grid; plus the variable store under a
// long run of anonymous variables.
//
//   terrakit_bench [--benchmark_filter=...]
#include <benchmark/benchmark.h>

#include <optional>
#include <string>

#include "app/convert.hpp"
#include "terrakit/terrakit.hpp"

namespace {

constexpr int POINTS = 1'000'000;

terrakit::Context make_context() {
    terrakit::Context tk;
    tk.progname = "velmor";
    tk.eps_ch = tk.eps_tm = 1e-8L;
    std::string dir = VELMOR_DATA_SOURCE_DIR;
    tk.ell_path = dir + "/ell.cfg";
    tk.datum_path = dir + "/datum.cfg";
    tk.grid_path = dir + "/grid.cfg";
    return tk;
}

// A track of points spread over a box in degrees, all in WGS 84.
struct Track {
    core::Store store;
    core::PointList points;
    Track(double lat0, double lon0, double dlat, double dlon) {
        points.reserve(POINTS);
        for (int i = 0; i < POINTS; ++i) {
            core::Waypoint* w = store.new_waypoint();
            w->lat = lat0 + dlat * (i % 1000) / 1000.0;
            w->lon = lon0 + dlon * (i / 1000) / 1000.0;
            w->alt = 100;
            w->datum = store.names.intern("WGS84");
            w->coord_kind = core::COORD_LATLON;
            points.push_back(w);
        }
    }
    // Back to the start: latitude/longitude only, so every run projects.
    void reset() {
        for (core::Waypoint* w : points) w->coord_kind = core::COORD_LATLON;
    }
};

void convert(benchmark::State& state, double lat0, double lon0, double dlat, double dlon, const char* datum,
             const char* grid) {
    terrakit::Context tk = make_context();
    core::Reporter rep;
    Track track(lat0, lon0, dlat, dlon);
    for (auto _ : state) {
        state.PauseTiming();
        track.reset();
        state.ResumeTiming();
        app::convert_list(tk, rep, track.store.names, track.points, datum, std::optional<std::string>(grid), std::nullopt);
        benchmark::DoNotOptimize(track.points.back()->northing);
    }
    state.SetItemsProcessed(state.iterations() * POINTS);
    state.counters["ns_per_point"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * POINTS,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Europe, zones 31 to 35, no datum shift.
void BM_Wgs84ToUtm(benchmark::State& state) { convert(state, 40, 0, 20, 30, "WGS84", "UTM"); }
// Great Britain through the seven-parameter shift.
void BM_Wgs84ToOsgb36Bng(benchmark::State& state) { convert(state, 50, -5, 8, 6, "OSGB36", "BNG"); }

// Anonymous variables created and deleted for a million conversions: the
// store stays empty and the names short.
void BM_AnonymousVariables(benchmark::State& state) {
    terrakit::Context tk = make_context();
    for (auto _ : state) {
        terrakit::Lbh* a = terrakit::tk_new_lbh(tk, nullptr);
        terrakit::Neh* b = terrakit::tk_new_neh(tk, nullptr);
        benchmark::DoNotOptimize(a);
        terrakit::tk_delete_var(tk, terrakit::TK_LBH, a->name);
        terrakit::tk_delete_var(tk, terrakit::TK_NEH, b->name);
    }
    if (tk.vars.size() != 0) state.SkipWithError("variables left behind");
}

BENCHMARK(BM_Wgs84ToUtm)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_Wgs84ToOsgb36Bng)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_AnonymousVariables);

}  // namespace

BENCHMARK_MAIN();
