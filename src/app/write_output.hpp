// SPDX-License-Identifier: MIT
// The output of a run: the selection of the store, written in the format
// the options choose.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "app/run.hpp"
#include "core/output_file.hpp"

namespace app {

// Where the data came from, for the native header.
struct Origin {
    bool from_device = false;
    std::string device_info;        // receiver's product description
    std::int64_t device_time = -1;  // receiver clock, seconds since 1970 UTC
};

// What an output does with an existing file: --force or --no-clobber
// answer for the user, the configured "force: 1;" when neither is given;
// otherwise (empty) the question on the terminal.
core::AskFn overwrite_answer(const Run& r);

// The output file of -f; "-" is standard output, as for other tools.
std::optional<std::string> output_file(const core::Options& o);

// Writes the selected records to the -f file (standard output without
// one) in the output form of the options. Returns 0, or 255 when the
// writer failed (it said why).
int write_output(Run& r, const Origin& origin);

}  // namespace app
