// SPDX-License-Identifier: MIT
#include "filters/plot.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "core/output_file.hpp"
#include "filters/geodesy.hpp"
#include "filters/records.hpp"
#include "filters/summary.hpp"

namespace filters {

namespace {

// Draws a store as one SVG string that grows from top to bottom: frame, map, scale bar, then one
// elevation profile per track. plot_svg first gathers the points of all lists to set up the
// Projection, which has to be done before anything is drawn, since thinned() and the waypoint
// marks turn degrees into pixels through it. Lines then pass through thinned() to polyline(), and
// profile() does its own scaling of distance and elevation. The helpers append to the caller's
// string, so the order of calls is the order of painting. write_plot hands the finished text to an
// output file.
constexpr double width = 800, map_height = 500, margin = 40, profile_height = 160;
constexpr const char* colours[] = {"#d62728", "#1f77b4", "#2ca02c", "#9467bd", "#ff7f0e", "#8c564b", "#e377c2"};

// Text as XML character data: markup escaped, bytes that are no UTF-8 and
// control characters XML does not allow shown as '?'.
std::string xml_text(std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size();) {
        auto c = static_cast<unsigned char>(s[i]);
        // The high bits of the first byte give the length of the sequence: 0xC3 gives 2, while a
        // stray continuation byte such as 0x80 gives 0 and counts as invalid.
        std::size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        // The length is checked against the end first, so that the loop below cannot read past a
        // sequence cut short.
        bool valid = len > 0 && i + len <= s.size();
        for (std::size_t k = 1; valid && k < len; ++k) valid = (static_cast<unsigned char>(s[i + k]) >> 6) == 2;
        if (!valid) {
            out += '?';
            // Only one byte is skipped, so a good character right after a broken one survives:
            // 0xC3 followed by 'A' becomes "?A".
            ++i;
            continue;
        }
        if (len == 1) {
            switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            default: out += c < 0x20 ? '?' : static_cast<char>(c);
            }
        } else {
            out.append(s.substr(i, len));
        }
        i += len;
    }
    return out;
}

// Metres east and north of a centre, on the tangent plane's scale there.
struct Projection {
    double lat0 = 0, lon0 = 0, east_per_degree = 1, north_per_degree = 1;
    double scale = 1, x0 = 0, y0 = 0;  // pixels per metre and the offset

    // The remainder takes the short way round, so points on both sides of the date line stay
    // together: longitude -179 with a centre of 179.5 differs by -358.5, which becomes 1.5 degrees
    // east.
    double east(double lon) const { return std::remainder(lon - lon0, 360.0) * east_per_degree; }
    double north(double lat) const { return (lat - lat0) * north_per_degree; }
    double x(const core::Waypoint& w) const { return x0 + east(w.lon) * scale; }
    // SVG's y grows downwards, hence the minus for north.
    double y(const core::Waypoint& w) const { return y0 - north(w.lat) * scale; }
};

// 1, 2 or 5 times a power of ten, at most `limit`.
double round_length(double limit) {
    // The limit must be above zero for the logarithm. For 340 the power is 100; 500 is too long,
    // so the result is 200.
    double p = std::pow(10.0, std::floor(std::log10(limit)));
    for (double m : {5.0, 2.0, 1.0})
        if (m * p <= limit) return m * p;
    // Reached when rounding in log10 or pow leaves the power slightly above the limit.
    return p;
}

std::string number(double v) { return core::format("%.1f", v); }

// The colour goes into the attribute unescaped, so callers must pass plain colour text, not text
// from a record.
void polyline(std::string& out, const std::vector<std::pair<double, double>>& xy, const char* colour, bool dashed) {
    if (xy.empty()) return;
    if (xy.size() == 1) {  // a line of one point is a dot
        out += "<circle cx=\"" + number(xy[0].first) + "\" cy=\"" + number(xy[0].second) + "\" r=\"2.5\" fill=\"" +
               colour + "\"/>\n";
        return;
    }
    out += "<polyline fill=\"none\" stroke=\"";
    out += colour;
    out += dashed ? "\" stroke-width=\"2\" stroke-dasharray=\"6,4\" points=\"" : "\" stroke-width=\"2\" points=\"";
    for (const auto& [x, y] : xy) out += number(x) + "," + number(y) + " ";
    out += "\"/>\n";
}

// The points of a line in pixels, leaving out those that would land within
// half a pixel of the one drawn before (a long log has millions).
std::vector<std::pair<double, double>> thinned(const core::PointList& points, const Projection& pr) {
    std::vector<std::pair<double, double>> xy;
    for (std::size_t i = 0; i < points.size(); ++i) {
        double x = pr.x(*points[i]), y = pr.y(*points[i]);
        // The distance is taken from the last point drawn, not the last one read, so many tiny
        // steps add up until one is drawn. The final point is exempt, so the line ends where the
        // track does.
        if (!xy.empty() && i + 1 < points.size() && std::hypot(x - xy.back().first, y - xy.back().second) < 0.5)
            continue;
        xy.emplace_back(x, y);
    }
    return xy;
}

void profile(std::string& out, const core::Track& t, const char* colour, double top) {
    std::vector<std::pair<double, double>> de;  // distance, elevation
    double along = 0;
    for (std::size_t i = 0; i < t.points.size(); ++i) {
        const core::Waypoint& p = *t.points[i];
        // Points without elevation still add their distance, which keeps the later ones at the
        // right place on the axis. Gaps between segments count here as well.
        if (i > 0) along += distance(t.points[i - 1]->lat, t.points[i - 1]->lon, p.lat, p.lon);
        if (has_elevation(p)) de.emplace_back(along, p.alt);
    }
    out += core::format("<g><text x=\"%g\" y=\"%.1f\" font-size=\"13\">%s: elevation against distance</text>\n",
                        margin, top + 14, xml_text(t.name.view()).c_str());
    // The title takes the space above the box and the distance label the space below: with top at
    // 500 the box runs from 524 to 640.
    double x_from = margin, x_to = width - margin, y_from = top + profile_height - 20, y_to = top + 24;
    out += core::format("<rect x=\"%g\" y=\"%.1f\" width=\"%g\" height=\"%.1f\" fill=\"#f4f4f4\" stroke=\"#999\"/>\n",
                        x_from, y_to, x_to - x_from, y_from - y_to);
    // One point makes no curve. This branch must close the group opened with the title, as the
    // last label does on the normal way out.
    if (de.size() < 2) {
        out += core::format("<text x=\"%g\" y=\"%.1f\" font-size=\"12\">no elevations</text></g>\n", x_from + 8,
                            y_to + 20);
        return;
    }
    double low = de.front().second, high = low;
    for (const auto& [d, e] : de) low = std::min(low, e), high = std::max(high, e);
    // The floors of one metre avoid a division by zero for a flat track or one that stays on the
    // spot. Elevations of 100 and 100.4 m use only 40% of the height.
    double span = std::max(high - low, 1.0), total = std::max(along, 1.0);
    std::vector<std::pair<double, double>> xy;
    for (const auto& [d, e] : de) {
        double x = x_from + d / total * (x_to - x_from), y = y_from - (e - low) / span * (y_from - y_to);
        // A point is left out only if it is close in both directions, so a steep change within one
        // pixel column is still drawn.
        if (!xy.empty() && std::fabs(x - xy.back().first) < 0.5 && std::fabs(y - xy.back().second) < 0.5) continue;
        xy.emplace_back(x, y);
    }
    polyline(out, xy, colour, false);
    out += core::format("<text x=\"%g\" y=\"%.1f\" font-size=\"11\">%.0f m</text>\n", x_from + 4, y_to + 12, high);
    out += core::format("<text x=\"%g\" y=\"%.1f\" font-size=\"11\">%.0f m</text>\n", x_from + 4, y_from - 4, low);
    out += core::format("<text x=\"%g\" y=\"%.1f\" font-size=\"11\" text-anchor=\"end\">%.2f km</text></g>\n", x_to,
                        y_from + 14, along / 1000);
}

}  // namespace

std::string plot_svg(const core::Store& store) {
    core::PointList all(store.waypoint_list.begin(), store.waypoint_list.end());
    for (const core::Route* r : store.route_list) all.insert(all.end(), r->points.begin(), r->points.end());
    for (const core::Track* t : store.track_list) all.insert(all.end(), t->points.begin(), t->points.end());
    std::size_t profiles = store.track_list.size();
    double height = map_height + static_cast<double>(profiles) * profile_height;
    std::string out = core::format(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%g\" height=\"%g\" viewBox=\"0 0 %g %g\" "
        "font-family=\"sans-serif\">\n<rect width=\"100%%\" height=\"100%%\" fill=\"white\"/>\n",
        width, height, width, height);
    Projection pr;
    // Without points the projection keeps its defaults: no marks are drawn, and the scale of 1
    // still gives the scale bar a valid length.
    if (auto box = bounding_box(all)) {
        pr.lat0 = (box->south + box->north) / 2;
        // East lies below west in a box across the date line: 170 to -170 gives -340, which
        // becomes 20. A span above 180 comes out negative, so 200 turns into -160 and is put right
        // by adding 360.
        double span_lon = std::remainder(box->east - box->west, 360.0);
        if (span_lon < 0) span_lon += 360;
        pr.lon0 = box->west + span_lon / 2;
        double phi = pr.lat0 * std::numbers::pi / 180, s2 = std::sin(phi) * std::sin(phi);
        double w = 1 - wgs84_e2 * s2;
        // The radii of curvature at the centre latitude, n along the parallel and m along the
        // meridian, give the metres per degree.
        double n = wgs84_a / std::sqrt(w), m = n * (1 - wgs84_e2) / w;
        // Near a pole the meridians meet; a floor keeps the width finite.
        pr.east_per_degree = n * std::max(std::cos(phi), 0.01) * std::numbers::pi / 180;
        pr.north_per_degree = m * std::numbers::pi / 180;
        // A single point or a line due north has no width; the floor of one metre keeps the scale
        // finite.
        double w_m = std::max(span_lon * pr.east_per_degree, 1.0);
        double h_m = std::max((box->north - box->south) * pr.north_per_degree, 1.0);
        // The smaller scale fits both ways and keeps shapes true. The 30 pixels taken off the
        // height leave room for the scale bar: the points span at most 390 pixels around y 235, so
        // 40 to 430, with the bar at 480.
        pr.scale = std::min((width - 2 * margin) / w_m, (map_height - 2 * margin - 30) / h_m);
        pr.x0 = width / 2;
        pr.y0 = (map_height - 30) / 2;
    }
    out += core::format("<rect x=\"1\" y=\"1\" width=\"%g\" height=\"%g\" fill=\"none\" stroke=\"#999\"/>\n",
                        width - 2, map_height - 2);
    std::size_t colour = 0;
    for (const core::Track* t : store.track_list) {
        const char* c = colours[colour++ % std::size(colours)];
        // One line per segment: the gaps between segments are not drawn.
        core::PointList segment;
        // The loop runs one step past the last point, so that the final segment is drawn too. The
        // end test comes first in the condition and guards the read of points[i].
        for (std::size_t i = 0; i <= t->points.size(); ++i) {
            if (i == t->points.size() || (i > 0 && t->points[i]->new_segment)) {
                polyline(out, thinned(segment, pr), c, false);
                segment.clear();
            }
            if (i < t->points.size()) segment.push_back(t->points[i]);
        }
    }
    for (const core::Route* r : store.route_list) polyline(out, thinned(r->points, pr), "#333", true);
    for (const core::Waypoint* w : store.waypoint_list)
        out += core::format("<circle cx=\"%.1f\" cy=\"%.1f\" r=\"3\" fill=\"#000\"/><text x=\"%.1f\" y=\"%.1f\" "
                            "font-size=\"10\">%s</text>\n",
                            pr.x(*w), pr.y(*w), pr.x(*w) + 5, pr.y(*w) - 4, xml_text(w->name.view()).c_str());
    // The scale bar: a round length of at most a quarter of the width.
    double bar_m = round_length((width / 4) / pr.scale);
    // At 0.05 pixels per metre the limit is 4000 m, so the bar stands for 2 km and is 100 pixels
    // long.
    double bar_px = bar_m * pr.scale, bar_y = map_height - 20;
    out += core::format("<g><line x1=\"%g\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"#000\" stroke-width=\"3\"/>"
                        "<text x=\"%g\" y=\"%.1f\" font-size=\"12\">%s</text></g>\n",
                        margin, bar_y, margin + bar_px, bar_y, margin, bar_y - 6,
                        bar_m >= 1000 ? core::format("%g km", bar_m / 1000).c_str()
                                      : core::format("%g m", bar_m).c_str());
    // Counting starts again so that a profile has the colour of its track on the map.
    colour = 0;
    double top = map_height;
    for (const core::Track* t : store.track_list) {
        profile(out, *t, colours[colour++ % std::size(colours)], top);
        top += profile_height;
    }
    out += "</svg>\n";
    return out;
}

void write_plot(core::Reporter& rep, const core::Store& store, const std::string& path) {
    core::OutputFile file(rep, path);
    file.write(plot_svg(store));
    file.commit();
}

}  // namespace filters
