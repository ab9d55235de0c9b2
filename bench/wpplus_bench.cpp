// SPDX-License-Identifier: MIT
// WP+ throughput: a million track points written, and read back.
//
//   wpplus_bench                       the two benchmarks
//   wpplus_bench --generate N FILE     a WP+ file of N track points, for
//                                      measuring a whole conversion
//   wpplus_bench --read FILE           reads FILE once and prints the peak
//                                      memory per track point
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "core/messages.hpp"
#include "core/store.hpp"
#include "formats/wpplus/reader.hpp"
#include "formats/wpplus/writer.hpp"

namespace {

// Measures the WP+ writer and reader on a generated track, either as two benchmarks or through two
// command-line modes that write a file or read one once. fill_track builds the track in a store,
// and write_file and read_file wrap the format's code for benchmarks and modes alike. main looks
// for its own modes first and hands the arguments to the benchmark library only when neither
// matches.
constexpr long million = 1000000;

void fill_track(core::Store& s, long points) {
    const core::Name wgs84 = s.names.intern("WGS84");
    core::Track* t = s.new_track();
    t->name = "the track";
    s.track_list.push_back(t);
    t->points.reserve(static_cast<std::size_t>(points));
    for (long i = 0; i < points; ++i) {
        core::Waypoint* p = s.new_waypoint();
        // Each position is computed from i, so rounding errors do not add up. A million points run
        // from 46.0 to about 47.3 north; latitude would pass 90 after some 33.8 million.
        p->lat = 46.0 + static_cast<double>(i) * 1.3e-6;
        p->lon = 7.0 - static_cast<double>(i) * 0.7e-6;
        p->set_time(1700000000 + i);
        p->datum = wgs84;
        p->coord_kind = core::COORD_LATLON;
        t->points.push_back(p);
    }
}

// The process id keeps runs at the same time apart. Both benchmarks of one process get the same
// path, so each removes the file when it is done.
std::string temp_path() {
    const char* dir = std::getenv("TMPDIR");
    return std::string(dir ? dir : "/tmp") + "/velmor-wpplus-bench-" + std::to_string(getpid()) + ".wpp";
}

void write_file(core::Store& s, const std::string& path) {
    core::Reporter rep;
    formats::WriteOptions o;
    o.file = path;
    // After the first iteration of the write benchmark the file is already there; a yes to any
    // question lets the writing go on unattended.
    o.ask = [](std::string_view) { return core::Answer::yes; };
    formats::Selection sel;
    sel.tracks = true;
    sel.track_list.assign(s.track_list.begin(), s.track_list.end());
    formats::wpplus::write_wpplus(rep, s, sel, o);
}

// Returns 0 on success and -1 both when the file cannot be opened and when the reader fails.
int read_file(core::Store& s, const std::string& path) {
    core::Reporter rep;
    core::NameLimits limits;
    std::FILE* in = std::fopen(path.c_str(), "r");
    if (!in) return -1;
    formats::ReadInput input{rep, s, limits, in, path};
    int status = formats::wpplus::read_wpplus(input, [](long double, long double, long double, long double,
                                                        long double) { return std::string(); }).ok() ? 0 : -1;
    std::fclose(in);
    return status;
}

void BM_WpplusWrite(benchmark::State& state) {
    core::Store s;
    fill_track(s, million);
    std::string path = temp_path();
    for (auto _ : state) write_file(s, path);
    std::remove(path.c_str());
    state.SetItemsProcessed(state.iterations() * million);
}
BENCHMARK(BM_WpplusWrite)->Unit(benchmark::kMillisecond);

void BM_WpplusRead(benchmark::State& state) {
    std::string path = temp_path();
    {
        // The block releases the source store before the loop, so it does not take up memory
        // beside the one being read.
        core::Store s;
        fill_track(s, million);
        write_file(s, path);
    }
    for (auto _ : state) {
        // Building and releasing the store happen inside the timed loop and count towards the
        // result.
        core::Store s;
        // The size is checked too, so a read that reports success but loses points is still an
        // error.
        if (read_file(s, path) != 0 || s.track_list.at(0)->points.size() != million) state.SkipWithError("read failed");
    }
    std::remove(path.c_str());
    state.SetItemsProcessed(state.iterations() * million);
}
BENCHMARK(BM_WpplusRead)->Unit(benchmark::kMillisecond);

// ru_maxrss is in KiB on Linux and is a high-water mark that does not fall.
long peak_kib() {
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return ru.ru_maxrss;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "--generate") == 0) {
        core::Store s;
        fill_track(s, std::atol(argv[2]));
        write_file(s, argv[3]);
        return 0;
    }
    if (argc == 3 && std::strcmp(argv[1], "--read") == 0) {
        // Taken before the read, so the difference is what reading added to the peak. A growth of
        // 200000 KiB over 1000000 points prints 204.8 bytes per point.
        long before = peak_kib();
        core::Store s;
        if (read_file(s, argv[2]) != 0 || s.track_list.empty()) return 1;
        std::size_t n = s.track_list[0]->points.size();
        long after = peak_kib();
        std::printf("track points: %zu\npeak memory growth: %.1f bytes per point\n", n,
                    (after - before) * 1024.0 / static_cast<double>(n));
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
