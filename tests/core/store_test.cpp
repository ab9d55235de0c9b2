#include "core/store.hpp"

#include <gtest/gtest.h>

#include "core/messages.hpp"

namespace {

TEST(Store, NewRecordsHaveTheirDefaults) {
    core::Store s;
    core::Waypoint* w = s.new_waypoint();
    EXPECT_EQ(w->symbol, 18);
    EXPECT_EQ(w->display, 2);
    EXPECT_EQ(w->ozi_number, -1);
    EXPECT_EQ(w->time, 0);
    EXPECT_TRUE(w->name.empty());
    EXPECT_EQ(s.new_route()->display, 1);
}

TEST(Store, RoutePointsShareTheWaypointRecord) {
    core::Store s;
    core::Waypoint* w = s.new_waypoint();
    w->name = "CAMP";
    s.waypoint_list.push_back(w);
    core::Route* r = s.new_route();
    r->points.push_back(w);
    s.route_list.push_back(r);
    r->points[0]->comment = "shared";
    EXPECT_EQ(s.waypoint_list[0]->comment, "shared");
    s.clear();
    EXPECT_TRUE(s.waypoint_list.empty());
    EXPECT_TRUE(s.route_list.empty());
    EXPECT_EQ(s.waypoint_records(), 0u);
}

TEST(Store, NeedsQuoting) {
    struct Case {
        const char* text;
        bool quoted;
    } cases[] = {{"", true}, {"1ABC", true}, {"A B", true}, {"-X", true}, {"ABC-1", false}, {"a", false}};
    for (const auto& c : cases) EXPECT_EQ(core::needs_quoting(c.text), c.quoted) << '"' << c.text << '"';
}

TEST(Store, LookupsCompareAsSpecified) {
    core::Store s;
    core::Waypoint* w = s.new_waypoint();
    w->name = "HOME";
    s.waypoint_list.push_back(w);
    core::Reporter rep(stderr);
    EXPECT_EQ(core::find_waypoint(rep, s.waypoint_list, "home"), w);
    EXPECT_THROW(core::find_waypoint(rep, s.waypoint_list, "AWAY"), core::FatalExit);
    core::Route* r = s.new_route();
    r->name = "Alps";
    r->number = 7;
    s.route_list.push_back(r);
    EXPECT_TRUE(core::route_name_exists(s.route_list, "ALPS"));
    EXPECT_EQ(core::find_route(s.route_list, 7), r);
    EXPECT_EQ(core::find_route(s.route_list, 8), nullptr);
    EXPECT_TRUE(core::track_name_exists(s.route_list, "Alps"));
    EXPECT_FALSE(core::track_name_exists(s.route_list, "ALPS"));

    core::WaypointIndex idx;
    idx.add(w);
    EXPECT_EQ(idx.find("hOmE"), w);
    EXPECT_EQ(idx.find("HOMES"), nullptr);
}

TEST(Store, NamesAreSharedAndTextIsCompact) {
    core::Store s;
    core::Name a = s.names.intern("WGS84"), b = s.names.intern(std::string("WGS84"));
    EXPECT_EQ(a, b);
    EXPECT_EQ(&a.str(), &b.str());
    EXPECT_TRUE(core::Name().empty());
    EXPECT_EQ(s.names.intern(""), core::Name());
    // Another store's pool holds its own entry, and the names still compare
    // by their text.
    core::Store other;
    core::Name c = other.names.intern("WGS84");
    EXPECT_NE(&a.str(), &c.str());
    EXPECT_EQ(a, c);
    EXPECT_FALSE(a == other.names.intern("WGS 84"));
    // Moving the store keeps its names valid.
    core::Store moved = std::move(s);
    EXPECT_EQ(a.str(), "WGS84");
    EXPECT_EQ(&moved.names.intern("WGS84").str(), &a.str());
    // A track point must stay far below 200 bytes including its list entry.
    EXPECT_LE(sizeof(core::Waypoint), 160u);
}

TEST(Store, CopiedWaypointOwnsItsDetails) {
    core::Store s;
    core::Waypoint* a = s.new_waypoint();
    a->name = "A";
    a->datum = s.names.intern("WGS84");
    a->extra().city = "Bern";
    core::Waypoint* b = s.new_waypoint(*a);
    b->extra().city = "Thun";
    EXPECT_EQ(a->details().city, "Bern");
    EXPECT_EQ(b->details().city, "Thun");
    EXPECT_EQ(b->name, "A");
    EXPECT_EQ(b->datum, a->datum);
    core::Waypoint c;
    c = *a;
    a->extra().city.clear();
    EXPECT_EQ(c.details().city, "Bern");
    EXPECT_FALSE(s.new_waypoint()->has_extra());
}

TEST(Store, CleanNameStopsAtTheFieldLimits) {
    core::Reporter rep(stderr);
    rep.quiet = true;
    // The name ends at a NUL; past 255 characters nothing is examined.
    EXPECT_EQ(core::clean_name(rep, std::string("AB\0.C", 5)), "AB");
    std::string long_name(255, 'A');
    EXPECT_EQ(core::clean_name(rep, long_name + "."), long_name + ".");
    EXPECT_EQ(core::clean_name(rep, std::string(254, 'A') + "."), std::string(254, 'A') + "-");
}

}  // namespace
