// SPDX-License-Identifier: MIT
// OziExplorer files: writing and reading a big track point file and a big
// waypoint file. Sizes rise tenfold to show that the cost per record stays
// flat (names are looked up through an index).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "bench_support.hpp"
#include "formats/ozi/reader.hpp"
#include "formats/ozi/writer.hpp"

namespace {

// The second argument stays at 10000 for every size, so runs differ only in their number of
// points.
std::unique_ptr<core::Store> track_store(long points) { return bench::track_store(points, 10000); }

// The text holds a comma, which is also the field separator of a .wpt line.
std::unique_ptr<core::Store> waypoint_store(long count) {
    return bench::waypoint_store(count, "Waypoint comment, with a comma");
}

// `base` has no extension: the readers below open base + ".plt" or base + ".wpt".
void write(core::Store& store, const std::string& base) {
    core::Reporter rep(stderr);
    formats::WriteOptions o;
    o.file = base;
    // Answers yes without prompting, since repeated iterations write to the same base name.
    o.ask = [](std::string_view) { return core::Answer::yes; };
    formats::ozi::write_ozi(rep, store, bench::everything(store), o);
}

// Serves both file kinds: returns the size of the first track if there is one, else the number of
// waypoints. The store is new on each call, so records don't pile up over iterations, and its
// setup and teardown count in the timing.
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
    std::string base = bench::scratch_dir() + "/track";
    for (auto _ : state) write(*store, base);
    // Five iterations over 10000 points, for example, count as 50000 items.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_ReadPlt(benchmark::State& state) {
    std::string base = bench::scratch_dir() + "/track_in";
    // Runs once, before timing starts; the temporary store is gone by the end of this statement,
    // before any reading.
    write(*track_store(state.range(0)), base);
    for (auto _ : state) benchmark::DoNotOptimize(read(base + ".plt"));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_WriteWpt(benchmark::State& state) {
    auto store = waypoint_store(state.range(0));
    std::string base = bench::scratch_dir() + "/waypoints";
    for (auto _ : state) {
        write(*store, base);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_ReadWpt(benchmark::State& state) {
    std::string base = bench::scratch_dir() + "/waypoints_in";
    // The "_in" name keeps this input apart from the file BM_WriteWpt overwrites.
    write(*waypoint_store(state.range(0)), base);
    for (auto _ : state) benchmark::DoNotOptimize(read(base + ".wpt"));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// With a flat cost per record, each tenfold step takes about ten times as long and items per
// second hold steady.
BENCHMARK(BM_WritePlt)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadPlt)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteWpt)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadWpt)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
