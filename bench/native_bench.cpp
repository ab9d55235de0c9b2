// SPDX-License-Identifier: MIT
// Native file conversion speed and memory.
//
//   native_bench generate N FILE [LAT0 LON0]
//                                  writes a native file of N waypoints and N
//                                  track points (DMS, symbol marks), the
//                                  track starting at LAT0 LON0
//   native_bench [benchmark flags] runs `velmor -c big.txt -f out.txt` for
//                                  N = 10^5 and 10^6, the grid and .plt
//                                  conversions, and the reader and writer
//                                  in-process; VELMOR_BENCH_BINARY names
//                                  another velmor to run
//
// The conversion counters: points_per_s counts the track points (and,
// separately, all records) converted per second of wall time; peak_B_per_tp
// is the peak resident memory of the velmor process divided by the number of
// track points (measured with wait4, as /usr/bin/time -v does).
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <string>
#include <vector>

#include "core/messages.hpp"
#include "bench_support.hpp"
#include "core/settings.hpp"
#include "core/store.hpp"
#include "formats/native/reader.hpp"
#include "formats/native/writer.hpp"
#include "present/coord_text.hpp"

namespace {

// N waypoints with symbols and display modes, then one track of N points
// in segments of 1000, all in the writer's default DMS form; the track
// starts at (lat0, lon0) and runs north-east.
void generate(std::FILE* f, long n_waypoints, long n_trackpoints, double lat0 = 46.0, double lon0 = 7.5) {
    core::DmsMarks marks;
    static const char* const symbols[] = {"wpt_dot", "house", "summit", "parking", "camp", "fuel"};
    static const char* const modes[] = {"N", "S", "C", "X"};
    std::string line;
    std::fputs(";velmor converted data\n;Sun Jul 14 18:00:00 2024\n;\n;\n;\n\n", f);
    for (long i = 0; i < n_waypoints; ++i) {
        line.clear();
        double lat = 45.5 + (i % 10007) * 0.0001;
        double lon = 7.25 + (i % 9973) * 0.0001;
        present::append_dms(line, marks, lat, false);
        line += ' ';
        present::append_dms(line, marks, lon, true);
        line += core::format(" %.1f WGS84 W%07ld \"POINT %ld\" [%s %s];\n", 400 + (i % 3000) * 0.5, i, i,
                             symbols[i % 6], modes[i % 4]);
        std::fputs(line.c_str(), f);
    }
    std::fputs("\nBEGIN TRACK \"BIG TRACK\"\n\n", f);
    long t0 = 1720944000;
    for (long i = 0; i < n_trackpoints; ++i) {
        line.clear();
        present::append_dms(line, marks, lat0 + i * 1e-6, false);
        line += ' ';
        present::append_dms(line, marks, lon0 + i * 2e-6, true);
        line += core::format(" %.1f WGS84 ", 1600 + (i % 2000) * 0.1);
        formats::native::append_point_time(line, t0 + i);
        line += i % 1000 == 0 ? " [1];\n" : " [0];\n";
        std::fputs(line.c_str(), f);
    }
    std::fputs("\nEND TRACK\n", f);
}

struct Sample {
    std::filesystem::path dir;
    std::string in, out;
    long n;
    Sample(long n_, bool with_waypoints, double lat0 = 46.0, double lon0 = 7.5) : n(n_) {
        char tmpl[] = "/tmp/velmor-bench-XXXXXX";
        dir = mkdtemp(tmpl);
        in = (dir / "big.txt").string();
        out = (dir / "out.txt").string();
        std::FILE* f = std::fopen(in.c_str(), "w");
        generate(f, with_waypoints ? n : 0, n, lat0, lon0);
        std::fclose(f);
    }
    // Without throwing: a destructor that throws ends the whole program.
    ~Sample() {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

// Runs velmor; returns the child's peak resident set in bytes.
long run_velmor(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    // VELMOR_BENCH_BINARY runs another build, for figures before and after.
    const char* other = std::getenv("VELMOR_BENCH_BINARY");
    std::string bin = other ? other : VELMOR_BINARY;
    argv.push_back(bin.data());
    std::vector<std::string> a = args;
    for (auto& s : a) argv.push_back(s.data());
    argv.push_back(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        // Output goes to the -f file; anything on standard output would mix
        // with the benchmark's report.
        if (std::FILE* null = std::freopen("/dev/null", "w", stdout)) (void)null;
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    struct rusage ru {};
    wait4(pid, &status, 0, &ru);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    return ru.ru_maxrss * 1024L;
}

void convert(benchmark::State& state, bool with_waypoints) {
    Sample s(state.range(0), with_waypoints);
    long peak = 0;
    for (auto _ : state) {
        std::error_code ec;
        std::filesystem::remove(s.out, ec);
        long rss = run_velmor({"-c", s.in, "-f", s.out});
        if (rss < 0) {
            state.SkipWithError("velmor failed");
            return;
        }
        peak = std::max(peak, rss);
    }
    double records = static_cast<double>(s.n) * (with_waypoints ? 2 : 1);
    state.counters["points_per_s"] =
        benchmark::Counter(static_cast<double>(s.n) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["records_per_s"] =
        benchmark::Counter(records * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["us_per_point"] = benchmark::Counter(static_cast<double>(s.n) * 1e-6 * static_cast<double>(state.iterations()),
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["us_per_record"] = benchmark::Counter(records * 1e-6 * static_cast<double>(state.iterations()),
                                                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["peak_B_per_tp"] = static_cast<double>(peak) / static_cast<double>(s.n);
    state.counters["peak_B_per_record"] = static_cast<double>(peak) / records;
    state.counters["peak_MB"] = static_cast<double>(peak) / 1e6;
}

// A track of N points turned into another form by a velmor run first
// (`setup` options, output `from`), then the timed run `args` on that file.
// us_per_point is the wall time of one run per track point.
void convert_from(benchmark::State& state, double lat0, double lon0, const std::vector<std::string>& setup,
                  const std::string& from, const std::vector<std::string>& args) {
    Sample s(state.range(0), false, lat0, lon0);
    std::vector<std::string> first = {"-c", s.in};
    first.insert(first.end(), setup.begin(), setup.end());
    first.insert(first.end(), {"-f", (s.dir / "mid").string()});
    const std::string mid = (s.dir / from).string();
    if (run_velmor(first) < 0 || !std::filesystem::exists(mid)) {
        state.SkipWithError("preparing the input failed");
        return;
    }
    std::vector<std::string> timed = {"-c", mid};
    timed.insert(timed.end(), args.begin(), args.end());
    timed.insert(timed.end(), {"-f", (s.dir / "out").string()});
    long peak = 0;
    for (auto _ : state) {
        // Else velmor asks before overwriting them.
        std::error_code ec;
        for (const char* name : {"out", "out.plt", "out.wpt"}) std::filesystem::remove(s.dir / name, ec);
        long rss = run_velmor(timed);
        if (rss < 0) {
            state.SkipWithError("velmor failed");
            return;
        }
        peak = std::max(peak, rss);
    }
    state.counters["us_per_point"] = benchmark::Counter(static_cast<double>(s.n) * 1e-6 * static_cast<double>(state.iterations()),
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["peak_B_per_tp"] = static_cast<double>(peak) / static_cast<double>(s.n);
}

// Track points in UTM back to WGS 84 latitude/longitude.
void BM_ConvertUtmToWgs84(benchmark::State& state) {
    convert_from(state, 46.0, 7.5, {"-g", "UTM"}, "mid", {"-d", "WGS84"});
}
// British National Grid (OSGB36) back to WGS 84, and WGS 84 into it.
void BM_ConvertBngToWgs84(benchmark::State& state) {
    convert_from(state, 51.0, -3.0, {"-d", "OSGB36", "-g", "BNG"}, "mid", {"-d", "WGS84"});
}
void BM_ConvertWgs84ToBng(benchmark::State& state) {
    convert_from(state, 51.0, -3.0, {}, "mid", {"-d", "OSGB36", "-g", "BNG"});
}
// An OziExplorer track file to an OziExplorer track file.
void BM_ConvertPltToPlt(benchmark::State& state) { convert_from(state, 46.0, 7.5, {"-o"}, "mid.plt", {"-o"}); }
BENCHMARK(BM_ConvertUtmToWgs84)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ConvertBngToWgs84)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ConvertWgs84ToBng)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ConvertPltToPlt)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ConvertTrack(benchmark::State& state) { convert(state, false); }
void BM_ConvertTrackAndWaypoints(benchmark::State& state) { convert(state, true); }
BENCHMARK(BM_ConvertTrack)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ConvertTrackAndWaypoints)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The reader and the writer alone, in-process.
void BM_Read(benchmark::State& state) {
    Sample s(state.range(0), true);
    core::Reporter rep;
    core::NameLimits limits;
    for (auto _ : state) {
        core::Store store;
        std::FILE* f = std::fopen(s.in.c_str(), "r");
        int r = formats::native::read_native(formats::ReadInput{rep, store, limits, f, s.in}).ok() ? 0 : -1;
        std::fclose(f);
        if (r != 0) state.SkipWithError("read failed");
        benchmark::DoNotOptimize(store.track_list.size());
    }
    state.SetItemsProcessed(state.iterations() * 2 * s.n);
}
BENCHMARK(BM_Read)->Arg(100000)->Unit(benchmark::kMillisecond);

// Many short routes or tracks: the reader's checks for a repeated number or
// name must not look through every record read before. us_per_record
// should stay flat from 10^5 to 4*10^5.
void BM_ReadMany(benchmark::State& state, bool routes) {
    const long n = state.range(0);
    char tmpl[] = "/tmp/velmor-bench-XXXXXX";
    std::filesystem::path dir = mkdtemp(tmpl);
    std::string in = (dir / "many.txt").string();
    std::FILE* out = std::fopen(in.c_str(), "w");
    std::fputs(";velmor converted data\n;Sun Jul 14 18:00:00 2024\n;\n;\n;\n\n", out);
    for (long i = 0; i < n; ++i) {
        if (routes)
            std::fprintf(out, "BEGIN ROUTE %ld R%ld\n46deg 7deg 0 WGS84 P%ld C;\nEND ROUTE\n", i + 1, i, i);
        else
            std::fprintf(out, "BEGIN TRACK T%ld\n46deg 7deg 0 WGS84 [1];\nEND TRACK\n", i);
    }
    std::fclose(out);
    core::Reporter rep;
    core::NameLimits limits;
    for (auto _ : state) {
        core::Store store;
        std::FILE* f = std::fopen(in.c_str(), "r");
        int r = formats::native::read_native(formats::ReadInput{rep, store, limits, f, in}).ok() ? 0 : -1;
        std::fclose(f);
        if (r != 0) state.SkipWithError("read failed");
        benchmark::DoNotOptimize(store.track_list.size());
    }
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    state.counters["us_per_record"] =
        benchmark::Counter(static_cast<double>(n) * 1e-6, benchmark::Counter::kIsIterationInvariantRate |
                                                               benchmark::Counter::kInvert);
}
void BM_ReadManyRoutes(benchmark::State& state) { BM_ReadMany(state, true); }
void BM_ReadManyTracks(benchmark::State& state) { BM_ReadMany(state, false); }
BENCHMARK(BM_ReadManyRoutes)->Arg(100000)->Arg(400000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadManyTracks)->Arg(100000)->Arg(400000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Write(benchmark::State& state) {
    Sample s(state.range(0), true);
    core::Reporter rep;
    core::NameLimits limits;
    core::Store store;
    std::FILE* f = std::fopen(s.in.c_str(), "r");
    formats::native::read_native(formats::ReadInput{rep, store, limits, f, s.in});
    std::fclose(f);
    store.flags.write_symbols = store.flags.write_display = true;
    formats::WriteOptions p;
    p.file = s.out;
    p.ask = [](std::string_view) { return core::Answer::yes; };
    for (auto _ : state) formats::native::write_native(rep, store, bench::everything(store), p);
    state.SetItemsProcessed(state.iterations() * 2 * s.n);
}
BENCHMARK(BM_Write)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if ((argc == 4 || argc == 6) && std::string(argv[1]) == "generate") {
        std::FILE* f = std::fopen(argv[3], "w");
        if (!f) return 1;
        long n = std::atol(argv[2]);
        if (argc == 6)
            generate(f, n, n, std::atof(argv[4]), std::atof(argv[5]));
        else
            generate(f, n, n);
        return std::fclose(f) == 0 ? 0 : 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
