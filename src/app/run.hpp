// The state of one run, owned by main and handed to each job.
#pragma once

#include "core/messages.hpp"
#include "core/settings.hpp"
#include "core/store.hpp"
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
};

// Entry point after main has set up the process: reads the configuration,
// parses and reconciles argv, runs one job. Returns the exit status; fatal
// ends arrive as core::FatalExit.
int run(Run& r, int argc, char** argv);

// Start-up of the geodesy library: program name for its messages and its
// convergence limits.
void init_geodesy(Run& r);

// The two jobs, called with reconciled options.
int conversion_mode(Run& r);
int receiver_mode(Run& r);

}  // namespace app
