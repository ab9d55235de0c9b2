// What the store holds after fitting it to the receiver's record types.
#include "upload/upload.hpp"

#include <gtest/gtest.h>

#include <string>

#include "fixtures.hpp"

namespace {

core::Waypoint* named(core::Store& s, std::string name, std::string comment) {
    core::Waypoint* w = s.new_waypoint();
    w->name = name;
    w->comment = comment;
    return w;
}

TEST(FitToDevice, CutsOnlyWhatTheRecordTypesCannotCarry) {
    const std::string long_name(60, 'N'), long_comment(70, 'c');
    core::Store s;
    core::Waypoint* wpt = named(s, long_name, long_comment);
    core::Waypoint* rpt = named(s, long_name, long_comment);
    s.waypoint_list = {wpt};
    core::Route* route = s.new_route();
    route->name = std::string(40, 'R');
    route->points = {rpt};
    s.route_list = {route};
    core::Track* track = s.new_track();
    track->name = std::string(55, 'T');
    s.track_list = {track};

    protocol::Capabilities caps;
    caps.waypoint_type = 108;        // strings: 50 characters
    caps.route_waypoint_type = 100;  // fixed fields: the store keeps the text
    caps.route_header_type = 202;
    caps.track_header_type = 310;
    testsupport::CapturedReporter rep;
    upload::fit_to_device(rep.rep, caps, s);

    EXPECT_EQ(wpt->name.str(), long_name.substr(0, 50));
    EXPECT_EQ(wpt->comment.str(), long_comment.substr(0, 50));
    EXPECT_EQ(rpt->name.str(), long_name);
    EXPECT_EQ(rpt->comment.str(), long_comment);
    EXPECT_EQ(route->name.str(), std::string(40, 'R'));
    EXPECT_EQ(track->name.str(), std::string(50, 'T'));

    // A receiver that announced no types leaves everything as it is.
    core::Waypoint* other = named(s, long_name, long_comment);
    s.waypoint_list = {other};
    upload::fit_to_device(rep.rep, protocol::Capabilities{}, s);
    EXPECT_EQ(other->name.str(), long_name);
    EXPECT_EQ(rep.text(), "");
}

// The store's UTF-8 goes to the receiver in its ISO-8859-1, with one
// warning for what that set cannot hold.
TEST(FitToDevice, TextsGoInTheReceiversCharacterSet) {
    core::Store s;
    core::Waypoint* w = named(s, "Caf\xC3\xA9", "\xD0\x96 \xE2\x82\xAC");  // Café; Ж €
    s.waypoint_list = {w};
    core::Track* track = s.new_track();
    track->name = "Z\xC3\xBCrich";
    s.track_list = {track};
    testsupport::CapturedReporter rep;
    upload::fit_to_device(rep.rep, protocol::Capabilities{}, s);
    EXPECT_EQ(w->name.str(), "Caf\xE9");
    EXPECT_EQ(w->comment.str(), "ZH EUR");
    EXPECT_EQ(track->name.str(), "Z\xFCrich");
    EXPECT_EQ(rep.text(), "velmor: WARNING: 2 characters the receiver's ISO-8859-1 cannot hold transliterated or replaced\n");
}

}  // namespace
