// SPDX-License-Identifier: MIT
// The table may include every reader and writer.
#include "formats/ozi/reader.hpp"
#include "formats/ozi/writer.hpp"
