// SPDX-License-Identifier: MIT
#include "core/store.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/messages.hpp"

namespace {

// The defaults are pinned because several are not zero: a reader that leaves symbol, display or
// ozi_number unset gets 18, 2 and -1. A route starts with display 1, not with the 2 of a waypoint.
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

// Both lists hold plain pointers to a record made by the store. One waypoint pushed into each is
// therefore a single record, and a comment set through the route shows in the waypoint list.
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
    // Clearing drops the records together with the lists that point at them, so the test reads
    // neither w nor r after this.
    s.clear();
    EXPECT_TRUE(s.waypoint_list.empty());
    EXPECT_TRUE(s.route_list.empty());
    EXPECT_EQ(s.waypoint_records(), 0u);
}

// Quotes are wanted for an empty text, a space inside, or a digit or hyphen at the front. The same
// characters further in, as in ABC-1, need none.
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
    // A missing waypoint name ends the run through FatalExit, whereas find_route below reports an
    // unknown number with a null pointer that its caller has to check.
    EXPECT_THROW(core::find_waypoint(rep, s.waypoint_list, "AWAY"), core::FatalExit);
    core::Route* r = s.new_route();
    r->name = "Alps";
    r->number = 7;
    s.route_list.push_back(r);
    EXPECT_TRUE(core::route_name_exists(s.route_list, "ALPS"));
    EXPECT_EQ(core::find_route(s.route_list, 7), r);
    EXPECT_EQ(core::find_route(s.route_list, 8), nullptr);
    // Track names are compared with case and route names without: "ALPS" matches the route "Alps"
    // above but not the track lookup here.
    EXPECT_TRUE(core::track_name_exists(s.route_list, "Alps"));
    EXPECT_FALSE(core::track_name_exists(s.route_list, "ALPS"));

    core::WaypointIndex idx;
    idx.add(w);
    EXPECT_EQ(idx.find("hOmE"), w);
    // The whole name has to match; sharing the first four letters with HOME is not enough.
    EXPECT_EQ(idx.find("HOMES"), nullptr);
}

TEST(Store, IndexFindsOrAddsWithOneLookup) {
    // Past several growths of the slots; a name met again, in any case,
    // gives the first record and makes none.
    core::Store s;
    core::WaypointIndex idx;
    std::vector<core::Waypoint*> first;
    int made = 0;
    for (int pass = 0; pass < 2; ++pass) {
        for (int i = 0; i < 500; ++i) {
            // The second pass asks for wp0 to wp499 after the first stored WP0 to WP499, so each
            // lookup has to match across case.
            std::string name = (pass ? "wp" : "WP") + std::to_string(i);
            bool added = false;
            core::Waypoint* w = idx.find_or_add(
                name,
                [&] {
                    // Counts the calls of the maker, which may run only for a name the index does
                    // not hold yet. It names the record before handing it back.
                    ++made;
                    core::Waypoint* n = s.new_waypoint();
                    n->name = s.text(name);
                    return n;
                },
                added);
            ASSERT_EQ(added, pass == 0) << name;
            if (pass == 0)
                first.push_back(w);
            else
                ASSERT_EQ(w, first[static_cast<std::size_t>(i)]) << name;
        }
    }
    // Of 1000 calls only the 500 of the first pass made a record.
    EXPECT_EQ(made, 500);
    EXPECT_EQ(idx.find("wP499"), first.back());
    // The copy carries the name WP7, which is taken, so add refuses it and the index goes on
    // giving the first record.
    EXPECT_FALSE(idx.add(s.new_waypoint(*first[7])));
    EXPECT_EQ(idx.find("WP7"), first[7]);
}

TEST(Store, NamesAreSharedAndTextIsCompact) {
    core::Store s;
    core::Name a = s.names.intern("WGS84"), b = s.names.intern(std::string("WGS84"));
    EXPECT_EQ(a, b);
    // Comparing addresses shows that one entry is shared; equality alone would not, since names
    // from different pools are also equal when their text is.
    EXPECT_EQ(&a.str(), &b.str());
    EXPECT_TRUE(core::Name().empty());
    // An empty text interns to the same value as a default Name, so both spellings of "no name"
    // compare equal.
    EXPECT_EQ(s.names.intern(""), core::Name());
    // Another store's pool holds its own entry, and the names still compare
    // by their text.
    core::Store other;
    core::Name c = other.names.intern("WGS84");
    EXPECT_NE(&a.str(), &c.str());
    EXPECT_EQ(a, c);
    EXPECT_FALSE(a == other.names.intern("WGS 84"));
    // Grid frames are shared while names and quoting agree.
    core::GridFrame utm{.datum = a, .grid = s.names.intern("UTM"), .zone = s.names.intern("32T")};
    // The pool hands back a pointer to its own frame. A different zone, or the same zone with its
    // quoted flag set, gets another frame, while asking again with equal contents gives this
    // pointer.
    const core::GridFrame* f = s.names.frame(utm);
    core::GridFrame other_zone = utm;
    other_zone.zone = s.names.intern("33T");
    core::GridFrame quoted = utm;
    quoted.zone_quoted = true;
    EXPECT_NE(s.names.frame(other_zone), f);
    EXPECT_NE(s.names.frame(quoted), f);
    EXPECT_EQ(s.names.frame(utm), f);
    EXPECT_EQ(f->zone, "32T");
    // Moving the store keeps its names and frames valid; the moved-from
    // pool makes its own again.
    core::Store moved = std::move(s);
    EXPECT_EQ(a.str(), "WGS84");
    // The same address after the move shows that the entry itself went along and was not made
    // anew, which is what keeps a and f usable.
    EXPECT_EQ(&moved.names.intern("WGS84").str(), &a.str());
    EXPECT_EQ(moved.names.frame(utm), f);
    s.names = core::NamePool();
    // f is still alive in the moved store, so a differing address really means a second frame.
    EXPECT_NE(s.names.frame(utm), f);
    // A track point must stay far below 200 bytes including its list entry.
    EXPECT_LE(sizeof(core::Waypoint), 160u);
}

// A record with every field away from its default and both side records
// present, so that a copy that drops anything shows.
core::Waypoint* filled(core::Store& s) {
    core::Waypoint* w = s.new_waypoint();
    w->lat = 46.5;
    w->lon = -7.25;
    w->set_alt(1234.5);
    w->set_time(1700000000);
    // The longest text a field takes, so that a copy that cuts it short is noticed.
    w->name = s.text(std::string(core::max_text, 'N'));
    w->comment = s.text("A COMMENT");
    w->datum = s.names.intern("CH1903");
    w->symbol = 8203;
    w->ozi_number = 42;
    w->color = -3;
    w->display = 3;
    w->coord_kind = core::COORD_LATLON | core::COORD_PROJ;
    w->wpt_class = 5;
    w->set_heart_rate(150);
    w->set_cadence(90);
    w->sensor = w->new_segment = true;
    w->name_quoted = w->comment_quoted = w->datum_quoted = true;
    // The position is made through the store, while the extra record below is made by the waypoint
    // itself; copying has to handle both.
    core::GridPosition& g = s.make_grid_position(*w);
    g.easting = 600000.125;
    g.northing = 200000.5;
    g.alt = 12;
    g.frame = s.names.frame({.datum = s.names.intern("CH1903"),
                             .grid = s.names.intern("SWISS"),
                             .zone = s.names.intern("z 1"),
                             .datum_quoted = true,
                             .grid_quoted = true,
                             .zone_quoted = true});
    core::WaypointExtra& x = w->extra();
    x.proximity = 10;
    x.depth = 2;
    x.temperature = -4;
    x.distance = 99.5;
    x.ete = 60;
    x.category = 3;
    x.subclass = 7;
    x.link_ident = "LINK";
    x.country = "CH";
    x.city = "Bern";
    x.address = "Gasse 1";
    x.cross_road = "Platz";
    x.state = "BE";
    x.facility = "Hut";
    return w;
}

// Returns void because the ASSERT checks leave the function early: if only one record has a side
// record, its fields are not compared.
void expect_same(const core::Waypoint& a, const core::Waypoint& b) {
    EXPECT_EQ(a.lat, b.lat);
    EXPECT_EQ(a.lon, b.lon);
    EXPECT_EQ(a.alt, b.alt);
    EXPECT_EQ(a.time, b.time);
    EXPECT_EQ(a.name, b.name);
    EXPECT_EQ(a.comment, b.comment);
    EXPECT_EQ(a.datum, b.datum);
    EXPECT_EQ(a.symbol, b.symbol);
    EXPECT_EQ(a.ozi_number, b.ozi_number);
    EXPECT_EQ(a.color, b.color);
    EXPECT_EQ(a.display, b.display);
    EXPECT_EQ(a.coord_kind, b.coord_kind);
    EXPECT_EQ(a.wpt_class, b.wpt_class);
    EXPECT_EQ(a.heart_rate, b.heart_rate);
    EXPECT_EQ(a.cadence, b.cadence);
    EXPECT_EQ(a.sensor, b.sensor);
    EXPECT_EQ(a.new_segment, b.new_segment);
    EXPECT_EQ(a.name_quoted, b.name_quoted);
    EXPECT_EQ(a.comment_quoted, b.comment_quoted);
    EXPECT_EQ(a.datum_quoted, b.datum_quoted);
    ASSERT_EQ(a.has_grid_position(), b.has_grid_position());
    const core::GridPosition &ga = a.grid_position(), &gb = b.grid_position();
    EXPECT_EQ(ga.easting, gb.easting);
    EXPECT_EQ(ga.northing, gb.northing);
    EXPECT_EQ(ga.alt, gb.alt);
    // Frames are compared by content, not by pointer, because records of different stores refer to
    // frames of different pools. Both records need a frame here, as filled() gives them.
    EXPECT_EQ(ga.frame->datum, gb.frame->datum);
    EXPECT_EQ(ga.frame->grid, gb.frame->grid);
    EXPECT_EQ(ga.frame->zone, gb.frame->zone);
    EXPECT_EQ(ga.frame->datum_quoted, gb.frame->datum_quoted);
    EXPECT_EQ(ga.frame->grid_quoted, gb.frame->grid_quoted);
    EXPECT_EQ(ga.frame->zone_quoted, gb.frame->zone_quoted);
    ASSERT_EQ(a.has_extra(), b.has_extra());
    const core::WaypointExtra &xa = a.details(), &xb = b.details();
    EXPECT_EQ(xa.proximity, xb.proximity);
    EXPECT_EQ(xa.depth, xb.depth);
    EXPECT_EQ(xa.temperature, xb.temperature);
    EXPECT_EQ(xa.distance, xb.distance);
    EXPECT_EQ(xa.ete, xb.ete);
    EXPECT_EQ(xa.category, xb.category);
    EXPECT_EQ(xa.subclass, xb.subclass);
    EXPECT_EQ(xa.link_ident, xb.link_ident);
    EXPECT_EQ(xa.country, xb.country);
    EXPECT_EQ(xa.city, xb.city);
    EXPECT_EQ(xa.address, xb.address);
    EXPECT_EQ(xa.cross_road, xb.cross_road);
    EXPECT_EQ(xa.state, xb.state);
    EXPECT_EQ(xa.facility, xb.facility);
}

TEST(Store, CopiesKeepEveryFieldAndOwnTheirSideRecords) {
    core::Store s;
    core::Waypoint* a = filled(s);
    core::Waypoint* b = s.new_waypoint(*a);
    expect_same(*a, *b);
    // Changes the side records of the copy only; the source must still read Bern and 600000.125.
    b->extra().city = "Thun";
    b->make_grid_position().easting = 1;
    EXPECT_EQ(a->details().city, "Bern");
    EXPECT_EQ(a->grid_position().easting, 600000.125);
    EXPECT_FALSE(s.new_waypoint()->has_extra());
    EXPECT_FALSE(s.new_waypoint()->has_grid_position());

    // A plain copy and a copy into another store outlive the source store's
    // records and texts.
    core::Waypoint local = *a;
    core::Store other;
    core::Waypoint* moved_over = other.new_waypoint(*a);
    // A copy made by a store keeps its text in that store's arena, while a plain copy owns its
    // text. Neither depends on the source store.
    EXPECT_TRUE(moved_over->name.in_arena());
    EXPECT_FALSE(local.name.in_arena());
    core::Store copy_of_a;
    // Made before the clear, as the source cannot be read afterwards; it is what the two other
    // copies are measured against.
    core::Waypoint* reference = copy_of_a.new_waypoint(*a);
    s.clear();
    expect_same(local, *reference);
    expect_same(*moved_over, *reference);
    // The comparisons above would also pass if all copies had been cut alike, so the length is
    // checked by itself.
    EXPECT_EQ(local.name.size(), core::max_text);
}

TEST(Store, GridPositionsFromTheStoreBlocksAreNeverShared) {
    // Enough gridded records to fill several blocks; every one keeps its own
    // position.
    core::Store s;
    std::vector<core::Waypoint*> all;
    for (int i = 0; i < 2500; ++i) {
        core::Waypoint* w = s.new_waypoint();
        s.make_grid_position(*w).easting = i;
        EXPECT_EQ(&s.make_grid_position(*w), &w->grid_position());  // made once
        all.push_back(w);
    }
    // Checked only once all positions exist, so an entry handed out twice would show the later
    // number.
    for (int i = 0; i < 2500; ++i) ASSERT_EQ(all[static_cast<std::size_t>(i)]->grid_position().easting, i);

    // Assigning a record over another copies the position into the target's
    // own (for a store record, into its block entry); a plain record's
    // position is its own heap block and outlives the store.
    core::Waypoint plain;
    plain.make_grid_position().easting = -1;
    *all[0] = plain;
    *all[1] = *all[2];
    // Changes the source after it was assigned to record 1, which must keep the 2 it copied and
    // not show 7.
    all[2]->make_grid_position().easting = 7;
    plain = *all[3];
    EXPECT_EQ(all[0]->grid_position().easting, -1);
    EXPECT_EQ(all[1]->grid_position().easting, 2);
    EXPECT_EQ(&all[1]->grid_position(), &s.make_grid_position(*all[1]));
    *all[4] = core::Waypoint();
    EXPECT_FALSE(all[4]->has_extra());
    // The assigned record had no position, so the old easting of 4 must not shine through.
    EXPECT_EQ(all[4]->grid_position().easting, 0);

    // Handed to the keeper, the records and their positions stay readable
    // after the store has been emptied and refilled.
    core::KeptRecords kept;
    core::Waypoint* last = all.back();
    s.keep_until_exit(kept);
    EXPECT_EQ(s.waypoint_records(), 0u);
    // Negative eastings, and more records than before, make any reuse of the kept memory visible
    // in the checks that follow.
    for (int i = 0; i < 3000; ++i) s.make_grid_position(*s.new_waypoint()).easting = -i;
    EXPECT_EQ(last->grid_position().easting, 2499);
    s.clear();
    EXPECT_EQ(last->grid_position().easting, 2499);
    EXPECT_EQ(plain.grid_position().easting, 3);
}

TEST(Store, ArenaTextsSurviveBlocksMovesAndClear) {
    // Enough texts of every length up to the cap to fill several blocks.
    core::Store s;
    std::vector<core::Text> texts;
    std::vector<std::string> want;
    for (int i = 0; i < 3000; ++i) {
        // Lengths run from 0 to the cap and start over, and the letter changes with each text, so
        // neighbours that overlap would differ from what is wanted.
        std::string t(static_cast<std::size_t>(i % (core::max_text + 1)), static_cast<char>('A' + i % 26));
        texts.push_back(s.text(t));
        want.push_back(t);
    }
    core::Store moved = std::move(s);
    for (std::size_t i = 0; i < texts.size(); ++i) {
        ASSERT_EQ(texts[i].view(), want[i]) << i;
        // An empty text takes no arena space and reports that it is not in one.
        EXPECT_EQ(texts[i].in_arena(), !want[i].empty());
    }
    // Assigning over an arena text leaves the arena alone; the copy owns.
    core::Text owned = texts[5];
    texts[5] = "OWN";
    EXPECT_EQ(owned.view(), want[5]);
    EXPECT_FALSE(owned.in_arena());
    // The texts go before the arena they point into is cleared; only the owning copy is read after
    // that.
    texts.clear();
    moved.clear();
    EXPECT_EQ(owned.view(), want[5]);
}

TEST(Store, CleanNameStopsAtTheFieldLimits) {
    core::Reporter rep(stderr);
    rep.quiet = true;
    // The name ends at a NUL; past 255 characters nothing is examined.
    EXPECT_EQ(core::clean_name(rep, std::string("AB\0.C", 5)), "AB");
    std::string long_name(255, 'A');
    // The dot is character 256 and stays. In the next line it is character 255, the last one
    // examined, and becomes a hyphen.
    EXPECT_EQ(core::clean_name(rep, long_name + "."), long_name + ".");
    EXPECT_EQ(core::clean_name(rep, std::string(254, 'A') + "."), std::string(254, 'A') + "-");
}

}  // namespace
