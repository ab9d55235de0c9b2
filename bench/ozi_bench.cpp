// OziExplorer files: writing and reading a big track point file and a big
// waypoint file. Sizes rise tenfold to show that the cost per record stays
// flat (names are looked up through an index).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "formats/ozi/reader.hpp"
#include "formats/ozi/writer.hpp"

namespace {

std::string temp_dir() {
    static std::string dir = [] {
        std::string d = "/tmp/ozi_bench_XXXXXX";
        if (!mkdtemp(d.data())) std::abort();
        return d;
    }();
    return dir;
}

// One track of `points` points, one second and a few metres apart.
std::unique_ptr<core::Store> track_store(long points) {
    auto store = std::make_unique<core::Store>();
    const core::Name wgs84 = store->names.intern("WGS84");
    core::Track* t = store->new_track();
    t->name = "ACTIVE LOG";
    store->track_list.push_back(t);
    for (long i = 0; i < points; ++i) {
        core::Waypoint* p = store->new_waypoint();
        p->lat = 46.0 + static_cast<double>(i) * 1.3e-6;
        p->lon = 7.0 + static_cast<double>(i) * 0.7e-6;
        p->alt = 500.0 + static_cast<double>(i % 1000) * 0.37;
        p->time = 1700000000 + i;
        p->datum = wgs84;
        p->coord_kind = core::COORD_LATLON;
        p->new_segment = i % 10000 == 0;
        t->points.push_back(p);
    }
    return store;
}

std::unique_ptr<core::Store> waypoint_store(long count) {
    auto store = std::make_unique<core::Store>();
    const core::Name wgs84 = store->names.intern("WGS84");
    for (long i = 0; i < count; ++i) {
        core::Waypoint* w = store->new_waypoint();
        char name[32];
        std::snprintf(name, sizeof name, "WP%06ld", i);
        w->name = name;
        w->comment = "Waypoint comment, with a comma";
        w->lat = 46.0 + static_cast<double>(i) * 1.3e-5;
        w->lon = 7.0 + static_cast<double>(i) * 0.7e-5;
        w->alt = 1234.5;
        w->time = 1700000000 + i * 60;
        w->symbol = static_cast<int>(i % 38);
        w->datum = wgs84;
        w->coord_kind = core::COORD_LATLON;
        store->waypoint_list.push_back(w);
    }
    return store;
}

void write(core::Store& store, const std::string& base) {
    core::Reporter rep(stderr);
    formats::ozi::WriteRequest req;
    req.file = base;
    req.ask = [](std::string_view) { return 1; };
    formats::ozi::write_ozi(rep, store, core::Config{}, req);
}

std::size_t read(const std::string& path) {
    core::Store store;
    core::NameLimits limits;
    core::Reporter rep(stderr);
    std::FILE* in = std::fopen(path.c_str(), "r");
    formats::ozi::read_ozi({rep, store, limits, in, path});
    std::fclose(in);
    return store.track_list.empty() ? store.waypoint_list.size() : store.track_list[0]->points.size();
}

void BM_WritePlt(benchmark::State& state) {
    auto store = track_store(state.range(0));
    std::string base = temp_dir() + "/track";
    for (auto _ : state) write(*store, base);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_ReadPlt(benchmark::State& state) {
    std::string base = temp_dir() + "/track_in";
    write(*track_store(state.range(0)), base);
    for (auto _ : state) benchmark::DoNotOptimize(read(base + ".plt"));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_WriteWpt(benchmark::State& state) {
    auto store = waypoint_store(state.range(0));
    std::string base = temp_dir() + "/waypoints";
    for (auto _ : state) {
        state.PauseTiming();
        for (core::Waypoint* w : store->waypoint_list) w->ozi_written = false;
        state.ResumeTiming();
        write(*store, base);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_ReadWpt(benchmark::State& state) {
    std::string base = temp_dir() + "/waypoints_in";
    write(*waypoint_store(state.range(0)), base);
    for (auto _ : state) benchmark::DoNotOptimize(read(base + ".wpt"));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

BENCHMARK(BM_WritePlt)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadPlt)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteWpt)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadWpt)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
