// SPDX-License-Identifier: MIT
// The reference files the tests compare against (published schemas, fact
// tables), kept in tests/data so that a fresh clone tests on its own.
#pragma once

#include <string>

#include "process.hpp"

namespace testsupport {

// The folder of the copied schemas and tables.
inline std::string data_dir() { return source_dir() + "/tests/data"; }

}  // namespace testsupport
