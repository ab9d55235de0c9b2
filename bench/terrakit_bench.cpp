// SPDX-License-Identifier: MIT
// Store conversion throughput: a million WGS 84 points into UTM, and into
// OSGB36 and the British National Grid, and the way back; the three
// searching conversions (TM and Swiss inverse, cartesian to geodetic) one
// point at a time; plus the variable store under a long run of anonymous
// variables.
//
//   terrakit_bench [--benchmark_filter=...]
#include <benchmark/benchmark.h>

#include <optional>
#include <string>
#include <vector>

#include "app/convert.hpp"
#include "terrakit/geodetic.hpp"
#include "terrakit/projection.hpp"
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
            w->set_alt(100);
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
        app::convert_list(tk, rep, track.store, track.points, datum, std::optional<std::string>(grid), std::nullopt);
        benchmark::DoNotOptimize(track.points.back()->grid_position().northing);
    }
    state.SetItemsProcessed(state.iterations() * POINTS);
    state.counters["ns_per_point"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * POINTS,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The points of a track in `grid`, then the conversion back into WGS 84
// latitude/longitude, restarted from the grid coordinates on every run.
void convert_back(benchmark::State& state, double lat0, double lon0, double dlat, double dlon, const char* datum,
                  const char* grid) {
    terrakit::Context tk = make_context();
    core::Reporter rep;
    Track track(lat0, lon0, dlat, dlon);
    app::convert_list(tk, rep, track.store, track.points, datum, std::optional<std::string>(grid), std::nullopt);
    for (core::Waypoint* w : track.points) w->coord_kind = core::COORD_PROJ;
    for (auto _ : state) {
        state.PauseTiming();
        for (core::Waypoint* w : track.points) w->coord_kind = core::COORD_PROJ;
        state.ResumeTiming();
        app::convert_list(tk, rep, track.store, track.points, "WGS84", std::nullopt, std::nullopt);
        benchmark::DoNotOptimize(track.points.back()->lat);
    }
    state.counters["ns_per_point"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * POINTS,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// One operation on a fixed set of inputs spread over an area, cycled.
template <typename Input, typename Op>
void per_point(benchmark::State& state, const std::vector<Input>& inputs, Op op) {
    terrakit::Lbh out;
    std::size_t i = 0;
    for (auto _ : state) {
        op(inputs[i], out);
        benchmark::DoNotOptimize(out.B);
        if (++i == inputs.size()) i = 0;
    }
    state.counters["ns_per_point"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

constexpr terrakit::real DEG = 3.141592653589793L / 180;

// Grid coordinates of a 100 × 100 raster over lat0..lat0+dlat, relative
// longitude −dlon/2..dlon/2, projected by `forward`.
template <typename Forward>
std::vector<terrakit::Neh> raster(double lat0, double dlat, double dlon, Forward forward) {
    std::vector<terrakit::Neh> v;
    for (int i = 0; i < 100; ++i)
        for (int j = 0; j < 100; ++j) {
            terrakit::Lbh p;
            p.B = (lat0 + dlat * i / 99) * DEG;
            p.L = (-dlon / 2 + dlon * j / 99) * DEG;
            terrakit::Neh n;
            forward(p, n);
            v.push_back(n);
        }
    return v;
}

void BM_TmInverse(benchmark::State& state) {
    terrakit::Context tk = make_context();
    const terrakit::Datum* d = terrakit::tk_find_datum(tk, "WGS84");
    auto in = raster(0, 84, 6, [&](const terrakit::Lbh& p, terrakit::Neh& n) { terrakit::tk_tm_forward(tk, &p, &n, d); });
    per_point(state, in, [&](const terrakit::Neh& n, terrakit::Lbh& out) { terrakit::tk_tm_inverse(tk, &n, &out, d); });
}

void BM_ChInverse(benchmark::State& state) {
    terrakit::Context tk = make_context();
    const terrakit::Datum* d = terrakit::tk_find_datum(tk, "CH1903");
    const terrakit::real B0 = (46 + 57 / 60.0L + 8.66L / 3600) * DEG;
    auto in = raster(45.5, 2.5, 6,
                     [&](const terrakit::Lbh& p, terrakit::Neh& n) { terrakit::tk_ch_forward(tk, &p, &n, d, B0); });
    per_point(state, in,
              [&](const terrakit::Neh& n, terrakit::Lbh& out) { terrakit::tk_ch_inverse(tk, &n, &out, d, B0); });
}

void BM_XyzToLbh(benchmark::State& state) {
    terrakit::Context tk = make_context();
    const terrakit::Datum* d = terrakit::tk_find_datum(tk, "OSGB36");
    std::vector<terrakit::Xyz> in;
    for (int i = 0; i < 100; ++i)
        for (int j = 0; j < 100; ++j) {
            terrakit::Lbh p;
            p.B = (-80 + 160.0L * i / 99) * DEG;
            p.L = (-180 + 360.0L * j / 99) * DEG;
            p.H = 10 * j;
            terrakit::Xyz x;
            terrakit::tk_lbh_to_xyz(tk, &p, &x, d);
            in.push_back(x);
        }
    per_point(state, in, [&](const terrakit::Xyz& x, terrakit::Lbh& out) { terrakit::tk_xyz_to_lbh(tk, &x, &out, d); });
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
void BM_UtmToWgs84(benchmark::State& state) { convert_back(state, 40, 0, 20, 30, "WGS84", "UTM"); }
void BM_Osgb36BngToWgs84(benchmark::State& state) { convert_back(state, 50, -5, 8, 6, "OSGB36", "BNG"); }
BENCHMARK(BM_UtmToWgs84)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_Osgb36BngToWgs84)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_TmInverse);
BENCHMARK(BM_ChInverse);
BENCHMARK(BM_XyzToLbh);
BENCHMARK(BM_AnonymousVariables);

}  // namespace

BENCHMARK_MAIN();
