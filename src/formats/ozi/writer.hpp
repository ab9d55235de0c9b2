// The store as OziExplorer files: waypoints to .wpt, routes to .rte (their
// points also go to the .wpt), each track to a .plt file of its own.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/charset.hpp"
#include "core/messages.hpp"
#include "core/output_file.hpp"
#include "core/settings.hpp"
#include "core/store.hpp"

namespace formats::ozi {

struct WriteRequest {
    std::optional<std::string> file;  // base name; none: everything to standard output
    // Positive: write that kind; negative: write it when the store has
    // some; 0: do not.
    int waypoints = -1;
    int routes = -1;
    int tracks = -1;
    int route_number = -1;                     // -1: all routes
    std::optional<std::string> waypoint_name;  // only the first of that name
    std::optional<std::string> track_name;     // only the first of that name
    bool from_device = false;                  // receiver data: proximity written as 0
    const core::Charset* charset = nullptr;    // of the files; none: ISO-8859-1
    // The overwrite question; the terminal's Y/N prompt unless a test
    // answers it.
    core::AskFn ask;
};

// Writes the selected kinds; sets ozi_number and ozi_written of the
// waypoints it writes. Returns 0.
int write_ozi(core::Reporter& rep, core::Store& store, const core::Config& config, const WriteRequest& request);

// Name of an output file with extension `ext` (".wpt", ".rte", ".plt")
// from the base name, with `number` (two digits at least) for one track of
// several; -1 for none. No name (standard output) without a base name.
std::optional<std::string> output_name(const std::optional<std::string>& base, std::string_view ext,
                                       int number = -1);

}  // namespace formats::ozi
