// The writer of a run: WP+ with -y, GPX with -e, OziExplorer with -o, else
// native.
#pragma once

#include <cstdint>
#include <string>

#include "app/run.hpp"

namespace app {

// Which sections to write: 1 write, -1 only when the store list is not
// empty, 0 not.
struct Selection {
    int waypoints = 0;
    int routes = 0;
    int tracks = 0;
};

// Where the data came from, for the native header.
struct Origin {
    bool from_device = false;
    std::string device_info;        // receiver's product description
    std::int64_t device_time = -1;  // receiver clock, seconds since 1970 UTC
};

// Writes the store to the -f file (standard output without one) with the
// filters and the output form of the options. Returns 0.
int write_output(Run& r, const Selection& sel, const Origin& origin);

}  // namespace app
