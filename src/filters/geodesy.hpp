// SPDX-License-Identifier: MIT
// Distances on the WGS 84 ellipsoid for the track tools.
//
// Lengths between two points come from Vincenty's inverse formula (about
// 0.1 mm), which does not converge for nearly antipodal points; there the
// great circle on the sphere of the mean radius stands in (within 0.5 %).
// Points of a track are never that far apart.
//
// The simplification needs millions of point-to-line distances, so those
// use the points' surface normals (n-vectors): the angle between normals
// times the ellipsoid's radius of curvature in the direction measured
// (Euler's formula). The line is then the plane section through the two
// normals, which keeps within a few millimetres of the geodesic for lines
// of up to 10 km and within 0.05 % of the distance at 60 km.
#pragma once

#include <cstdint>

namespace filters {

inline constexpr double wgs84_a = 6378137.0;
inline constexpr double wgs84_f = 1 / 298.257223563;
inline constexpr double wgs84_b = wgs84_a * (1 - wgs84_f);
inline constexpr double wgs84_e2 = wgs84_f * (2 - wgs84_f);

// Geodesic distance in metres between two latitude/longitude points in
// degrees.
double distance(double lat1, double lon1, double lat2, double lon2);

// The point `s` metres from (lat, lon) along the geodesic that leaves with
// azimuth `azimuth` (degrees from north): Vincenty's direct formula.
void destination(double lat, double lon, double azimuth, double s, double& lat2, double& lon2);

// A point's unit surface normal: the geodetic latitude and longitude as a
// vector.
struct Normal {
    double x = 0, y = 0, z = 0;
};
Normal normal_of(double lat, double lon);

// Surface distance from points to the shortest line from `a` to `b` (to
// the nearer end for a point beyond either end), in metres: the angle to
// the line times the radius of curvature across the line at its middle.
// What depends on the line alone is worked out once, and the largest
// distance of many points needs one arc sine, for the stretches of the
// simplification.
class LineMeasure {
public:
    LineMeasure(const Normal& a, const Normal& b);
    double distance(const Normal& p) const { return largest(&p, &p + 1); }
    double largest(const Normal* first, const Normal* last) const;

private:
    Normal a_, b_;
    Normal pole_;          // unit normal of the line's plane
    Normal before_a_;      // p beyond a when p . before_a_ < 0
    Normal after_b_;       // p beyond b when p . after_b_ < 0
    double radius_ = 0;    // metres per radian across the line
    bool degenerate_ = false;  // a and b (nearly) one point
};

inline double line_distance(const Normal& p, const Normal& a, const Normal& b) {
    return LineMeasure(a, b).distance(p);
}

// Surface distance between two points given by their normals, in metres.
double normal_distance(const Normal& p, const Normal& q);

}  // namespace filters
