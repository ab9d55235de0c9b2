// SPDX-License-Identifier: MIT
// The native data file reader.
#pragma once

#include "formats/reader.hpp"

namespace formats::native {

// Reads the whole file into the store; gives up quietly on a file it has
// not recognised yet.
ReadResult read_native(const ReadInput& in);

}  // namespace formats::native
