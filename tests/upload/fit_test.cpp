// SPDX-License-Identifier: MIT
// The fitting step before an upload: texts as each record format takes
// them, and what the store holds and the user is told afterwards.
#include "upload/fit.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "capture.hpp"
#include "symbols/symbols.hpp"

namespace {

using upload::Charset;
using upload::TextRule;

const TextRule upper6{6, Charset::upper, true};
const TextRule upper40{40, Charset::upper, true};
const TextRule latin50{50, Charset::latin1, false};

TEST(FitText, EachFieldTakesItsOwnCharacters) {
    struct Case {
        const char* text;
        TextRule rule;
        const char* want;
    } cases[] = {
        {"Zürich", upper6, "ZURICH"},             // transliterated, never "Z-RICH"
        {"Z\xFCrich", upper6, "ZURICH"},          // the same as ISO 8859-1 bytes
        {"Straße", upper40, "STRASSE"},
        {"Ærø Œuvre", upper40, "AERO OEUVRE"},
        {"Camp 1", upper6, "CAMP 1"},             // space and digits stay
        {"O'Neil.", upper40, "O-NEIL-"},          // punctuation has no letter to stand for
        {"日本", upper6, "--"},
        {"AB  x", upper6, "AB  X"},
        {"AB    ", upper6, "AB"},                 // padding comes back as nothing
        {"Camp 1", latin50, "Camp 1"},            // newer formats keep case and space
        {"Zürich", latin50, "Zürich"},
        {"Z\xFCrich", latin50, "Zürich"},         // ISO 8859-1 bytes become UTF-8
        {"Łódź “x”", latin50, "Lódz \"x\""},      // ó is ISO 8859-1, Ł and ź are not
        {"日本", latin50, "??"},
        {"a\tb\x01", latin50, "a b?"},
        {"ééé", {2, Charset::latin1, false}, "éé"},  // the cut counts characters
        {"trail  ", latin50, "trail  "},        // a terminated string keeps its spaces
    };
    for (const Case& c : cases) EXPECT_EQ(upload::fit_text(c.text, c.rule), c.want) << c.text;
}

TEST(FitText, UniqueNameStaysWithinTheLength) {
    std::set<std::string> taken = {"ZURIC1", "ZURIC2"};
    auto is_taken = [&](const std::string& n) { return taken.count(n) > 0; };
    EXPECT_EQ(upload::unique_name("ZURICH", 6, is_taken), "ZURIC3");
    for (int i = 3; i <= 9; ++i) taken.insert("ZURIC" + std::to_string(i));
    EXPECT_EQ(upload::unique_name("ZURICH", 6, is_taken), "ZURI10");
    EXPECT_EQ(upload::unique_name("AB", 6, is_taken), "AB1");
    EXPECT_EQ(upload::unique_name("Zürich", 5, is_taken), "Züri1");  // characters, not bytes
}

struct Unit {
    testsupport::Capture err;
    core::Reporter rep{err.f};
    core::Store store;
    protocol::Capabilities caps;

    core::Waypoint* waypoint(const std::string& name, const std::string& comment = "") {
        core::Waypoint* w = store.new_waypoint();
        w->name = name;
        w->comment = comment;
        return w;
    }
};

// An old unit: upper-case names of six characters, comments of forty.
TEST(FitToDevice, OldUnitGetsUniqueUpperCaseNamesAndRoutesFollow) {
    Unit u;
    u.caps.waypoint_type = 103;
    u.caps.route_waypoint_type = 103;
    u.caps.route_header_type = 201;
    core::Waypoint* kept = u.waypoint("ZURICH", "OLD TOWN");
    core::Waypoint* umlaut = u.waypoint("Zürich", "Très bien");
    core::Waypoint* lower = u.waypoint("zurich");
    core::Waypoint* camp = u.waypoint("Camp 1");
    camp->symbol = symbols::symbol_number("house");  // a D103 symbol: it stays
    u.store.waypoint_list = {kept, umlaut, lower, camp};
    // A route of copies: one names a waypoint of the list, one is the very
    // record of the list.
    core::Waypoint* copy = u.store.new_waypoint(*umlaut);
    core::Route* r = u.store.new_route();
    r->number = 1;
    r->name = "Tour";
    r->points = {copy, camp};
    u.store.route_list = {r};

    upload::fit_to_device(u.rep, u.caps, -1, u.store);

    EXPECT_EQ(kept->name.str(), "ZURICH");  // taken as it is: it keeps its name
    EXPECT_EQ(umlaut->name.str(), "ZURIC1");
    EXPECT_EQ(lower->name.str(), "ZURIC2");
    EXPECT_EQ(camp->name.str(), "CAMP 1");
    EXPECT_EQ(umlaut->comment.str(), "TRES BIEN");
    EXPECT_EQ(copy->name.str(), "ZURIC1");  // the route still names the same waypoint
    EXPECT_EQ(copy->comment.str(), "TRES BIEN");
    EXPECT_EQ(r->name.str(), "TOUR");
    EXPECT_EQ(u.err.text(),
              "velmor: WARNING: waypoint \"Zürich\" → \"ZURIC1\", comment \"Très bien\" → \"TRES BIEN\"\n"
              "velmor: WARNING: waypoint \"zurich\" → \"ZURIC2\"\n"
              "velmor: WARNING: waypoint \"Camp 1\" → \"CAMP 1\"\n"
              "velmor: WARNING: route 1 \"Tour\" → \"TOUR\"\n");
}

TEST(FitToDevice, SymbolsTheFormatCannotHoldAreNamed) {
    Unit u;
    u.caps.waypoint_type = 103;
    core::Waypoint* w = u.waypoint("BUOY");
    w->symbol = symbols::symbol_number("buoy_red");
    u.store.waypoint_list = {w};
    upload::fit_to_device(u.rep, u.caps, -1, u.store);
    EXPECT_EQ(w->symbol, symbols::symbol_number("wpt_dot"));
    EXPECT_EQ(u.err.text(), "velmor: WARNING: waypoint \"BUOY\": symbol buoy_red → wpt_dot\n");
}

// A unit that takes every record as it is: nothing changes, nothing said.
TEST(FitToDevice, NewerUnitTakesFreeTextAsItIs) {
    Unit u;
    u.caps.waypoint_type = 110;
    u.caps.route_waypoint_type = 110;
    u.caps.route_header_type = 202;
    u.caps.track_header_type = 312;
    core::Waypoint* w = u.waypoint("Camp 1", "near the lake, 2 km");
    u.store.waypoint_list = {w};
    core::Route* r = u.store.new_route();
    r->name = "Sunday tour";
    r->points = {w};
    u.store.route_list = {r};
    core::Track* t = u.store.new_track();
    t->name = "Ride to Zürich";
    u.store.track_list = {t};
    upload::fit_to_device(u.rep, u.caps, 291, u.store);
    EXPECT_EQ(w->name.str(), "Camp 1");
    EXPECT_EQ(w->comment.str(), "near the lake, 2 km");
    EXPECT_EQ(r->name.str(), "Sunday tour");
    EXPECT_EQ(t->name.str(), "Ride to Zürich");
    EXPECT_EQ(u.err.text(), "");

    // Beyond the string's 50 characters, and outside ISO 8859-1.
    w->name = std::string(60, 'n');
    t->name = "Track → north";
    upload::fit_to_device(u.rep, u.caps, 291, u.store);
    EXPECT_EQ(w->name.str(), std::string(50, 'n'));
    EXPECT_EQ(t->name.str(), "Track ? north");
    EXPECT_NE(u.err.text().find("track 0 \"Track → north\" → \"Track ? north\""), std::string::npos) << u.err.text();
}

TEST(FitToDevice, QuietRunFitsWithoutWarnings) {
    Unit u;
    u.rep.quiet = true;
    u.caps.waypoint_type = 100;
    core::Waypoint* w = u.waypoint("Genève");
    u.store.waypoint_list = {w};
    upload::fit_to_device(u.rep, u.caps, -1, u.store);
    EXPECT_EQ(w->name.str(), "GENEVE");
    EXPECT_EQ(u.err.text(), "");
}

// The GPS 12 XL holds 30 points per route and 1024 track points; a unit not
// in the product table is not limited. A long route goes as parts that
// share their end points.
TEST(FitToDevice, ProductPointLimits) {
    for (int product : {77, 999}) {
        Unit u;
        u.caps.route_waypoint_type = 103;
        u.caps.route_header_type = 201;
        core::Route* r = u.store.new_route();
        r->number = 3;
        r->name = "LONG";
        for (int i = 0; i < 40; ++i) r->points.push_back(u.waypoint("P" + std::to_string(i)));
        core::Route* other = u.store.new_route();
        other->number = 7;
        other->name = "SHORT";
        other->points.push_back(u.waypoint("Q"));
        u.store.route_list = {r, other};
        core::Track* t = u.store.new_track();
        t->name = "LOG";
        for (int i = 0; i < 1030; ++i) t->points.push_back(u.store.new_waypoint());
        u.store.track_list = {t};
        upload::fit_to_device(u.rep, u.caps, product, u.store);
        if (product == 77) {
            ASSERT_EQ(u.store.route_list.size(), 3u);
            core::Route* second = u.store.route_list[1];
            EXPECT_EQ(u.store.route_list[2], other);
            EXPECT_EQ(r->points.size(), 30u);
            EXPECT_EQ(second->points.size(), 11u);
            EXPECT_EQ(second->points.front(), r->points.back());
            EXPECT_EQ(second->points.back()->name.str(), "P39");
            EXPECT_EQ(r->name.str(), "LONG 1");
            EXPECT_EQ(second->name.str(), "LONG 2");
            EXPECT_EQ(second->number, 8);
            EXPECT_EQ(t->points.size(), 1024u);
            EXPECT_EQ(u.err.text(),
                      "velmor: WARNING: route 3 \"LONG\": 40 points, the receiver holds 30: sent as 2 routes (3, 8)\n"
                      "velmor: WARNING: track 0 \"LOG\": 1030 points, the receiver holds 1024 (the last 6 not sent)\n");
        } else {
            EXPECT_EQ(r->points.size(), 40u);
            EXPECT_EQ(u.store.route_list.size(), 2u);
            EXPECT_EQ(t->points.size(), 1030u);
            EXPECT_EQ(u.err.text(), "");
        }
    }
}

}  // namespace
