// SPDX-License-Identifier: MIT
// GPX to GeoJSON, GeoJSON to GPX and GPX to KML at 10^6 track points,
// beside GPX to GPX on the same track: read into the store and written
// again, microseconds per point.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include "bench_support.hpp"
#include "formats/geojson/reader.hpp"
#include "formats/geojson/writer.hpp"
#include "formats/gpx/reader.hpp"
#include "formats/gpx/writer.hpp"
#include "formats/kml/reader.hpp"
#include "formats/kml/writer.hpp"

namespace {

// Times whole conversions between track file formats: each iteration reads a source file into an
// empty store and writes that store out in the target format. A Fmt value selects the reader, the
// writer and the file extension, so one function, convert, serves every benchmark. The source file
// comes from the writer of its own format, on first use, and is then shared by the benchmarks that
// start from that format.
enum class Fmt { gpx, geojson, kml };

formats::WriteFn writer_of(Fmt f) {
    return f == Fmt::gpx ? formats::gpx::write_gpx : f == Fmt::geojson ? formats::geojson::write_geojson
                                                                       : formats::kml::write_kml;
}
formats::ReadFn reader_of(Fmt f) {
    return f == Fmt::gpx ? formats::gpx::read_gpx : f == Fmt::geojson ? formats::geojson::read_geojson
                                                                      : formats::kml::read_kml;
}
const char* extension_of(Fmt f) { return f == Fmt::gpx ? ".gpx" : f == Fmt::geojson ? ".geojson" : ".kml"; }

void write(Fmt f, const core::Store& store, const std::string& path) {
    core::Reporter rep(stderr);
    formats::WriteOptions o;
    o.file = path;
    o.now = 1700000000;
    // Whatever the writer asks is answered with yes, so no run waits for a user. From the second
    // iteration on, the output file already exists.
    o.ask = [](std::string_view) { return core::Answer::yes; };
    writer_of(f)(rep, store, bench::everything(store), o);
}

bool read(Fmt f, core::Store& store, const std::string& path) {
    core::Reporter rep(stderr);
    core::NameLimits limits;
    std::FILE* in = std::fopen(path.c_str(), "r");
    if (!in) return false;
    bool ok = reader_of(f)({rep, store, limits, in, path}).ok();
    std::fclose(in);
    return ok;
}

// The track of `n` points (one a second, two segments per 10^4 points) as
// a file of the format, made once.
const std::string& input(Fmt f, long n) {
    // The path holds both n and the extension, so sizes and formats do not collide. Map entries
    // stay in place as others are added, which keeps the returned references valid.
    static std::map<std::string, std::string> made;
    std::string path = bench::scratch_dir() + "/track" + std::to_string(n) + extension_of(f);
    auto it = made.find(path);
    if (it != made.end()) return it->second;
    write(f, *bench::track_store(n, 5000), path);
    return made[path] = path;
}

void convert(benchmark::State& state, Fmt from, Fmt to) {
    long n = state.range(0);
    // Called before the timed loop, so making the source file is not measured.
    const std::string& in = input(from, n);
    std::string out = bench::scratch_dir() + "/out" + extension_of(to);
    for (auto _ : state) {
        core::Store store;
        if (!read(from, store, in)) state.SkipWithError("read failed");
        write(to, store, out);
        // The store's destructor runs after the clock has resumed, but by then clear() has done
        // its work.
        state.PauseTiming();
        store.clear();  // the release is no part of the conversion
        state.ResumeTiming();
    }
    // The library multiplies the value by the iterations, divides by the time and inverts the
    // result. For n = 1000000 the value is 1, so 10 iterations in 20 s give 0.5, inverted 2 us per
    // point.
    state.counters["us_per_point"] = benchmark::Counter(
        static_cast<double>(n) * 1e-6, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_GpxToGpx(benchmark::State& s) { convert(s, Fmt::gpx, Fmt::gpx); }
void BM_GpxToGeoJson(benchmark::State& s) { convert(s, Fmt::gpx, Fmt::geojson); }
void BM_GeoJsonToGpx(benchmark::State& s) { convert(s, Fmt::geojson, Fmt::gpx); }
void BM_GpxToKml(benchmark::State& s) { convert(s, Fmt::gpx, Fmt::kml); }
void BM_KmlToGpx(benchmark::State& s) { convert(s, Fmt::kml, Fmt::gpx); }
// Arg is the number of points, which convert reads as state.range(0).
BENCHMARK(BM_GpxToGpx)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GpxToGeoJson)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GeoJsonToGpx)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GpxToKml)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KmlToGpx)->Arg(1000000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
