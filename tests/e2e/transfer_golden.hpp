// SPDX-License-Identifier: MIT
// Golden files of the end-to-end transfer tests.
#pragma once

#include <string>

namespace transfertest {

std::string golden_path(const std::string& name);  // tests/e2e/golden/<name>

// Compares with the golden file; VELMOR_UPDATE_GOLDEN=1 rewrites it instead.
void expect_golden(const std::string& name, const std::string& actual);

// What the simulator recorded, without the host's acknowledgements and
// without what came before the first records packet: the transfers alone.
// `records_id` is the records packet's ID under the receiver's link protocol.
std::string transfers_of_record(const std::string& record, const std::string& records_id = "27");

}  // namespace transfertest
