// SPDX-License-Identifier: MIT
// A writer that borrows another writer's code, and a writer's own reader.
#include "formats/gpx/reader.hpp"
#include "formats/ozi/writer.hpp"
#include "formats/writer.hpp"
