// SPDX-License-Identifier: MIT
// The areas of the source tree's grids, each with the datum it is drawn on,
// for the tests that sweep a raster of points over every grid.
#pragma once

namespace testsupport {

struct GridArea {
    const char* grid;
    const char* datum;
    double lat0, lat1, lon0, lon1;
};

inline constexpr GridArea grid_areas[] = {
    {"UTM", "WGS84", -80, 84, -180, 180},  // every zone, both hemispheres
    {"BNG", "OSGB36", 49.8, 60.9, -8.2, 1.8},
    {"IrishGrid", "Ireland1965", 51.3, 55.5, -10.7, -5.3},
    {"LV03", "CH1903", 45.7, 47.9, 5.9, 10.6},
    {"GK", "DHDN", 47.2, 55.1, 4.6, 16.4},
};

}  // namespace testsupport
