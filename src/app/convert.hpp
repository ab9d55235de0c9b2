// SPDX-License-Identifier: MIT
// Datum and grid conversion of stored records.
#pragma once

#include <optional>
#include <string>

#include "core/messages.hpp"
#include "core/settings.hpp"
#include "core/store.hpp"
#include "terrakit/context.hpp"

namespace app {

// Brings every record of `points` into `datum` and, with a grid, into grid
// coordinates of that grid: in `zone` when given, else in the zone of each
// point's own longitude. Names unknown to the databases and points outside
// every zone end the run inside the library; records without coordinates
// are reported and left alone. Records already in the target stay exactly
// as they are. `store` holds the records.
void convert_list(terrakit::Context& tk, core::Reporter& rep, core::Store& store, const core::PointList& points, const std::string& datum,
                  const std::optional<std::string>& grid, const std::optional<std::string>& zone);

}  // namespace app
