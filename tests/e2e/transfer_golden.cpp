// SPDX-License-Identifier: MIT
#include "transfer_golden.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

#include "process.hpp"

namespace transfertest {

// Compares test results with golden files in the source tree, or rewrites those files when
// VELMOR_UPDATE_GOLDEN starts with 1; such a run compares nothing. Simulator records are first cut
// down to the transfer itself.
std::string golden_path(const std::string& name) { return testsupport::source_dir() + "/tests/e2e/golden/" + name; }

void expect_golden(const std::string& name, const std::string& actual) {
    const char* update = std::getenv("VELMOR_UPDATE_GOLDEN");
    if (update && *update == '1') {
        testsupport::write_file(golden_path(name), actual);
        return;
    }
    EXPECT_EQ(actual, testsupport::read_file(golden_path(name))) << "golden file " << name;
}

std::string transfers_of_record(const std::string& record, const std::string& records_id) {
    std::istringstream in(record);
    std::string line, out;
    bool started = false;
    while (std::getline(in, line)) {
        std::string id = line.substr(0, line.find(' '));
        if (id == "6") continue;
        // Once set, later lines stay whatever their id; if records_id never comes, the result is
        // empty.
        if (id == records_id) started = true;
        if (started) out += line + "\n";
    }
    return out;
}

}  // namespace transfertest
