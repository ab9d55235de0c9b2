// SPDX-License-Identifier: MIT
#include "filters/summary.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include "filters/geodesy.hpp"
#include "filters/plot.hpp"
#include "fixture.hpp"

namespace {

using namespace filters;
using filtertest::add_track;

TEST(Summary, FiguresOfATrack) {
    core::Store s;
    // 0.001 degree of latitude is 110.6 m here; the second segment starts
    // 1 km away; the 2 m wobble is under the climb's hysteresis.
    core::Track* t = add_track(s, "T", {{0, 0, 1000, 100},
                                        {0.001, 0, 1010, 110},
                                        {0.002, 0, 1020, 108},
                                        {0.003, 0, 2020, 0},  // no elevation, standing still
                                        {0.013, 0, 2100, 90, true},
                                        {0.014, 0, 2110, 95}});
    ListFigures f = list_figures(t->points, true);
    EXPECT_EQ(f.points, 6u);
    EXPECT_EQ(f.segments, 2u);
    EXPECT_NEAR(f.length, 4 * distance(0, 0, 0.001, 0), 1e-3);
    EXPECT_EQ(f.duration, 1110);
    EXPECT_EQ(f.moving, 30);  // 10 s each at 11 m/s; 1000 s for 110 m is not moving
    ASSERT_TRUE(f.has_elevation);
    EXPECT_EQ(f.ascent, 10 + 5);    // 100 to 110, 90 to 95
    EXPECT_EQ(f.descent, 20);       // 110 to 90, the absent elevation not a zero
    EXPECT_EQ(f.highest, 110);
    EXPECT_EQ(f.lowest, 90);
    EXPECT_NEAR(*f.max_speed, distance(0, 0, 0.001, 0) / 10, 1e-6);

    // Without times or elevations the figures say so instead of zeros.
    ListFigures g = list_figures(add_track(s, "BARE", {{0, 0}, {0, 1}})->points, true);
    EXPECT_FALSE(g.duration);
    EXPECT_FALSE(g.has_elevation);
    EXPECT_FALSE(g.max_speed);
    EXPECT_EQ(list_figures({}, true).points, 0u);

    // A point at sea level is the lowest, not a point without elevation.
    core::Track* sea = add_track(s, "SEA", {{0, 0, 0, 5}, {0, 0.001, 0, 0}});
    sea->points[1]->set_alt(0);
    ListFigures z = list_figures(sea->points, true);
    EXPECT_EQ(z.lowest, 0);
    EXPECT_EQ(z.descent, 5);
}

TEST(Summary, BoundingBoxAcrossTheDateLine) {
    core::Store s;
    filtertest::add_waypoint(s, "A", -10, 179.5);
    filtertest::add_waypoint(s, "B", 5, -179.0);
    filtertest::add_waypoint(s, "C", 0, 178.0);
    auto b = bounding_box(s.waypoint_list);
    ASSERT_TRUE(b);
    EXPECT_EQ(b->south, -10);
    EXPECT_EQ(b->north, 5);
    EXPECT_EQ(b->west, 178.0);
    EXPECT_EQ(b->east, -179.0);
    EXPECT_FALSE(bounding_box({}));

    std::string text = summary_text(s);
    EXPECT_NE(text.find("waypoints: 3, within 10.000000S to 5.000000N, 178.000000E to 179.000000W"),
              std::string::npos)
        << text;
}

TEST(Summary, TextNamesEveryList) {
    core::Store s;
    add_track(s, "DAY ONE", {{46, 7, 1000, 1600}, {46.01, 7, 1600, 1700}});
    core::Route* r = s.new_route();
    r->name = s.text("UP");
    r->points = s.track_list[0]->points;
    s.route_list.push_back(r);
    std::string text = summary_text(s);
    EXPECT_EQ(text,
              "track \"DAY ONE\": 2 points in 1 segment\n"
              "  length 1.112 km, duration 0:10:00, moving 0:10:00\n"
              "  ascent 100 m, descent 0 m (changes under 3 m ignored), highest 1700.0 m, lowest 1600.0 m\n"
              "  maximum speed 6.7 km/h\n"
              "route \"UP\": 2 points\n"
              "  length 1.112 km, duration 0:10:00, moving 0:10:00\n"
              "  ascent 100 m, descent 0 m (changes under 3 m ignored), highest 1700.0 m, lowest 1600.0 m\n"
              "  maximum speed 6.7 km/h\n"
              "waypoints: 0\n");
}

// Names are data: markup, control characters and bytes that are no UTF-8
// must not break the XML; a track across the date line and one point at a
// pole still give a finite picture.
TEST(Plot, AnyNamesAndPlacesGiveWellFormedSvg) {
    core::Store s;
    filtertest::add_waypoint(s, "A & B <c> \"d\"", 89.9, 0);
    filtertest::add_waypoint(s, std::string("bell\a and \xff\xfe bytes, \xc3\xa9t\xc3\xa9"), 90, 45);
    add_track(s, "across", {{0, 179.9, 1, 5}, {0, -179.9, 2, 10}, {0.1, -179.8, 3, 0}});
    add_track(s, "one", {{-90, 0}});
    std::string svg = plot_svg(s);
    EXPECT_EQ(svg.find("nan"), std::string::npos);
    EXPECT_EQ(svg.find("inf"), std::string::npos);
    EXPECT_NE(svg.find("A &amp; B &lt;c&gt; &quot;d&quot;"), std::string::npos);
    EXPECT_NE(svg.find("bell? and ?? bytes, \xc3\xa9t\xc3\xa9"), std::string::npos);
    // The track of one point is a dot in its colour.
    EXPECT_NE(svg.find("r=\"2.5\" fill=\"#1f77b4\""), std::string::npos);
    char path[] = "/tmp/velmor-plot-XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, svg.data(), svg.size()), static_cast<ssize_t>(svg.size()));
    close(fd);
    int status = std::system(("xmllint --noout " + std::string(path)).c_str());
    unlink(path);
    EXPECT_EQ(status, 0);
}

}  // namespace
