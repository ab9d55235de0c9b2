// SPDX-License-Identifier: MIT
// Memory cost of a loaded store.
//
//   store_memory [N]            one track of N points (default 10^6) filled
//                               the way a reader does (datum name shared, no
//                               names or comments): the record size and the
//                               resident-memory growth per point
//   store_memory native|wpt N   N waypoints with names, comments and symbols
//                               written as a native or OziExplorer .wpt file,
//                               then read back by the file's reader in a
//                               fresh process: the peak memory growth per
//                               waypoint of reading
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <fstream>
#include <string>

#include "bench_support.hpp"
#include "core/settings.hpp"
#include "core/store.hpp"
#include "formats/native/reader.hpp"
#include "formats/native/writer.hpp"
#include "formats/ozi/reader.hpp"
#include "formats/ozi/writer.hpp"

namespace {

long resident_bytes() {
    std::ifstream statm("/proc/self/statm");
    long size = 0, resident = 0;
    statm >> size >> resident;
    return resident * sysconf(_SC_PAGESIZE);
}

long peak_bytes() {
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return ru.ru_maxrss * 1024L;
}

int track(long points) {
    long before = resident_bytes();
    core::Store store;
    const core::Name wgs84 = store.names.intern("WGS84");
    core::Track* track = store.new_track();
    store.track_list.push_back(track);
    for (long i = 0; i < points; ++i) {
        core::Waypoint* p = store.new_waypoint();
        p->lat = 46.0 + static_cast<double>(i) * 1e-6;
        p->lon = 7.0 + static_cast<double>(i) * 1e-6;
        p->set_alt(500.0);
        p->set_time(1700000000 + i);
        p->datum = wgs84;
        p->coord_kind = core::COORD_LATLON;
        p->new_segment = i == 0;
        track->points.push_back(p);
    }
    long after = resident_bytes();

    std::printf("sizeof(core::Waypoint): %zu bytes\n", sizeof(core::Waypoint));
    std::printf("track points: %ld\n", points);
    std::printf("resident growth: %ld bytes, %.1f bytes per point\n", after - before,
                static_cast<double>(after - before) / static_cast<double>(points));
    return 0;
}

// Waypoints as a receiver download has them: an 8-character name, a
// comment, a symbol and a display mode.
void fill_waypoints(core::Store& store, long count) {
    const core::Name wgs84 = store.names.intern("WGS84");
    for (long i = 0; i < count; ++i) {
        core::Waypoint* w = store.new_waypoint();
        char name[32];
        std::snprintf(name, sizeof name, "W%07ld", i);
        w->name = name;
        std::snprintf(name, sizeof name, "POINT %ld", i);
        w->comment = name;
        w->lat = 45.5 + static_cast<double>(i % 10007) * 1e-4;
        w->lon = 7.25 + static_cast<double>(i % 9973) * 1e-4;
        w->set_alt(400 + static_cast<double>(i % 3000) * 0.5);
        w->symbol = static_cast<int>(i % 38);
        w->display = static_cast<std::uint8_t>(i % 4);
        w->datum = wgs84;
        w->coord_kind = core::COORD_LATLON;
        store.waypoint_list.push_back(w);
    }
    store.flags.write_symbols = store.flags.write_display = true;
}

int read_file(const std::string& kind, const std::string& path) {
    core::Reporter rep(stderr);
    core::NameLimits limits;
    long before = peak_bytes();
    core::Store store;
    std::FILE* f = std::fopen(path.c_str(), "r");
    if (!f) return 1;
    formats::ReadInput in{rep, store, limits, f, path};
    int r = (kind == "native" ? formats::native::read_native(in) : formats::ozi::read_ozi(in)).ok() ? 0 : -1;
    std::fclose(f);
    if (r != 0) return 1;
    long after = peak_bytes();
    std::size_t n = store.waypoint_list.size();
    std::printf("%s waypoints: %zu\n", kind.c_str(), n);
    std::printf("peak growth of reading: %.1f bytes per point\n",
                static_cast<double>(after - before) / static_cast<double>(n));
    return 0;
}

int waypoints(const char* self, const std::string& kind, long count) {
    char tmpl[] = "/tmp/velmor-store-memory-XXXXXX";
    if (!mkdtemp(tmpl)) return 1;
    const std::filesystem::path dir = tmpl;
    const std::string path = (dir / (kind == "native" ? "waypoints.txt" : "waypoints.wpt")).string();
    // The file is written by a child, so that neither process measured
    // below has held the written store: the peak of a process survives
    // fork and exec.
    pid_t writer = fork();
    if (writer == 0) {
        core::Store store;
        fill_waypoints(store, count);
        core::Reporter rep(stderr);
        auto yes = [](std::string_view) { return core::Answer::yes; };
        if (kind == "native") {
            formats::WriteOptions p;
            p.file = path;
            p.ask = yes;
            formats::native::write_native(rep, store, bench::everything(store), p);
        } else {
            formats::WriteOptions p;
            p.file = (dir / "waypoints").string();
            p.ask = yes;
            formats::ozi::write_ozi(rep, store, bench::everything(store), p);
        }
        std::fflush(nullptr);
        _exit(0);
    }
    int written = 0;
    waitpid(writer, &written, 0);
    if (!WIFEXITED(written) || WEXITSTATUS(written) != 0) return 1;
    // The reader in a fresh process.
    pid_t pid = fork();
    if (pid == 0) {
        execl(self, self, "read", kind.c_str(), path.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "read") == 0) return read_file(argv[2], argv[3]);
    if (argc == 3 && (std::strcmp(argv[1], "native") == 0 || std::strcmp(argv[1], "wpt") == 0))
        return waypoints("/proc/self/exe", argv[1], std::atol(argv[2]));
    return track(argc > 1 ? std::atol(argv[1]) : 1000000);
}
