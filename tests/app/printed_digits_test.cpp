// SPDX-License-Identifier: MIT
// The fast forms of the projections and searches against the reference
// forms (TM series term by term, every search step by step): the same text
// in every writer's format, over 10^5 points of each grid's area, both
// ways. The fast forms may differ from the reference in the last bits of
// the extended-precision value; a file must not show it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/convert.hpp"
#include "core/number_text.hpp"
#include "fixtures.hpp"
#include "formats/gpx/writer.hpp"
#include "grid_areas.hpp"
#include "present/coord_text.hpp"
#include "terrakit/terrakit.hpp"

namespace {

using Area = testsupport::GridArea;

// Grid coordinates as the native (km) and WP+ (m) writers put them.
std::string grid_text(const core::Waypoint& w) {
    const core::GridPosition& g = w.grid_position();
    std::string s = g.frame->zone.str();
    present::append_fixed(s, static_cast<long double>(g.easting) / 1000, 0, 3);
    s += ' ';
    present::append_fixed(s, static_cast<long double>(g.northing) / 1000, 0, 3);
    s += ' ';
    core::put_fixed(s, g.northing, 9, 3);
    core::put_fixed(s, g.easting, 10, 3);
    return s;
}

// Latitude, longitude and height as the native (DMS, DD), OziExplorer, WP+
// and GPX writers put them.
std::string latlon_text(const core::Waypoint& w) {
    const core::DmsMarks marks;
    std::string s;
    present::append_dms(s, marks, w.lat, false);
    present::append_dms(s, marks, w.lon, true);
    present::append_dd(s, marks, w.lat, false);
    present::append_dd(s, marks, w.lon, true);
    core::put_fixed(s, w.lat, 11, 6);
    core::put_fixed(s, w.lon, 11, 6);
    core::put_fixed(s, w.lat, 7, 5);
    core::put_fixed(s, w.lon, 7, 5);
    s += ' ';
    formats::gpx::put_coordinate(s, w.lat, 90);
    s += ' ';
    formats::gpx::put_coordinate(s, w.lon, 180);
    present::append_fixed(s, w.alt, 0, 1);
    return s;
}

struct Sweep {
    terrakit::Context tk;
    core::Reporter rep;
    core::Store store;
    core::PointList points;

    Sweep(const Area& a, int rows, int cols, bool reference) {
        tk.progname = "velmor";
        tk.eps_ch = tk.eps_tm = 1e-8L;  // the program's limits
        tk.stepwise_searches = tk.direct_series = reference;
        testsupport::use_source_databases(tk);
        for (int i = 0; i < rows; ++i)
            for (int j = 0; j < cols; ++j) {
                double lat = a.lat0 + (a.lat1 - a.lat0) * i / (rows - 1);
                double lon = a.lon0 + (a.lon1 - a.lon0) * j / (cols - 1);
                core::Waypoint* w = testsupport::latlon_waypoint(store, "", lat, lon, "WGS84");
                w->set_alt(37.5 * (j % 50));
                points.push_back(w);
            }
    }
};

// Counts the points whose texts differ, after the way into the grid and
// after the way back, and shows the first few.
int differing_texts(const Area& a, int rows, int cols) {
    Sweep fast(a, rows, cols, false), ref(a, rows, cols, true);
    int differ = 0;
    auto compare = [&](const std::string& x, const std::string& y) {
        if (x == y) return;
        if (++differ <= 5) ADD_FAILURE() << a.grid << ": " << x << " | reference " << y;
    };
    for (Sweep* s : {&fast, &ref})
        app::convert_list(s->tk, s->rep, s->store, s->points, a.datum, std::string(a.grid), std::nullopt);
    for (std::size_t i = 0; i < fast.points.size(); ++i) compare(grid_text(*fast.points[i]), grid_text(*ref.points[i]));
    // Back from the same grid coordinates, the reference's.
    for (std::size_t i = 0; i < fast.points.size(); ++i) {
        core::Waypoint* f = fast.points[i];
        const core::Waypoint* r = ref.points[i];
        core::GridPosition& g = f->make_grid_position();
        g.easting = r->grid_position().easting;
        g.northing = r->grid_position().northing;
        core::GridFrame frame = *g.frame;
        frame.zone = fast.store.names.intern(r->grid_position().frame->zone.str());
        g.frame = fast.store.names.frame(frame);
    }
    for (Sweep* s : {&fast, &ref}) {
        for (core::Waypoint* w : s->points) w->coord_kind = core::COORD_PROJ;
        app::convert_list(s->tk, s->rep, s->store, s->points, "WGS84", std::nullopt, std::nullopt);
    }
    for (std::size_t i = 0; i < fast.points.size(); ++i)
        compare(latlon_text(*fast.points[i]), latlon_text(*ref.points[i]));
    return differ;
}

TEST(PrintedDigits, FastFormsPrintAsTheReferenceOverEveryGrid) {
    for (const Area& a : testsupport::grid_areas) EXPECT_EQ(differing_texts(a, 317, 316), 0) << a.grid;
}

}  // namespace
