// SPDX-License-Identifier: MIT
// What the writer writes, the reader reads back to the same records: a
// second write gives the same bytes.
#include <gtest/gtest.h>

#include "wpplus_support.hpp"

namespace {

constexpr auto form_latlon = formats::CoordForm::latlon;
constexpr auto form_utm = formats::CoordForm::grid;

core::Waypoint* point(core::Store& s, const char* name, int i) {
    core::Waypoint* w = s.new_waypoint();
    w->name = name;
    w->comment = i % 2 ? "" : "comment " + std::to_string(i);
    w->lat = -89.123456789 + i * 7.654321;
    w->lon = 179.987654321 - i * 13.37;
    w->datum = s.names.intern("WGS84");
    core::GridPosition& gp = w->make_grid_position();
    gp.frame = s.names.frame(
        {.datum = s.names.intern("WGS84"), .grid = s.names.intern("UTM"), .zone = s.names.intern(i % 3 ? "32" : "1")});
    gp.northing = 1234567.8915 * i;
    gp.easting = 166021.4431 + i * 1000.0005;
    w->coord_kind = core::COORD_LATLON | core::COORD_PROJ;
    w->set_time(946684800 + i * 3600000LL);  // hourly steps over years, both seasons
    return w;
}

TEST(WpplusRoundTrip, WriteReadWriteGivesTheSameBytes) {
    for (formats::CoordForm form : {form_latlon, form_utm}) {
        core::Store s;
        const char* names[] = {"HOME", "CAMP1", "PEAK", "LAKE", "X-RAY"};
        for (int i = 0; i < 5; ++i) s.waypoint_list.push_back(point(s, names[i], i));
        core::Route* r = s.new_route();
        r->number = 12;
        r->name = "Over the pass";
        r->points = {s.waypoint_list[0], point(s, "SADDLE", 7), s.waypoint_list[2]};
        s.route_list.push_back(r);
        core::Route* empty = s.new_route();
        empty->number = 3;
        s.route_list.push_back(empty);
        core::Track* t = s.new_track();
        t->name = "the track";
        for (int i = 0; i < 40; ++i) {
            core::Waypoint* p = point(s, "", i);
            p->new_segment = i % 9 == 4;
            t->points.push_back(p);
        }
        s.track_list.push_back(t);

        auto first = wpptest::write_text(s, wpptest::all(form));
        core::Store back;
        auto res = wpptest::read_text(back, first.out);
        ASSERT_EQ(res.status, 0) << res.err;
        EXPECT_EQ(res.err, "");
        auto second = wpptest::write_text(back, wpptest::all(form));
        EXPECT_EQ(second.out, first.out) << "form " << static_cast<int>(form);
        ASSERT_EQ(back.route_list.size(), 2u);
        // A waypoint shared with a route comes back as two records of the
        // same values: the format has no reference.
        EXPECT_NE(back.route_list[0]->points[0], back.waypoint_list[0]);
        EXPECT_EQ(back.route_list[0]->points[0]->name, back.waypoint_list[0]->name);
    }
}

}  // namespace
