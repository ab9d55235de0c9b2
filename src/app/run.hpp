// SPDX-License-Identifier: MIT
// The state of one run, owned by main and handed to each job.
#pragma once

#include <optional>
#include <string>

#include "core/charset.hpp"
#include "core/messages.hpp"
#include "core/settings.hpp"
#include "core/store.hpp"
#include "filters/pipeline.hpp"
#include "protocol/capabilities.hpp"
#include "terrakit/context.hpp"

namespace app {

struct Run {
    core::Reporter reporter;
    core::Config config;
    core::Options options;
    core::OutputStyle style;
    core::Store store;
    protocol::Capabilities caps;
    protocol::ProductData product;
    terrakit::Context geodesy;  // the geodesy library's databases and variables
    core::Charset charset = core::Charset::latin1();  // of native, OziExplorer and WP+ files
    filters::Plan filters;      // the track tools of the command line
};

// Entry point after main has set up the process: reads the configuration,
// parses and reconciles argv, runs one job. Returns the exit status; fatal
// ends arrive as core::FatalExit.
int run(Run& r, int argc, char** argv);

// The installed files as seen from this executable: the databases'
// directory and the system configuration file. A build-tree run finds the
// source tree's databases there too (the build links them in).
struct InstallLayout {
    std::string data_dir;
    std::string system_config;
};
InstallLayout install_layout();

// Start-up of the geodesy library: program name for its messages, its
// convergence limits, and where the databases are: $VELMOR_DATA, then
// `data_dir`.
void init_geodesy(Run& r, const std::string& data_dir);

// The exit status of a run that the geodesy library ended: 2 when one of
// its databases could not be read, else 255.
int geodesy_exit_status(terrakit::Failure why);

// -d, -g and -z matched to the databases' own names (ignoring case); an
// unknown name ends the run with the names that were probably meant. A grid
// defined on a datum of its own brings it unless -d was typed
// (`datum_typed`): the configured default datum gives way to it.
void match_output_names(Run& r, bool datum_typed);

// --list: the names of datums, grids, zones, symbols or formats on standard
// output; returns the exit status.
int list_names(Run& r);
// The track tools of the plan, in order, on the store as read. Positions
// are made WGS 84 latitude/longitude first when a tool measures them.
void apply_filters(Run& r);
// Asks the receiver on the configured port who it is and what it takes
// (r.caps, r.product), and nothing else; false, said, when it does not
// answer.
bool identify_port_receiver(Run& r);

// The usage error of a step that the command line alone cannot judge (a
// --fit unit velmor does not know).
std::optional<std::string> check_filters(const filters::Plan& plan);

// With --summary or --plot and no -f the reports are the output: nothing
// else is written to standard output.
inline bool reports_only(const Run& r) { return r.filters.reports && !r.options.file; }

// The two jobs, called with reconciled options.
int conversion_mode(Run& r);
int receiver_mode(Run& r);

}  // namespace app
