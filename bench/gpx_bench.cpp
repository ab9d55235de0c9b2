// SPDX-License-Identifier: MIT
// GPX to GPX: a big track and many waypoints with extensions, read into the
// store and written again. Track sizes rise from 10^4 to 4*10^6 points to
// show that the cost per point stays flat. `gpx_bench memory [points]`
// instead reads one track file and prints the peak memory per point.
#include <benchmark/benchmark.h>
#include <expat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>

#include "bench_support.hpp"
#include "formats/gpx/reader.hpp"
#include "formats/gpx/writer.hpp"

namespace {

// One track, one point a second, two segments per 10^4 points.
std::unique_ptr<core::Store> track_store(long points) { return bench::track_store(points, 5000); }

std::unique_ptr<core::Store> waypoint_store(long count) {
    auto store = bench::waypoint_store(count, "WAYPOINT COMMENT");
    long i = 0;
    for (core::Waypoint* w : store->waypoint_list) {
        w->display = static_cast<std::uint8_t>(1 + i++ % 3);
        core::WaypointExtra& x = w->extra();
        x.proximity = 50;
        x.temperature = 12.5;
        x.depth = 3;
        x.category = 1;
        x.city = "ZERMATT";
        x.country = "CH";
    }
    return store;
}

void write(const core::Store& store, const std::string& path) {
    core::Reporter rep(stderr);
    formats::WriteOptions o;
    o.file = path;
    o.now = 1700000000;
    o.ask = [](std::string_view) { return core::Answer::yes; };
    formats::gpx::write_gpx(rep, store, bench::everything(store), o);
}

bool read(core::Store& store, const std::string& path) {
    core::Reporter rep(stderr);
    core::NameLimits limits;
    std::FILE* in = std::fopen(path.c_str(), "r");
    if (!in) return false;
    int result = formats::gpx::read_gpx({rep, store, limits, in, path}).ok() ? 0 : -1;
    std::fclose(in);
    return result == 0;
}

// The input file of a size, made once.
const std::string& input(const char* kind, long n) {
    static std::map<std::string, std::string> made;
    std::string key = std::string(kind) + std::to_string(n);
    auto it = made.find(key);
    if (it != made.end()) return it->second;
    std::string path = bench::scratch_dir() + "/" + key + ".gpx";
    write(*(std::strcmp(kind, "track") == 0 ? track_store(n) : waypoint_store(n)), path);
    return made[key] = path;
}

// Read and write together, the time of one conversion.
void run(benchmark::State& state, const char* kind) {
    long n = state.range(0);
    const std::string& in = input(kind, n);
    std::string out = bench::scratch_dir() + "/out.gpx";
    for (auto _ : state) {
        core::Store store;
        if (!read(store, in)) state.SkipWithError("read failed");
        write(store, out);
        state.PauseTiming();
        store.clear();  // the release is no part of the conversion
        state.ResumeTiming();
    }
    state.counters["us_per_record"] =
        benchmark::Counter(static_cast<double>(n) * 1e-6, benchmark::Counter::kIsIterationInvariantRate |
                                                               benchmark::Counter::kInvert);
}

void BM_TrackGpxToGpx(benchmark::State& state) { run(state, "track"); }
BENCHMARK(BM_TrackGpxToGpx)->Arg(10000)->Arg(100000)->Arg(1000000)->Arg(4000000)->Unit(benchmark::kMillisecond);

// The two halves of the track conversion apart.
void BM_TrackRead(benchmark::State& state) {
    long n = state.range(0);
    const std::string& in = input("track", n);
    for (auto _ : state) {
        core::Store store;
        if (!read(store, in)) state.SkipWithError("read failed");
        state.PauseTiming();
        store.clear();
        state.ResumeTiming();
    }
    state.counters["us_per_record"] = benchmark::Counter(
        static_cast<double>(n) * 1e-6, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_TrackRead)->Arg(1000000)->Unit(benchmark::kMillisecond);

// The floor under the reader: expat alone on the same file, handlers that
// do nothing, namespaces on as the reader has them.
void expat_alone(benchmark::State& state, const char* kind) {
    long n = state.range(0);
    const std::string& in = input(kind, n);
    for (auto _ : state) {
        XML_Parser p = XML_ParserCreateNS(nullptr, ' ');
        XML_SetElementHandler(p, [](void*, const XML_Char*, const XML_Char**) {}, [](void*, const XML_Char*) {});
        XML_SetCharacterDataHandler(p, [](void*, const XML_Char*, int) {});
        std::FILE* f = std::fopen(in.c_str(), "r");
        for (bool last = false; !last;) {
            void* buf = XML_GetBuffer(p, 1 << 16);
            std::size_t got = std::fread(buf, 1, 1 << 16, f);
            last = got < (1 << 16);
            if (XML_ParseBuffer(p, static_cast<int>(got), last) != XML_STATUS_OK) state.SkipWithError("parse failed");
        }
        std::fclose(f);
        XML_ParserFree(p);
    }
    state.counters["us_per_record"] = benchmark::Counter(
        static_cast<double>(n) * 1e-6, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
void BM_TrackExpatAlone(benchmark::State& state) { expat_alone(state, "track"); }
BENCHMARK(BM_TrackExpatAlone)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_TrackWrite(benchmark::State& state) {
    long n = state.range(0);
    auto store = track_store(n);
    std::string out = bench::scratch_dir() + "/out.gpx";
    for (auto _ : state) write(*store, out);
    state.counters["us_per_record"] = benchmark::Counter(
        static_cast<double>(n) * 1e-6, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_TrackWrite)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_WaypointsWithExtensionsGpxToGpx(benchmark::State& state) { run(state, "waypoints"); }
BENCHMARK(BM_WaypointsWithExtensionsGpxToGpx)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_WaypointsExpatAlone(benchmark::State& state) { expat_alone(state, "waypoints"); }
BENCHMARK(BM_WaypointsExpatAlone)->Arg(100000)->Unit(benchmark::kMillisecond);

// Peak resident growth of reading one track file into a store.
int memory(long points) {
    // The file is written as text: a store made here would leave its pages
    // in the peak before the reading starts.
    std::string path = bench::scratch_dir() + "/memory.gpx";
    std::FILE* f = std::fopen(path.c_str(), "w");
    if (!f) return 1;
    std::fputs("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
               "<gpx version=\"1.1\" creator=\"gpx_bench\" xmlns=\"http://www.topografix.com/GPX/1/1\">\n"
               "<trk><name>ACTIVE LOG</name><trkseg>\n",
               f);
    for (long i = 0; i < points; ++i)
        std::fprintf(f, "<trkpt lat=\"%.9f\" lon=\"%.9f\"><ele>%.2f</ele><time>2023-11-%02ldT%02ld:%02ld:%02ldZ</time></trkpt>\n",
                     46.0 + static_cast<double>(i) * 1.3e-6, 7.0 + static_cast<double>(i) * 0.7e-6,
                     500.0 + static_cast<double>(i % 1000) * 0.37, 1 + i / 86400 % 28, i / 3600 % 24, i / 60 % 60,
                     i % 60);
    std::fputs("</trkseg></trk>\n</gpx>\n", f);
    std::fclose(f);
    long before = bench::peak_resident_kb();
    core::Store store;
    bool ok = read(store, path);
    long after = bench::peak_resident_kb();
    unlink(path.c_str());
    std::size_t got = store.track_list.empty() ? 0 : store.track_list[0]->points.size();
    std::printf("read: %s, track points: %zu\n", ok ? "ok" : "failed", got);
    std::printf("peak resident growth: %ld kB, %.1f bytes per point\n", after - before,
                static_cast<double>(after - before) * 1024 / static_cast<double>(points));
    return ok && static_cast<long>(got) == points ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "memory") == 0) return memory(argc > 2 ? std::atol(argv[2]) : 1000000);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
