// SPDX-License-Identifier: MIT
// Records of the databases and the coordinate variables, as plain structs.
#pragma once

#include <string>
#include <vector>

namespace terrakit {

// All coordinate arithmetic is done in 80-bit extended precision.
using real = long double;

// π as the double-precision value, widened.
inline constexpr real PI = 3.141592653589793;

struct Ellipsoid {
    std::string name;  // empty for an inline figure
    real a = 0;        // semi-major axis, metres
    real b = 0;        // semi-minor axis, metres
    real f = 0;        // flattening
    real e2 = 0;       // 2f - f²
};

struct Datum {
    std::string name;
    real a = 0, b = 0, f = 0;
    real dx = 0, dy = 0, dz = 0;  // translation to WGS 84, metres
    real wx = 0, wy = 0, wz = 0;  // rotations, radians (coordinate frame)
    real s = 0;                   // scale correction, 0 = none
    real e2 = 0;
};

// Earth-centred cartesian coordinates, metres.
struct Xyz {
    std::string name;
    real X = 0, Y = 0, Z = 0;
};

// Longitude L and latitude B (radians in every conversion), height H.
struct Lbh {
    std::string name;
    real L = 0, B = 0, H = 0;
};

// Grid coordinates; empty grid and zone texts are the no-zone value.
struct Neh {
    std::string name;
    std::string grid;
    std::string zone;
    real N = 0, E = 0, H = 0;
};

// Two-dimensional affine correction applied after a projection.
struct Tdt {
    std::string name;
    real DN = 0, DE = 0, ON = 0, OE = 0;
    real A11 = 1, A12 = 0, A21 = 0, A22 = 1;
};

// A scalar in metres (M) or an angle (A); with a target it stands for that
// field of another variable.
struct Scalar {
    std::string name;
    real value = 0;
    real* target = nullptr;
};

enum GridType { TM = 0x2000, CH = 0x2001 };

struct Zone {
    std::string name;  // empty for the single zone of "NOZONES:"
    real L0 = 0;       // longitude of origin (CH)
    real B0 = 0;       // latitude of origin (CH)
    real W = 1.5707963267948966;  // width; covers origin ± W/2
    real CM = 0;                  // central meridian (TM)
    real OE = 0;                  // false easting
    const Tdt* T2D = nullptr;
    // Bounds of the zone in nanodegrees, rounded once, so that the shared
    // edge of two adjacent zones is the same number for both.
    long long lo_nd = 0, hi_nd = 0;
};

struct Grid {
    std::string name;
    int type = TM;
    std::vector<Zone> zones;  // the zone defined last comes first
    real KN = 1, KE = 1;
    real ON = 0, OS = 0;  // false northings: northern points / the others
    // The datum the grid's coordinates are defined on, as grid.cfg names
    // it; empty for a grid used on any datum (UTM).
    std::string datum;
    // Separate false northings: the zone text of results carries a
    // latitude band letter so that the inverse knows the hemisphere.
    bool banded() const { return ON != OS; }
};

}  // namespace terrakit
