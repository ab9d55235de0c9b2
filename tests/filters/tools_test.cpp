// SPDX-License-Identifier: MIT
#include "filters/tools.hpp"

#include <gtest/gtest.h>

#include <random>

#include "fixture.hpp"

namespace {

using namespace filters;
using filtertest::add_track;
using filtertest::add_waypoint;

// In these lists a 0 stands for a point that was given no time.
std::vector<std::int64_t> times(const core::Track& t) {
    std::vector<std::int64_t> v;
    for (const core::Waypoint* p : t.points) v.push_back(p->time);
    return v;
}

std::vector<bool> segments(const core::Track& t) {
    std::vector<bool> v;
    for (const core::Waypoint* p : t.points) v.push_back(p->new_segment);
    return v;
}

TEST(Shift, EveryRecordOnceAndUntimedStayUntimed) {
    core::Store s;
    core::Waypoint* shared = add_waypoint(s, "A", 1, 2, 1000);
    add_waypoint(s, "B", 1, 2);  // no time
    core::Route* r = s.new_route();
    // The shared record is reached three times, once as a waypoint and twice through the route.
    // Shifted once it reads 1000 + 3600 = 4600; shifted at each visit it would read 11800.
    r->points = {shared, shared};
    s.route_list.push_back(r);
    add_track(s, "T", {{0, 0, 5000}, {0, 0.001, 0}, {0, 0.002, 5010}});
    ShiftResult res = shift_times(s, 3600);
    EXPECT_EQ(res.shifted, 3u);
    EXPECT_EQ(shared->time, 4600);
    EXPECT_EQ(s.waypoint_list[1]->time, 0);
    EXPECT_EQ(times(*s.track_list[0]), (std::vector<std::int64_t>{8600, 0, 8610}));

    // A shift that would take a time out of range changes nothing.
    res = shift_times(s, -4601);
    // 4600 - 4601 is -1, below the range. The track times would still fit, at 3999 and 4009, but
    // one bad record stops the whole shift.
    EXPECT_EQ(res.out_of_range, 1u);
    EXPECT_EQ(res.shifted, 0u);
    EXPECT_EQ(shared->time, 4600);
}

TEST(Between, TrimsTracksAndTimedWaypoints) {
    core::Store s;
    add_track(s, "T", {{0, 0, 100}, {0, 1, 200}, {0, 2, 0}, {0, 3, 300, 0, true}, {0, 4, 400}, {0, 5, 500}});
    add_track(s, "OUT", {{1, 1, 50}, {1, 2, 0}});
    add_waypoint(s, "EARLY", 0, 0, 10);
    add_waypoint(s, "IN", 0, 0, 250);
    add_waypoint(s, "UNTIMED", 0, 0);
    BetweenResult r = keep_between(s, 150, 400);
    ASSERT_EQ(s.track_list.size(), 1u);
    EXPECT_EQ(times(*s.track_list[0]), (std::vector<std::int64_t>{200, 300, 400}));
    // 200 begins the track now; 300 still begins its segment.
    EXPECT_EQ(segments(*s.track_list[0]), (std::vector<bool>{true, true, false}));
    // Three points go from T (100, the untimed one and 500) and both from OUT, which is then empty
    // and dropped as a track. The 400 stays, as the limits are inclusive.
    EXPECT_EQ(r.points_dropped, 5u);
    EXPECT_EQ(r.untimed_dropped, 2u);
    EXPECT_EQ(r.tracks_dropped, 1u);
    // Just EARLY. A waypoint without time stays, unlike a track point without time, which is
    // dropped and counted above.
    EXPECT_EQ(r.waypoints_dropped, 1u);
    ASSERT_EQ(s.waypoint_list.size(), 2u);
    EXPECT_EQ(s.waypoint_list[0]->name, "IN");

    // An open end; a segment start dropped makes the next point begin it.
    core::Store t;
    add_track(t, "T", {{0, 0, 100}, {0, 1, 200}, {0, 2, 300, 0, true}, {0, 3, 400}});
    keep_between(t, std::nullopt, 200);
    EXPECT_EQ(times(*t.track_list[0]), (std::vector<std::int64_t>{100, 200}));
    core::Store u;
    add_track(u, "T", {{0, 0, 100}, {0, 1, 200}, {0, 2, 300, 0, true}, {0, 3, 400}});
    keep_between(u, 101, std::nullopt);
    EXPECT_EQ(segments(*u.track_list[0]), (std::vector<bool>{true, true, false}));
    // The track is now 200, 300, 400. With the flag of 200 cleared by hand, dropping that point
    // must still leave 300 as a segment start.
    u.track_list[0]->points[0]->new_segment = false;
    keep_between(u, 300, std::nullopt);  // the first of a later segment
    EXPECT_EQ(segments(*u.track_list[0]), (std::vector<bool>{true, false}));
}

TEST(Dedupe, OnlyExactRepeatsGo) {
    core::Store s;
    add_waypoint(s, "A", 46, 7, 100);
    add_waypoint(s, "A", 46, 7, 100);   // repeat
    add_waypoint(s, "A", 46, 7, 101);   // other time
    add_waypoint(s, "a", 46, 7, 100);   // other name (case counts)
    core::Waypoint* c = add_waypoint(s, "A", 46, 7, 100);
    c->comment = s.text("note");        // other data
    core::Waypoint* d = add_waypoint(s, "A", 46, 7, 100);
    d->extra().depth = 3;               // receiver detail
    add_waypoint(s, "A", 46, 7, 100);   // repeat
    // The second record and the last go, each equal to the first in every respect. The five others
    // differ in time, name, comment or depth.
    EXPECT_EQ(drop_duplicate_waypoints(s), 2u);
    EXPECT_EQ(s.waypoint_list.size(), 5u);
    // A second run finds nothing, so the first left no repeat behind.
    EXPECT_EQ(drop_duplicate_waypoints(s), 0u);
}

TEST(Near, DropsWithinTheDistanceOfKeptOnes) {
    core::Store s;
    add_waypoint(s, "HOME", 46, 7);
    add_waypoint(s, "HOME2", 46.00005, 7);  // 5.6 m north of HOME
    add_waypoint(s, "FAR", 46.001, 7);       // 111 m
    // The longitudes differ by 359.9999 as numbers but by 0.0001 degree on the ground, so
    // comparing plain degrees would miss this pair.
    add_waypoint(s, "EAST", 0, 179.99995);   // the date line between these two
    add_waypoint(s, "WEST", 0, -179.99995);  // 11.1 m apart
    add_waypoint(s, "POLE", 90, 0);
    // 120 degrees of longitude apart, yet near: at the pole longitude says nothing about distance.
    add_waypoint(s, "POLE2", 89.99995, 120);  // 5.6 m from the pole
    std::vector<NearDrop> dropped = drop_near_waypoints(s, 12);
    // Drops are listed in the order of the waypoints, and of a near pair the earlier one is kept.
    ASSERT_EQ(dropped.size(), 3u);
    EXPECT_EQ(dropped[0].name, "HOME2");
    EXPECT_EQ(dropped[0].kept, "HOME");
    EXPECT_NEAR(dropped[0].metres, 5.56, 0.01);
    EXPECT_EQ(dropped[1].name, "WEST");
    EXPECT_EQ(dropped[2].name, "POLE2");
    EXPECT_EQ(s.waypoint_list.size(), 4u);

    // Against kept ones only: a chain 8 m apart keeps every other point.
    core::Store chain;
    // Steps of 8 m. P1 is near P0 and goes; P2 is 8 m from P1 but 16 m from P0, the nearest kept
    // one, and stays. So P0, P2 and P4 remain.
    for (int i = 0; i < 5; ++i) add_waypoint(chain, "P" + std::to_string(i), 46 + i * 8 / 111195.0, 7);
    drop_near_waypoints(chain, 10);
    ASSERT_EQ(chain.waypoint_list.size(), 3u);
    EXPECT_EQ(chain.waypoint_list[1]->name, "P2");
}

TEST(Merge, TimeOrderRepeatsAndSegments) {
    core::Store s;
    core::LocalClock clock;
    add_track(s, "A", {{0, 0, 100}, {0, 0.1, 0}, {0, 0.2, 300}});
    // The point at 300 on 0, 0.2 repeats one of track A and goes; the other at 300 has a different
    // position and stays.
    add_track(s, "B", {{1, 0, 200}, {0, 0.2, 300}, {1, 2, 300}, {1, 3, 5000}});
    add_track(s, "EMPTY", {});
    MergeResult r = merge_tracks(s, std::nullopt, clock);
    // The empty track counts as merged too.
    EXPECT_EQ(r.tracks_merged, 3u);
    EXPECT_EQ(r.duplicates_dropped, 1u);
    ASSERT_EQ(s.track_list.size(), 1u);
    EXPECT_EQ(s.track_list[0]->name, "A");
    // The untimed point stays behind 100, its timed predecessor.
    EXPECT_EQ(times(*s.track_list[0]), (std::vector<std::int64_t>{100, 0, 200, 300, 300, 5000}));
    // With no gap given the result is a single segment: the start flag of B's first point, now
    // third, is gone, and the leap from 300 to 5000 starts nothing.
    EXPECT_EQ(segments(*s.track_list[0]), (std::vector<bool>{true, false, false, false, false, false}));

    core::Store g;
    add_track(g, "A", {{0, 0, 100}, {0, 0, 200}});
    add_track(g, "B", {{0, 0, 1000}, {0, 0, 1100}});
    merge_tracks(g, Gap{Gap::time, 600, 0}, clock);
    // From 200 to 1000 is 800 s, over the gap of 600, so a segment starts there. All four points
    // share one position but differ in time, so none is a repeat.
    EXPECT_EQ(segments(*g.track_list[0]), (std::vector<bool>{true, false, true, false}));

    core::Store none;
    EXPECT_EQ(merge_tracks(none, std::nullopt, clock).tracks_merged, 0u);
}

TEST(Merge, ManyPointsOfOneTimeAreComparedByPosition) {
    core::Store s;
    core::LocalClock clock;
    core::Track* t = add_track(s, "A", {});
    // Each position occurs twice, 10000 places apart in the list. Comparing only neighbours would
    // find no repeat, and comparing every pair would take about 200 million steps.
    for (int i = 0; i < 20000; ++i) {
        core::Waypoint* w = s.new_waypoint();
        w->lat = (i % 10000) * 1e-5;
        w->set_time(42);
        t->points.push_back(w);
    }
    EXPECT_EQ(merge_tracks(s, std::nullopt, clock).duplicates_dropped, 10000u);
}

TEST(Split, ByTimeDistanceAndDay) {
    core::LocalClock clock;
    core::Store s;
    add_track(s, "LOG", {{0, 0, 100}, {0, 0.001, 160}, {0, 0.002, 0}, {0, 0.003, 2000}, {0, 0.004, 2060}});
    add_track(s, "ONE", {{5, 5, 100}});
    add_track(s, "", {{5, 5, 100}, {5, 5, 9000}});
    SplitResult r = split_tracks(s, Gap{Gap::time, 600, 0}, clock);
    // The point without time hides no gap: 2000 is measured from 160.
    EXPECT_EQ(r.tracks_cut, 2u);
    // Two pieces each from LOG and the unnamed track. With ONE, which is not cut and keeps its
    // name, the list has five.
    EXPECT_EQ(r.tracks_made, 4u);
    ASSERT_EQ(s.track_list.size(), 5u);
    EXPECT_EQ(s.track_list[0]->name, "LOG-1");
    // The untimed point stays with the piece before the cut.
    EXPECT_EQ(times(*s.track_list[0]), (std::vector<std::int64_t>{100, 160, 0}));
    EXPECT_EQ(s.track_list[2]->name, "ONE");
    EXPECT_EQ(s.track_list[3]->name, "1");  // a track without name

    core::Store d;
    // The first step is about 2.2 km, over the limit of 1000 m, the second about 111 m. The steps
    // of 60 s play no part in a distance gap.
    add_track(d, "D", {{0, 0, 100}, {0, 0.02, 160}, {0, 0.021, 220}});
    split_tracks(d, Gap{Gap::distance, 0, 1000}, clock);
    ASSERT_EQ(d.track_list.size(), 2u);
    EXPECT_EQ(d.track_list[0]->name, "D-1");
    EXPECT_EQ(d.track_list[1]->name, "D-2");
    EXPECT_EQ(times(*d.track_list[1]), (std::vector<std::int64_t>{160, 220}));
    // This point was in the middle of a segment before the cut; as the first of a piece it must
    // begin one.
    EXPECT_TRUE(d.track_list[1]->points[0]->new_segment);
    EXPECT_EQ(d.track_list[1]->number, 2);

    // Local midnight: two points an hour apart either side of it.
    core::Store m;
    // Built from local civil time, so the test does not depend on the time zone it runs in.
    std::int64_t midnight = clock.to_utc(core::civil_seconds(2024, 7, 1, 0, 0, 0));
    // The middle two points are one second apart, so only the change of day can cut between them.
    // Midnight itself belongs to the new day.
    add_track(m, "M", {{0, 0, midnight - 1800}, {0, 0, midnight - 1}, {0, 0, midnight}, {0, 0, midnight + 1800}});
    split_tracks(m, Gap{Gap::day, 0, 0}, clock);
    ASSERT_EQ(m.track_list.size(), 2u);
    EXPECT_EQ(m.track_list[1]->points.front()->time, midnight);
}

// Tracks apart by more than the gap, each without such a gap inside, come
// back from a merge and a split by that gap as they were.
TEST(MergeSplit, SplitUndoesMergeByTheSameGap) {
    std::mt19937 rng(26);
    core::LocalClock clock;
    const Gap gap{Gap::time, 300, 0};
    for (int round = 0; round < 20; ++round) {
        core::Store s;
        std::vector<std::vector<std::int64_t>> original;
        std::int64_t t = 1000000;
        int tracks = 1 + static_cast<int>(rng() % 5);
        for (int k = 0; k < tracks; ++k) {
            core::Track* tr = add_track(s, "T" + std::to_string(k), {});
            original.emplace_back();
            int n = 1 + static_cast<int>(rng() % 30);
            for (int i = 0; i < n; ++i) {
                // Steps of 1 to 300 s never exceed the gap, so no track is cut inside. Times
                // always rise, so no two points are repeats that the merge would drop.
                t += 1 + static_cast<std::int64_t>(rng() % 300);
                core::Waypoint* w = s.new_waypoint();
                w->set_time(t);
                w->lat = static_cast<double>(rng() % 1000) * 1e-4;
                w->new_segment = i == 0;
                tr->points.push_back(w);
                original.back().push_back(t);
            }
            // At least 301 s, plus the next track's first step, puts the tracks more than the gap
            // apart.
            t += 301 + static_cast<std::int64_t>(rng() % 5000);
        }
        // Shuffled into other tracks, as several recordings of one trip.
        std::vector<core::Waypoint*> all;
        for (core::Track* tr : s.track_list) all.insert(all.end(), tr->points.begin(), tr->points.end());
        std::shuffle(all.begin(), all.end(), rng);
        for (core::Track* tr : s.track_list) tr->points.clear();
        // Dealt out in turn, so each track holds points of several originals, out of time order
        // and with stray segment flags. The merge has to sort them and set the flags anew.
        for (std::size_t i = 0; i < all.size(); ++i) s.track_list[i % s.track_list.size()]->points.push_back(all[i]);

        merge_tracks(s, gap, clock);
        split_tracks(s, gap, clock);
        ASSERT_EQ(s.track_list.size(), original.size());
        for (std::size_t k = 0; k < original.size(); ++k) EXPECT_EQ(times(*s.track_list[k]), original[k]);
    }
}

}  // namespace

namespace {

// Midnight of 1970-01-01 and sea level are values, not their absence.
TEST(Records, ZeroTimeAndZeroElevationAreValues) {
    core::Store s;
    // The helper takes 0 as absent, so all three points start without time or elevation and the
    // real zeros are set by hand.
    core::Track* t = filtertest::add_track(s, "T", {{0, 0}, {0, 0.001}, {0, 0.002}});
    t->points[0]->set_time(0);
    t->points[0]->set_alt(0);
    t->points[1]->set_time(60);
    t->points[1]->set_alt(10);
    // the third has neither
    filters::ShiftResult shifted = filters::shift_times(s, 30);
    EXPECT_EQ(shifted.shifted, 2u);
    EXPECT_EQ(t->points[0]->time, 30);
    EXPECT_FALSE(t->points[2]->has_time);
    filters::BetweenResult b = filters::keep_between(s, 0, 30);
    EXPECT_EQ(b.points_dropped, 2u);  // 90 is out, the one without time goes
    ASSERT_EQ(t->points.size(), 1u);
    // The one point left has time 30, and 30 - 31 is -1. Time 0 itself would still be in range.
    EXPECT_EQ(filters::shift_times(s, -31).out_of_range, 1u);
}

}  // namespace
