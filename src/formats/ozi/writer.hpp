// SPDX-License-Identifier: MIT
// The store as OziExplorer files: waypoints to .wpt, routes to .rte (their
// points also go to the .wpt), each track to a .plt file of its own.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "formats/writer.hpp"

namespace formats::ozi {

// Writes the selected kinds. A waypoint keeps the number it was read with;
// one without gets the next free one. A receiver's proximity is written as
// 0 (from_device).
WriteStatus write_ozi(core::Reporter& rep, const core::Store& store, const Selection& sel, const WriteOptions& options);

// Name of an output file with extension `ext` (".wpt", ".rte", ".plt")
// from the base name, with `number` (two digits at least) for one track of
// several; -1 for none. No name (standard output) without a base name.
std::optional<std::string> output_name(const std::optional<std::string>& base, std::string_view ext,
                                       int number = -1);

}  // namespace formats::ozi
