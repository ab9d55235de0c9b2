// SPDX-License-Identifier: MIT
// The current position in another datum, or as grid coordinates.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/messages.hpp"
#include "core/settings.hpp"
#include "terrakit/context.hpp"
#include "terrakit/types.hpp"

namespace present {

// "Current Position (<datum>):" with latitude and longitude from an LBH
// value in radians, in the style's DMS or DD layout. Returns 0.
int show_position_datum(const core::OutputStyle& style, const terrakit::Lbh& position, std::string_view datum);

// "Current Position (<datum>) in <grid>:" with N and E in kilometres; a
// missing position is an internal error (fatal). Returns 0.
int show_position_grid(core::Reporter& rep, const core::OutputStyle& style, const terrakit::Neh* position,
                       std::string_view datum);

// Shows a WGS 84 position (degrees) in `datum` and, with a grid, as grid
// coordinates (zone given or chosen from the longitude).
int show_converted_position(terrakit::Context& tk, core::Reporter& rep, const core::OutputStyle& style, double lat,
                            double lon, const std::string& datum, const std::optional<std::string>& grid,
                            const std::optional<std::string>& zone);

}  // namespace present
