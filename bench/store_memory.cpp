// Memory cost of a loaded track: fills a store with one track of 1,000,000
// points the way a reader does (datum name shared, no names or comments)
// and prints the record size and the resident-memory growth per point.
#include <unistd.h>

#include <cstdio>
#include <fstream>

#include "core/store.hpp"

namespace {

long resident_bytes() {
    std::ifstream statm("/proc/self/statm");
    long size = 0, resident = 0;
    statm >> size >> resident;
    return resident * sysconf(_SC_PAGESIZE);
}

}  // namespace

int main(int argc, char** argv) {
    long points = argc > 1 ? std::atol(argv[1]) : 1000000;

    long before = resident_bytes();
    core::Store store;
    const core::Name wgs84 = store.names.intern("WGS84");
    core::Track* track = store.new_track();
    store.track_list.push_back(track);
    for (long i = 0; i < points; ++i) {
        core::Waypoint* p = store.new_waypoint();
        p->lat = 46.0 + static_cast<double>(i) * 1e-6;
        p->lon = 7.0 + static_cast<double>(i) * 1e-6;
        p->alt = 500.0;
        p->time = 1700000000 + i;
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
