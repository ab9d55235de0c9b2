// SPDX-License-Identifier: MIT
// The operations by variable name: the source is required, the target is
// defined, datum and grid are looked up in their databases. Where source
// and target are both XYZ or both NEH they must differ (fatal
// TK_SOURCE_TARGET).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "terrakit/context.hpp"

namespace terrakit {

// A name as a user typed it, matched against a database.
struct NameMatch {
    std::string name;               // the database's own spelling; empty: no match
    std::vector<std::string> near;  // without a match: up to three close names, closest first
};

// A datum, grid or zone name matched ignoring case (the exact spelling
// first). The database is read on first use, as the lookups do.
NameMatch tk_match_datum(Context& ctx, const std::string& typed);
NameMatch tk_match_grid(Context& ctx, const std::string& typed);
// A zone of `grid` (which must exist); a banded grid also takes a zone name
// followed by its band letter.
NameMatch tk_match_zone(Context& ctx, const std::string& grid, const std::string& typed);

// What the databases define, in the order of their files: the names, then
// the aliases (sorted); `alias_of` gets the target of each (empty for a
// definition) when given.
std::vector<std::string> tk_datum_names(Context& ctx, std::vector<std::string>* alias_of = nullptr);
std::vector<std::string> tk_grid_names(Context& ctx, std::vector<std::string>* alias_of = nullptr);
// The named zones of `grid` as its file lists them (none for a grid of
// one zone without a name).
std::vector<std::string> tk_zone_names(Context& ctx, const std::string& grid);

// Up to three of `candidates` close to `typed` (ignoring case): a few
// letters off, or the one starting with the other; closest first.
std::vector<std::string> tk_near_names(const std::vector<std::string>& candidates, std::string_view typed);

using VarName = const std::string&;

void tk_named_deg2rad(Context& ctx, VarName source, VarName target);
void tk_named_rad2deg(Context& ctx, VarName source, VarName target);
void tk_named_lbh_to_xyz(Context& ctx, VarName source, VarName target, VarName datum);
void tk_named_xyz_to_lbh(Context& ctx, VarName source, VarName target, VarName datum);
void tk_named_xyz_to_wgs84(Context& ctx, VarName source, VarName target, VarName datum);
void tk_named_xyz_from_wgs84(Context& ctx, VarName source, VarName target, VarName datum);
void tk_named_datum_shift(Context& ctx, VarName source, VarName target, VarName from, VarName to);
void tk_named_lbh_to_grid(Context& ctx, VarName source, VarName target, VarName datum, VarName grid);
void tk_named_lbh_to_grid_zone(Context& ctx, VarName source, VarName target, VarName datum, VarName grid,
                               VarName zone);
void tk_named_grid_to_lbh(Context& ctx, VarName source, VarName target, VarName datum, VarName grid);
void tk_named_tm_forward(Context& ctx, VarName source, VarName target, VarName datum);
void tk_named_tm_inverse(Context& ctx, VarName source, VarName target, VarName datum);
// B0 is the name of an angle variable.
void tk_named_ch_forward(Context& ctx, VarName source, VarName target, VarName datum, VarName b0);
void tk_named_ch_inverse(Context& ctx, VarName source, VarName target, VarName datum, VarName b0);
void tk_named_t2d_apply(Context& ctx, VarName source, VarName tdt, VarName target);
void tk_named_t2d_invert(Context& ctx, VarName tdt, VarName source, VarName target);

}  // namespace terrakit
