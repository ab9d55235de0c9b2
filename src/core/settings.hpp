// SPDX-License-Identifier: MIT
// Run-wide settings: the configuration file's values, the parsed command
// line and the output style. main owns one of each and passes them down.
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "core/local_time.hpp"

namespace core {

// Marks after degrees, minutes and seconds in DMS text.
struct DmsMarks {
    std::string deg = "\xF8";  // degree sign of code page 437
    std::string min = "'";
    std::string sec = "\"";

    void set_symbols() { *this = DmsMarks{}; }
    void set_text() {
        deg = "deg";
        min = "min";
        sec = "sec";
    }
};

// How latitude/longitude text is written, and where displays go.
struct OutputStyle {
    int dd_output = 0;  // 0 DMS, 1 DD
    DmsMarks dms_marks;
    std::FILE* out = nullptr;  // display stream; nullptr means standard output

    std::FILE* stream() const { return out ? out : stdout; }
};

// The serial line rates velmor can switch a receiver to (baud); every
// receiver starts at the first.
inline constexpr int line_rates[] = {9600, 19200, 38400, 57600, 115200};
// The line rate of --speed and "speed:": one of line_rates, or this for the
// fastest that works.
inline constexpr int speed_auto = 0;

// Values of velmor.cfg; the defaults apply without a file.
struct Config {
    std::string port = "com1";
    int speed = 9600;                  // speed: (speed_auto: auto)
    std::optional<std::string> datum;  // DDATUM
    std::optional<std::string> grid;   // DGRID
    std::optional<std::string> zone;   // DZONE
    std::optional<std::string> charset;  // of native, OziExplorer and WP+ files
    std::vector<std::string> cpp;      // USE_CPP command words; empty: none
    bool text_marks = false;           // deg_min_sec
    bool dec_deg = false;              // dec_deg
    bool force = false;                // force: 1; existing output files are replaced unasked
    std::string rollover = "auto";     // rollover: auto, off or weeks
    int ozi_ssz = 17;
    int ozi_fsz = 6;
    int ozi_bcl = 65535;
    int ozi_fcl = 0;
    int ozi_tlw = 2;
    // ozi_time: the clock of OziExplorer and WP+ times: local standard time,
    // or UTC ("utc").
    TimeBasis ozi_time = TimeBasis::standard;
};

// One track tool of the command line, as typed: "simplify" and "500".
struct FilterStep {
    std::string option;
    std::string value;
};

// The command line after parsing and reconciliation.
struct Options {
    bool waypoints = false;             // -w
    std::optional<std::string> waypoint_name;  // -W
    bool routes = false;                // -r
    int route_number = -1;              // -R; -1 = all routes
    bool tracks = false;                // -t
    std::optional<std::string> track_name;     // -T
    std::optional<std::string> file;    // -f
    std::optional<std::string> convert; // -c
    bool upload = false;                // -u
    bool power_down = false;            // -p
    bool power_down_now = false;        // -P
    std::optional<std::string> datum;   // -d
    std::optional<std::string> grid;    // -g
    std::optional<std::string> zone;    // -z
    bool force_dms = false;             // -n
    bool force_dd = false;              // -m
    bool marks_symbols = false;         // -s
    bool marks_text = false;            // -x
    bool ozi = false;                   // -o
    bool wpplus = false;                // -y
    bool gpx = false;                   // -e
    bool geojson = false;               // -j
    bool kml = false;                   // -k
    bool no_warnings = false;           // -i
    bool log = false;                   // -l
    std::optional<std::string> port;    // --port: in place of the configured port
    std::optional<std::string> charset; // --charset: of native, OziExplorer and WP+ files
    std::optional<int> speed;           // --speed: in place of the configured speed
    std::optional<std::string> live;    // --live[=FORMAT]: "nmea" when no format is given
    std::optional<std::string> port_out;       // --port-out[=PATH]: "" without a link
    std::optional<std::string> live_interval;  // --live-interval=SECONDS, as typed
    std::vector<FilterStep> filters;    // the track tools, in command-line order
    bool routes_too = false;            // --routes-too: --simplify thins routes too
    bool lines_as_routes = false;       // --lines-as-routes: GeoJSON and KML lines read as routes
    std::optional<std::string> rollover;  // --rollover: in place of the configured one
    std::optional<TimeBasis> ozi_time;    // --ozi-time=utc|local: in place of ozi_time:
    // --force (true) or --no-clobber (false), the last given; unset: as
    // configured.
    std::optional<bool> force;
    std::optional<std::string> list;    // --list: what to list instead of a job
    bool verbose = false;               // --verbose

    bool selection() const { return waypoints || routes || tracks; }
};

}  // namespace core
