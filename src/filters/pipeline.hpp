// SPDX-License-Identifier: MIT
// The track tools of the command line as steps, applied to the store in
// the order given.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "core/local_time.hpp"
#include "core/messages.hpp"
#include "core/settings.hpp"
#include "core/store.hpp"
#include "filters/simplify.hpp"
#include "filters/values.hpp"

namespace filters {

struct Step {
    enum Kind { simplify, merge, split, shift, between, dedupe, near, fit, summary, plot } kind = simplify;
    std::string option;  // "--simplify", for the messages
    SimplifyLimits limits;
    Gap gap;
    std::int64_t seconds = 0;
    std::optional<std::int64_t> start, end;
    double metres = 0;
    std::string file;
    int product_id = 0;        // --fit: the unit, as its product ID; 0: the receiver on the port
    int software_version = 32767;  // and software version (the newest)
};

struct Plan {
    std::vector<Step> steps;
    bool routes_too = false;        // --simplify thins routes as well
    std::optional<Gap> split_gap;   // --split's value, for --merge's segments
    bool reports = false;           // --summary or --plot
};

// The steps of the command line; the usage error's text (naming the
// option) for a value that makes no sense.
std::optional<std::string> make_plan(const core::Options& options, core::LocalClock& clock, Plan& plan);

// Whether a step measures positions (and so wants WGS 84 latitude and
// longitude in the store).
bool measures_positions(const Step& step);

// Applies one step (every one but --fit, which belongs to the receiver
// side), saying in one warning what it changed. The summary goes to
// standard output with `report_to_stdout`, else among the messages.
void apply_step(const Step& step, const Plan& plan, core::Store& store, core::Reporter& rep, core::LocalClock& clock,
                bool report_to_stdout);

}  // namespace filters
