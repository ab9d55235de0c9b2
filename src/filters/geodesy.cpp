// SPDX-License-Identifier: MIT
#include "filters/geodesy.hpp"

#include <cmath>
#include <numbers>

namespace filters {

namespace {

constexpr double rad = std::numbers::pi / 180;

double wrap_pi(double x) {
    x = std::remainder(x, 2 * std::numbers::pi);
    return x;
}

// Great circle on the sphere of mean radius: the stand-in where the
// ellipsoidal formula fails.
double sphere_distance(double lat1, double lon1, double lat2, double lon2) {
    constexpr double mean_radius = (2 * wgs84_a + wgs84_b) / 3;
    double p1 = lat1 * rad, p2 = lat2 * rad, dl = (lon2 - lon1) * rad;
    double h = std::sin((p2 - p1) / 2), k = std::sin(dl / 2);
    double x = h * h + std::cos(p1) * std::cos(p2) * k * k;
    return 2 * mean_radius * std::asin(std::sqrt(std::fmin(1.0, x)));
}

// Radius of curvature of the ellipsoid at the point with normal `p`, in the
// surface direction whose north and east parts are `north` and `east`.
double radius_toward(const Normal& p, double north, double east) {
    double s2 = p.z * p.z;  // sin^2 of the latitude
    double w = 1 - wgs84_e2 * s2;
    double n = wgs84_a / std::sqrt(w);   // prime vertical
    double m = n * (1 - wgs84_e2) / w;   // meridian
    double nn = north * north, ee = east * east;
    if (nn + ee == 0) return m;  // at a pole every direction is alike
    return (nn + ee) / (nn / m + ee / n);
}

// Surface direction toward the vector `v` seen from `p` (its tangent
// part), as the radius in that direction.
double radius_along(const Normal& p, const Normal& v) {
    double r2 = p.x * p.x + p.y * p.y;
    double east = v.y * p.x - v.x * p.y;
    double north = -p.z * (v.x * p.x + v.y * p.y) + v.z * r2;
    return radius_toward(p, north, east);
}

Normal cross(const Normal& a, const Normal& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
double dot(const Normal& a, const Normal& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
double norm(const Normal& a) { return std::sqrt(dot(a, a)); }

}  // namespace

double distance(double lat1, double lon1, double lat2, double lon2) {
    const double f = wgs84_f, a = wgs84_a, b = wgs84_b;
    double L = wrap_pi((lon2 - lon1) * rad);
    double tu1 = (1 - f) * std::tan(lat1 * rad), tu2 = (1 - f) * std::tan(lat2 * rad);
    double cu1 = 1 / std::sqrt(1 + tu1 * tu1), su1 = tu1 * cu1;
    double cu2 = 1 / std::sqrt(1 + tu2 * tu2), su2 = tu2 * cu2;
    if (std::fabs(lat1) == 90) cu1 = 0, su1 = lat1 > 0 ? 1 : -1;
    if (std::fabs(lat2) == 90) cu2 = 0, su2 = lat2 > 0 ? 1 : -1;
    double lambda = L, sin_s = 0, cos_s = 0, sigma = 0, cos2a = 0, cos2sm = 0;
    for (int i = 0;; ++i) {
        if (i == 200) return sphere_distance(lat1, lon1, lat2, lon2);
        double sl = std::sin(lambda), cl = std::cos(lambda);
        double t1 = cu2 * sl, t2 = cu1 * su2 - su1 * cu2 * cl;
        sin_s = std::sqrt(t1 * t1 + t2 * t2);
        if (sin_s == 0) {
            if (su1 * su2 + cu1 * cu2 * cl > 0) return 0;
            // Exactly opposite points: the shortest line runs over a pole.
            double u2 = (a * a - b * b) / (b * b);
            return b * std::numbers::pi * (1 + u2 / 16384 * (4096 + u2 * (-768 + u2 * (320 - 175 * u2))));
        }
        cos_s = su1 * su2 + cu1 * cu2 * cl;
        sigma = std::atan2(sin_s, cos_s);
        double sin_a = cu1 * cu2 * sl / sin_s;
        cos2a = 1 - sin_a * sin_a;
        cos2sm = cos2a != 0 ? cos_s - 2 * su1 * su2 / cos2a : 0;
        double c = f / 16 * cos2a * (4 + f * (4 - 3 * cos2a));
        double next =
            L + (1 - c) * f * sin_a * (sigma + c * sin_s * (cos2sm + c * cos_s * (-1 + 2 * cos2sm * cos2sm)));
        if (std::fabs(next) > std::numbers::pi) return sphere_distance(lat1, lon1, lat2, lon2);
        bool done = std::fabs(next - lambda) < 1e-12;
        lambda = next;
        if (done) break;
    }
    double u2 = cos2a * (a * a - b * b) / (b * b);
    double A = 1 + u2 / 16384 * (4096 + u2 * (-768 + u2 * (320 - 175 * u2)));
    double B = u2 / 1024 * (256 + u2 * (-128 + u2 * (74 - 47 * u2)));
    double ds = B * sin_s *
                (cos2sm + B / 4 *
                              (cos_s * (-1 + 2 * cos2sm * cos2sm) -
                               B / 6 * cos2sm * (-3 + 4 * sin_s * sin_s) * (-3 + 4 * cos2sm * cos2sm)));
    return b * A * (sigma - ds);
}

void destination(double lat, double lon, double azimuth, double s, double& lat2, double& lon2) {
    const double f = wgs84_f, a = wgs84_a, b = wgs84_b;
    double a1 = azimuth * rad;
    double sa1 = std::sin(a1), ca1 = std::cos(a1);
    double tu1 = (1 - f) * std::tan(lat * rad);
    double cu1 = 1 / std::sqrt(1 + tu1 * tu1), su1 = tu1 * cu1;
    double s1 = std::atan2(tu1, ca1);
    double sin_a = cu1 * sa1, cos2a = 1 - sin_a * sin_a;
    double u2 = cos2a * (a * a - b * b) / (b * b);
    double A = 1 + u2 / 16384 * (4096 + u2 * (-768 + u2 * (320 - 175 * u2)));
    double B = u2 / 1024 * (256 + u2 * (-128 + u2 * (74 - 47 * u2)));
    double sigma = s / (b * A), cos2sm = 0, sin_s = 0, cos_s = 0;
    for (int i = 0; i < 200; ++i) {
        cos2sm = std::cos(2 * s1 + sigma);
        sin_s = std::sin(sigma);
        cos_s = std::cos(sigma);
        double ds = B * sin_s *
                    (cos2sm + B / 4 *
                                  (cos_s * (-1 + 2 * cos2sm * cos2sm) -
                                   B / 6 * cos2sm * (-3 + 4 * sin_s * sin_s) * (-3 + 4 * cos2sm * cos2sm)));
        double next = s / (b * A) + ds;
        bool done = std::fabs(next - sigma) < 1e-12;
        sigma = next;
        if (done) break;
    }
    sin_s = std::sin(sigma);
    cos_s = std::cos(sigma);
    cos2sm = std::cos(2 * s1 + sigma);
    double t = su1 * sin_s - cu1 * cos_s * ca1;
    double phi2 = std::atan2(su1 * cos_s + cu1 * sin_s * ca1, (1 - f) * std::sqrt(sin_a * sin_a + t * t));
    double lam = std::atan2(sin_s * sa1, cu1 * cos_s - su1 * sin_s * ca1);
    double c = f / 16 * cos2a * (4 + f * (4 - 3 * cos2a));
    double L = lam - (1 - c) * f * sin_a * (sigma + c * sin_s * (cos2sm + c * cos_s * (-1 + 2 * cos2sm * cos2sm)));
    lat2 = phi2 / rad;
    lon2 = wrap_pi(lon * rad + L) / rad;
}

Normal normal_of(double lat, double lon) {
    double p = lat * rad, l = lon * rad;
    double cp = std::cos(p);
    return {cp * std::cos(l), cp * std::sin(l), std::sin(p)};
}

double normal_distance(const Normal& p, const Normal& q) {
    double angle = std::atan2(norm(cross(p, q)), dot(p, q));
    if (angle == 0) return 0;
    return angle * radius_along(p, q);
}

LineMeasure::LineMeasure(const Normal& a, const Normal& b) : a_(a), b_(b) {
    Normal c = cross(a, b);
    double len = norm(c);
    Normal mid{a.x + b.x, a.y + b.y, a.z + b.z};
    double m = norm(mid);
    degenerate_ = len < 1e-15 || m < 1e-15;
    if (degenerate_) {
        radius_ = radius_toward(a, 1, 1);
        return;
    }
    pole_ = {c.x / len, c.y / len, c.z / len};
    mid = {mid.x / m, mid.y / m, mid.z / m};
    radius_ = radius_along(mid, pole_);
    // The foot of the perpendicular from p lies between a and b when
    // (a x p) . c and (p x b) . c are not negative, that is p . (c x a) and
    // p . (b x c).
    before_a_ = cross(pole_, a);
    after_b_ = cross(b, pole_);
}

double LineMeasure::largest(const Normal* first, const Normal* last) const {
    // Angles compared by what grows with them: the sine across the line,
    // the chord to an end.
    // Across the line angles are compared by their sines; a point beyond an
    // end is measured to that end on its own.
    double across = 0, beyond = 0;
    for (const Normal* p = first; p != last; ++p) {
        if (degenerate_)
            beyond = std::fmax(beyond, normal_distance(*p, a_));
        else if (dot(*p, before_a_) < 0)
            beyond = std::fmax(beyond, normal_distance(*p, a_));
        else if (dot(*p, after_b_) < 0)
            beyond = std::fmax(beyond, normal_distance(*p, b_));
        else
            across = std::fmax(across, std::fabs(dot(*p, pole_)));
    }
    return std::fmax(std::asin(std::fmin(1.0, across)) * radius_, beyond);
}

}  // namespace filters
