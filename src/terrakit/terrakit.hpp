// SPDX-License-Identifier: MIT
// The geodesy library terrakit: ellipsoids, datums and shifts, coordinate
// variables, grids and projections, driven by ell.cfg, datum.cfg, grid.cfg.
#pragma once

#include "terrakit/context.hpp"
#include "terrakit/datum.hpp"
#include "terrakit/ellipsoid.hpp"
#include "terrakit/geodetic.hpp"
#include "terrakit/grid.hpp"
#include "terrakit/named.hpp"
#include "terrakit/projection.hpp"
#include "terrakit/types.hpp"
#include "terrakit/variables.hpp"
