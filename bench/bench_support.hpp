// SPDX-License-Identifier: MIT
// What the file benchmarks share: a scratch directory for their files, the
// peak resident size, and stores of one big track or many waypoints built
// in memory.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "core/store.hpp"
#include "formats/writer.hpp"

namespace bench {

// A directory of this run's files under the system's temporary directory,
// made on first use and removed with its contents when the program ends.
inline const std::string& scratch_dir() {
    struct Dir {
        std::string path;
        Dir() {
            path = (std::filesystem::temp_directory_path() / "velmor-bench-XXXXXX").string();
            if (!mkdtemp(path.data())) std::abort();
        }
        ~Dir() {
            std::error_code ec;
            std::filesystem::remove_all(path, ec);
        }
    };
    static const Dir dir;
    return dir.path;
}

// The peak resident size of this process so far, in kB (VmHWM).
inline long peak_resident_kb() {
    std::ifstream status("/proc/self/status");
    std::string word;
    while (status >> word)
        if (word == "VmHWM:") {
            long kb = 0;
            status >> kb;
            return kb;
        }
    return 0;
}

// One track "ACTIVE LOG" of `points` points in WGS 84, one second and a few
// metres apart, a new segment every `segment_every` points.
inline std::unique_ptr<core::Store> track_store(long points, long segment_every) {
    auto store = std::make_unique<core::Store>();
    const core::Name wgs84 = store->names.intern("WGS84");
    core::Track* t = store->new_track();
    t->name = "ACTIVE LOG";
    store->track_list.push_back(t);
    for (long i = 0; i < points; ++i) {
        core::Waypoint* p = store->new_waypoint();
        p->lat = 46.0 + static_cast<double>(i) * 1.3e-6;
        p->lon = 7.0 + static_cast<double>(i) * 0.7e-6;
        p->set_alt(500.0 + static_cast<double>(i % 1000) * 0.37);
        p->set_time(1700000000 + i);
        p->datum = wgs84;
        p->coord_kind = core::COORD_LATLON;
        p->new_segment = i % segment_every == 0;
        t->points.push_back(p);
    }
    return store;
}

// `count` waypoints WP000000, WP000001, ... in WGS 84 with `comment`, an
// altitude, a time a minute apart and one of the first 38 symbols.
inline std::unique_ptr<core::Store> waypoint_store(long count, const char* comment) {
    auto store = std::make_unique<core::Store>();
    const core::Name wgs84 = store->names.intern("WGS84");
    for (long i = 0; i < count; ++i) {
        core::Waypoint* w = store->new_waypoint();
        char name[32];
        std::snprintf(name, sizeof name, "WP%06ld", i);
        w->name = name;
        w->comment = comment;
        w->lat = 46.0 + static_cast<double>(i) * 1.3e-5;
        w->lon = 7.0 + static_cast<double>(i) * 0.7e-5;
        w->set_alt(1234.5);
        w->set_time(1700000000 + i * 60);
        w->symbol = static_cast<int>(i % 38);
        w->datum = wgs84;
        w->coord_kind = core::COORD_LATLON;
        store->waypoint_list.push_back(w);
    }
    return store;
}

// Every record of the store, as a run without a selection gives the
// writers.
inline formats::Selection everything(const core::Store& s) {
    formats::Selection sel;
    sel.waypoints = !s.waypoint_list.empty();
    sel.routes = !s.route_list.empty();
    sel.tracks = !s.track_list.empty();
    sel.waypoint_list.assign(s.waypoint_list.begin(), s.waypoint_list.end());
    sel.route_list.assign(s.route_list.begin(), s.route_list.end());
    sel.track_list.assign(s.track_list.begin(), s.track_list.end());
    return sel;
}

}  // namespace bench
