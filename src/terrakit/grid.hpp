// SPDX-License-Identifier: MIT
// Grids: grid.cfg, zone choice, latitude/longitude to grid and back, and
// the two-dimensional correction.
#pragma once

#include <string>

#include "terrakit/context.hpp"

namespace terrakit {

// Loads grid.cfg on first use; an unknown name is fatal.
const Grid* tk_find_grid(Context& ctx, const std::string& name);

// Parses grid.cfg text into ctx.grids (grammar messages name `path`).
void tk_parse_grid(Context& ctx, std::string_view text, const std::string& path);

// Grid coordinates of `source` (radians, in `datum`), in the zone chosen
// from its longitude; outside every zone is fatal "out of grid range".
Neh* tk_lbh_to_grid(Context& ctx, const Lbh* source, Neh* target, const Datum* datum, const Grid* grid);
// The same in a named zone (fatal "no such zone <%s>" when missing).
Neh* tk_lbh_to_grid_zone(Context& ctx, const Lbh* source, Neh* target, const Datum* datum, const Grid* grid,
                         const std::string& zone);
// Latitude/longitude from grid coordinates in the zone their `zone` names.
Lbh* tk_grid_to_lbh(Context& ctx, const Neh* source, Lbh* target, const Datum* datum, const Grid* grid);
// The same from bare coordinates and a zone text, for a host that keeps
// its own records: no variable is made or copied.
Lbh* tk_grid_to_lbh(Context& ctx, real N, real E, real H, std::string_view zone, Lbh* target, const Datum* datum,
                    const Grid* grid);

// Grid coordinates and the zone they are in, for a host that keeps its own
// records: no variable and no zone text is made per point.
struct GridPoint {
    real N = 0, E = 0, H = 0;
    const Zone* zone = nullptr;
    char band = 0;  // latitude band letter of a banded grid, else 0
};
// What became of one point of the host's. A point the library cannot
// convert ends nothing: the host says which record it was.
enum class PointStatus {
    converted,
    outside_grid,     // no zone of the grid holds its longitude
    no_such_zone,     // the zone named is none of the grid's
    not_projectable,  // the projection has no such point
};
// tk_lbh_to_grid (no `zone`) or tk_lbh_to_grid_zone, with the same results,
// for one point.
PointStatus tk_lbh_to_grid_point(Context& ctx, const Lbh& source, const Datum* datum, const Grid* grid,
                                 const std::string* zone, GridPoint& out);
// tk_grid_to_lbh of bare coordinates, for one point.
PointStatus tk_grid_point_to_lbh(Context& ctx, real N, real E, real H, std::string_view zone, Lbh& target,
                                 const Datum* datum, const Grid* grid);
// The zone text of a point: the zone name and its band letter.
std::string tk_zone_text(const GridPoint& p);

// Whether grid coordinates `p`, made from `source` (radians) by
// tk_lbh_to_grid_point, read back as that point. A transverse Mercator
// point 90 degrees or more from its zone's central meridian never does
// (the projection folds it back onto this side); with `inverse`, the point
// is also projected back and must land within `tolerance` radians, which
// catches any other grid where its projection cannot be inverted.
bool tk_grid_point_returns(Context& ctx, const Lbh& source, const Datum* datum, const Grid* grid,
                           const GridPoint& p, bool inverse, real tolerance = 1e-7L);

// The zone of `grid` a longitude (radians) falls into: the first (defined
// last) that holds it, null if none. The second form starts from the zone
// found last where the grid's zones cannot both hold one longitude.
const Zone* tk_choose_zone(const Grid& grid, real L);
const Zone* tk_choose_zone(Context& ctx, const Grid& grid, real L);

Neh* tk_t2d_apply(Context& ctx, const Neh* source, const Tdt* t, Neh* target);
Neh* tk_t2d_invert(Context& ctx, const Tdt* t, const Neh* source, Neh* target);

// Latitude band letter of a latitude in radians (C..M south, N..X north),
// which follows the zone number in the zone text of banded grids.
char tk_band_letter(real B);

// Whether zone text `text` names `zone` of `grid`: equal, or for a banded
// grid the zone name followed by one band letter.
bool tk_zone_matches(const Grid& grid, const std::string& zone, std::string_view text);

}  // namespace terrakit
