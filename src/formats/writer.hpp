// SPDX-License-Identifier: MIT
// What every file writer gets from app, and what it gives back: the one
// writer signature of the format table.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "core/charset.hpp"
#include "core/limits.hpp"
#include "core/messages.hpp"
#include "core/output_file.hpp"
#include "core/settings.hpp"
#include "core/store.hpp"

namespace formats {

// The records to write, picked once by app from -w -r -t -W -R -T. The
// lists hold records of wanted sections only; a section can be wanted and
// still be empty (the native file says so).
struct Selection {
    bool waypoints = false;
    bool routes = false;
    bool tracks = false;
    std::vector<const core::Waypoint*> waypoint_list;
    std::vector<const core::Route*> route_list;
    std::vector<const core::Track*> track_list;
};

// How positions are written: latitude/longitude, or the grid coordinates a
// conversion made.
enum class CoordForm { latlon, grid };

struct WriteOptions {
    std::optional<std::string> file;  // none: standard output
    CoordForm form = CoordForm::latlon;

    // Where the data came from: a download names the receiver and its clock.
    bool from_device = false;
    std::string device_info;                // product description; empty: none
    std::int64_t device_time = -1;          // receiver clock, seconds since 1970 UTC
    std::optional<std::int64_t> now;        // time of the run; none: the clock now
    std::int64_t run_time() const { return now ? *now : static_cast<std::int64_t>(std::time(nullptr)); }

    core::OutputStyle style;   // DMS or DD, marks
    core::NameLimits limits;   // of the receiver, if any
    core::Config config;       // the configured colours and widths
    // The character set of the formats that have none of their own
    // (native, OziExplorer, WP+); none: ISO-8859-1.
    const core::Charset* charset = nullptr;

    // The overwrite question for an existing file; none: the terminal's.
    core::AskFn ask;
};

// A writer either wrote its files, or reported why not and left any
// existing file as it was.
enum class WriteStatus { written, failed };

// Thrown inside a writer once it has reported why it cannot write its file;
// the writer's entry returns WriteStatus::failed for it, and the file that
// was not written is left as it was.
struct Refusal {};

[[noreturn]] inline void refuse(core::Reporter& rep, std::string_view why) {
    rep.error(core::MSG_TEXT, why);
    throw Refusal{};
}

// The status of a writer's body: failed when it refused.
template <class Body>
WriteStatus unless_refused(Body&& body) {
    try {
        body();
        return WriteStatus::written;
    } catch (const Refusal&) {
        return WriteStatus::failed;
    }
}

using WriteFn = WriteStatus (*)(core::Reporter& rep, const core::Store& store, const Selection& sel,
                                const WriteOptions& options);

}  // namespace formats
