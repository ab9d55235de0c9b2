// SPDX-License-Identifier: MIT
#include "app/file_formats.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/select.hpp"
#include "capture.hpp"
#include "core/options.hpp"

namespace {

// Each output option of the table is the command line's: its letter and its
// long name choose that row, and nothing chooses the default output.
TEST(FileFormats, OutputOptionsChooseTheirRow) {
    testsupport::Capture warn;
    core::Reporter rep(warn.f);
    core::Options none;
    EXPECT_EQ(app::output_format(none).id, core::Format::native);
    for (const app::FileFormat& f : app::file_formats()) {
        ASSERT_TRUE(f.read && f.write) << f.name;
        ASSERT_EQ(f.recognition == app::Recognition::by_content, f.looks_like != nullptr) << f.name;
        if (!f.chosen_by) continue;
        const std::string letter = std::string("-") + f.letter, word = "--" + std::string(f.long_name);
        for (const std::string& arg : {letter, word}) {
            core::Options o;
            const char* argv[] = {"velmor", arg.c_str()};
            ASSERT_EQ(core::parse_options(o, 2, argv, rep), core::OptionsResult::proceed) << arg;
            EXPECT_TRUE(o.*f.chosen_by) << arg;
            EXPECT_EQ(app::output_format(o).id, f.id) << arg;
        }
        EXPECT_NE(app::output_option_help().find("  " + letter + ", " + word + " "), std::string::npos) << f.name;
    }
    EXPECT_EQ(warn.text(), "");
}

core::Waypoint* point(core::Store& s, const char* name) {
    core::Waypoint* w = s.new_waypoint();
    w->name = s.text(name);
    return w;
}

// The selection step picks the first record of a name or number, and names
// a filter that finds nothing the way the output format does.
TEST(Selection, FiltersAndTheirMessages) {
    core::Store s;
    s.waypoint_list = {point(s, "ALPHA"), point(s, "beta"), point(s, "BETA")};
    for (int n : {3, 5, 3}) {
        core::Route* r = s.new_route();
        r->number = n;
        s.route_list.push_back(r);
    }
    core::Track* t = s.new_track();
    t->name = s.text("Ride");
    s.track_list = {t, s.new_track()};
    const app::FileFormat* rows[8] = {};
    for (const app::FileFormat& f : app::file_formats()) rows[static_cast<int>(f.id)] = &f;
    const app::FileFormat& native = *rows[static_cast<int>(core::Format::native)];
    const app::FileFormat& gpx = *rows[static_cast<int>(core::Format::gpx)];
    const app::FileFormat& ozi = *rows[static_cast<int>(core::Format::ozi)];

    core::Options hit;
    hit.waypoints = hit.routes = hit.tracks = true;
    hit.waypoint_name = "Beta";
    hit.route_number = 3;
    hit.track_name = "RIDE";
    testsupport::Capture err;
    core::Reporter rep(err.f);
    formats::Selection sel = app::select_records(rep, s, hit, ozi);
    EXPECT_EQ(sel.waypoint_list, (std::vector<const core::Waypoint*>{s.waypoint_list[1]}));
    EXPECT_EQ(sel.route_list, (std::vector<const core::Route*>{s.route_list[0]}));
    EXPECT_EQ(sel.track_list, (std::vector<const core::Track*>{t}));
    EXPECT_EQ(err.take(), "");

    core::Options miss = hit;
    miss.waypoint_name = "GAMMA";
    miss.route_number = 4;
    miss.track_name = "Walk";
    struct Case {
        const app::FileFormat& format;
        bool empty_store;
        const char* messages;
    } cases[] = {
        {ozi, false, "velmor: no such route\nvelmor: no such waypoint: GAMMA\nvelmor: no such track: Walk\n"},
        // GPX files hold their waypoints first.
        {gpx, false, "velmor: no such waypoint: GAMMA\nvelmor: no such route\nvelmor: no such track: Walk\n"},
        {gpx, true, "velmor: no such waypoint: GAMMA\nvelmor: no such route\nvelmor: no such track: Walk\n"},
        // The native file names no missing waypoint, and no route or track
        // where the store has none (its section says so).
        {native, false, "velmor: no such route\nvelmor: no such track: Walk\n"},
        {native, true, ""},
    };
    const core::Store empty;
    for (const Case& c : cases) {
        sel = app::select_records(rep, c.empty_store ? empty : s, miss, c.format);
        EXPECT_TRUE(sel.waypoints && sel.routes && sel.tracks) << c.format.name;
        EXPECT_TRUE(sel.waypoint_list.empty() && sel.route_list.empty() && sel.track_list.empty()) << c.format.name;
        EXPECT_EQ(err.take(), c.messages) << c.format.name << (c.empty_store ? ", empty store" : "");
    }

    // Without a selection: every kind the store has, and only those.
    s.route_list.clear();
    sel = app::select_records(rep, s, core::Options{}, native);
    EXPECT_TRUE(sel.waypoints && !sel.routes && sel.tracks);
    EXPECT_EQ(sel.waypoint_list.size(), 3u);
    EXPECT_EQ(sel.track_list.size(), 2u);
    EXPECT_EQ(err.take(), "");
}

}  // namespace
