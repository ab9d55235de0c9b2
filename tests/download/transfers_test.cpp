// SPDX-License-Identifier: MIT
// The download actions on hand-made packets: which records reach the lists,
// the known-waypoints check, the A300 track, pause points, the capability
// checks with their fatal messages; and the progress display on a terminal.
#include "download/transfers.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>

#include "terminal.hpp"

namespace {

using download::StoreActions;
using download::TransferActions;

// The length comes from size(), so zero bytes inside a record survive. A literal that contains a
// zero must reach this function as a string with an explicit length, as in std::string("R\0", 2),
// because plain conversion from a literal stops at the first zero.
protocol::Packet packet(const std::string& bytes) {
    protocol::Packet p;
    p.assign(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    return p;
}

// D108: class, colour, display, attributes, symbol, 18 bytes subclass,
// latitude, longitude, altitude, depth, proximity, state, country (48
// bytes), then identifier, comment and four empty strings.
protocol::Packet d108(const std::string& name, char lat_byte) {
    std::string r(48, '\0');
    // Numbers go low byte first and the latitude fills bytes 24 to 27. A lat_byte of 1 is
    // 0x01000000 semicircles, or 2^24 * 180 / 2^31 = 1.40625 degrees, so records can be told apart
    // and ordered by latitude.
    r[27] = lat_byte;  // top byte of the latitude
    return packet(r + name + '\0' + "CMT" + '\0' + std::string(4, '\0'));
}

// D301: latitude, longitude, time, altitude, depth, new track.
protocol::Packet d301(bool new_track) {
    // Five fields of four bytes take indexes 0 to 19, which leaves the flag at index 20.
    std::string r(21, '\0');
    r[20] = new_track ? 1 : 0;
    return packet(r);
}

// D303 pause point: both positions 0x7FFFFFFF, altitude 1.0e25, heart rate 0.
protocol::Packet d303_pause() {
    std::string r = "\xff\xff\xff\x7f\xff\xff\xff\x7f";
    // The four zeros are the time. With the altitude and the heart rate byte the record comes to
    // 17 bytes, the same length as an ordinary D303 point.
    r += std::string(4, '\0') + "\x51\x59\x04\x69" + '\0';
    return packet(r);
}

// Member order matters: rep needs the open file, and actions is built from rep, caps, store and
// state, so it stands last. Tests change caps after construction and expect the actions to follow,
// so the actions must look at this table and not at a copy. The defaults select A100 with D108,
// A201 with D202 and D108, and A301 with D310 and D301.
struct Actions : ::testing::Test {
    std::FILE* err = std::tmpfile();
    core::Reporter rep{err};
    protocol::Capabilities caps;
    core::Store store;
    download::DownloadState state;
    StoreActions actions{rep, caps, store, state};

    Actions() {
        caps.waypoint_transfer = 0;
        caps.waypoint_type = 108;
        caps.route_transfer = 1;
        caps.route_header_type = 202;
        caps.route_waypoint_type = 108;
        caps.track_transfer = 1;
        caps.track_header_type = 310;
        caps.track_point_type = 301;
    }
    ~Actions() override { std::fclose(err); }

    // Flushing first puts buffered output into the file before the position moves. The file is
    // read from its start and never emptied, so a second call returns the earlier text again.
    std::string messages() {
        std::fflush(err);
        std::rewind(err);
        std::string s;
        int c;
        while ((c = std::fgetc(err)) != EOF) s += static_cast<char>(c);
        return s;
    }

    // Runs one whole transfer with a single route, in the order a receiver sends it. A test that
    // calls this twice makes two transfers, and the second replaces the route list of the first.
    void route(const std::string& name, std::initializer_list<const char*> points) {
        actions.routes_begin();
        actions.route_header(packet(name + '\0'));
        for (const char* p : points) actions.route_waypoint(d108(p, 1));
        actions.route_end();
        actions.routes_end();
    }
    // Waypoints have no begin call here. The transfer is closed by waypoints_end(), and the tests
    // look at state.waypoint_cell only after that.
    void waypoints(std::initializer_list<std::pair<const char*, char>> wpts) {
        for (auto [name, lat] : wpts) actions.waypoint(d108(name, lat));
        actions.waypoints_end();
    }
};

TEST_F(Actions, RepeatedNameInAWaypointTransferIsListedOnceWithItsFirstValues) {
    waypoints({{"ABC", 1}, {"XYZ", 2}, {"abc", 3}});
    ASSERT_EQ(state.waypoint_cell.size(), 2u);
    EXPECT_EQ(state.waypoint_cell[0]->name, "ABC");
    EXPECT_GT(state.waypoint_cell[0]->lat, 0.0);
    // The latitudes sent are 1.40625 for "ABC", 2.8125 for "XYZ" and 4.21875 for "abc". Had the
    // repeat overwritten the first record, its latitude would be the larger one and this
    // comparison would fail.
    EXPECT_LT(state.waypoint_cell[0]->lat, state.waypoint_cell[1]->lat);  // not the values of "abc"
    EXPECT_EQ(state.waypoint_cell[1]->name, "XYZ");
}

TEST_F(Actions, RoutePointsShareTheRecordsOfWaypointsOfTheRun) {
    waypoints({{"HOME", 5}});
    core::Waypoint* home = state.waypoint_cell[0];
    // The lower-case "home" has to find "HOME", since names are matched without regard to case.
    route("R", {"home", "NEW", "NEW"});
    ASSERT_EQ(state.route_cell.size(), 1u);
    const core::PointList& pts = state.route_cell[0]->points;
    ASSERT_EQ(pts.size(), 3u);
    EXPECT_EQ(pts[0], home);    // the earlier waypoint, not a copy
    EXPECT_EQ(pts[1], pts[2]);  // a name repeated in a route is one record too
    // A later waypoint transfer lists the route point's record, once.
    waypoints({{"new", 9}, {"NEW", 9}});
    // HOME is gone from the list because each transfer lists only its own records, while the
    // record for "new" is still found from the route.
    ASSERT_EQ(state.waypoint_cell.size(), 1u);
    EXPECT_EQ(state.waypoint_cell[0], pts[1]);
}

TEST_F(Actions, RoutesAreNumberedFromZeroInEachTransferAndMayHaveNoPoints) {
    route("A", {"P1"});
    route("B", {});
    ASSERT_EQ(state.route_cell.size(), 1u);
    EXPECT_EQ(state.route_cell[0]->number, 0);  // counter cleared by the second transfer
    EXPECT_TRUE(state.route_cell[0]->points.empty());
}

TEST_F(Actions, BarePointsBecomeTheTrack) {
    caps.track_transfer = 0;
    actions.track_point(d301(true));
    actions.track_point(d301(false));
    actions.tracks_end(TransferActions::TrackForm::points);
    ASSERT_EQ(state.track_cell.size(), 1u);
    const core::Track& t = *state.track_cell[0];
    // A300 sends no header, so there is no number or name to take: -1 and the stock name stand in,
    // and the name is quoted for its space.
    EXPECT_EQ(t.number, -1);
    EXPECT_EQ(t.name, "the track");
    EXPECT_TRUE(t.name_quoted);
    ASSERT_EQ(t.points.size(), 2u);
    EXPECT_TRUE(t.points[0]->new_segment);
}

TEST_F(Actions, PausePointsAddNothingAndTwoStartASegment) {
    caps.track_point_type = 303;
    std::string point(17, '\0');
    point[16] = 70;  // heart rate
    // D303 has no new-track flag as D301 does, so the break between the two real points can come
    // only from the pause points.
    actions.tracks_begin();
    actions.track_header(packet(std::string("\x01\x00T\0", 4)));
    actions.track_point(packet(point));
    actions.track_point(d303_pause());
    actions.track_point(d303_pause());
    actions.track_point(packet(point));
    actions.track_end();
    actions.tracks_end(TransferActions::TrackForm::tracks);
    ASSERT_EQ(state.track_cell.size(), 1u);
    const core::PointList& pts = state.track_cell[0]->points;
    ASSERT_EQ(pts.size(), 2u);
    EXPECT_FALSE(pts[0]->new_segment);
    EXPECT_TRUE(pts[1]->new_segment);
}

// Each row: a change of the capability table, the action, the message.
struct FatalCase {
    // Used as the suffix of the generated test name, so it must be unique in the table and hold
    // only letters, digits or underscores.
    const char* name;
    std::function<void(protocol::Capabilities&)> caps;
    std::function<void(StoreActions&)> action;
    // Only the varying part; the test itself adds the program prefix and the "Fatal error" line.
    const char* message;
};

const auto wpt = [](StoreActions& a) { a.waypoint(d108("A", 0)); };
const auto rte_hdr = [](StoreActions& a) { a.route_header(packet(std::string("R\0", 2))); };
const auto rte_wpt = [](StoreActions& a) { a.route_waypoint(d108("A", 0)); };
const auto trk_hdr = [](StoreActions& a) { a.track_header(packet(std::string("\x01\x00T\0", 4))); };
const auto trk_pt = [](StoreActions& a) { a.track_point(d301(false)); };

// Settings a row does not touch keep the fixture's values, so a row that changes only a header
// type is tested under A201 or A301. An unset type has its own message for waypoints and headers,
// but for route waypoints -1 counts as unknown.
const FatalCase fatal_cases[] = {
    {"NoA100", [](auto& c) { c.waypoint_transfer = -1; }, wpt, "A10X protocol not supported by GPS"},
    {"WptTypeUnset", [](auto& c) { c.waypoint_type = -1; }, wpt, "record type not set for A100"},
    {"WptTypeUnknown", [](auto& c) { c.waypoint_type = 153; }, wpt, "unknown record type for A100"},
    {"NoA20X", [](auto& c) { c.route_transfer = -1; }, rte_hdr, "A20X protocol not supported by GPS"},
    {"A200HeaderUnset", [](auto& c) { c.route_transfer = 0, c.route_header_type = -1; }, rte_hdr,
     "header record type not set for A200"},
    {"A201HeaderUnknown", [](auto& c) { c.route_header_type = 203; }, rte_hdr, "unknown header record type for A201"},
    {"RouteWptUnknown", [](auto& c) { c.route_waypoint_type = -1; }, rte_wpt, "unknown waypoint record type for A20X"},
    {"RouteWptNoA20X", [](auto& c) { c.route_transfer = 2; }, rte_wpt, "A20X protocol not supported by GPS"},
    {"HeaderUnderA300", [](auto& c) { c.track_transfer = 0; }, trk_hdr, "incorrect A300 protocol"},
    {"A302HeaderUnset", [](auto& c) { c.track_transfer = 2, c.track_header_type = -1; }, trk_hdr,
     "header record type not set for A302"},
    {"A301HeaderUnknown", [](auto& c) { c.track_header_type = 313; }, trk_hdr, "unknown header record type for A301"},
    {"HeaderNoA30X", [](auto& c) { c.track_transfer = -1; }, trk_hdr, "A30X protocol not supported by GPS (2)"},
    {"PointNoA30X", [](auto& c) { c.track_transfer = 3; }, trk_pt, "A30X protocol not supported by GPS (1)"},
    {"PointTypeUnknown", [](auto& c) { c.track_point_type = 305; }, trk_pt, "unknown waypoint record type for A30X"},
    {"ShortRecord", [](auto&) {}, [](StoreActions& a) { a.waypoint(packet(std::string(47, '\0'))); },
     "invalid D108 record"},
};

// Each row gets a new fixture, so a capability changed for one case cannot leak into the next.
class ActionFatal : public Actions, public ::testing::WithParamInterface<FatalCase> {};

TEST_P(ActionFatal, EndsTheRunWithItsMessage) {
    const FatalCase& c = GetParam();
    c.caps(caps);
    EXPECT_THROW(c.action(actions), core::FatalExit);
    // The whole output is compared, so a second message or a warning before the fatal one also
    // fails the case.
    EXPECT_EQ(messages(), std::string("velmor: Fatal error\nvelmor: ") + c.message + "\n");
}

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// FatalCase. Without it a failing row would be printed as raw bytes.
void PrintTo(const FatalCase& c, std::ostream* os) { *os << c.name; }

INSTANTIATE_TEST_SUITE_P(Cases, ActionFatal, ::testing::ValuesIn(fatal_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// The actions show each record on the progress line: the count of the
// records packet is the total, the records' own lengths the pace.
TEST(Progress, RecordsOfTheTransferMoveTheLine) {
    testsupport::Terminal t;
    ASSERT_NE(t.tty, nullptr);
    {
        // The inner block destroys the progress and the reporter before the terminal is read, so
        // anything they write on the way out is part of the compared text.
        core::Reporter rep{t.tty};
        protocol::Capabilities caps;
        caps.waypoint_transfer = 0;
        caps.waypoint_type = 108;
        core::Store store;
        download::DownloadState state;
        core::Progress progress(t.tty, 0);
        StoreActions actions{rep, caps, store, state, &progress};
        actions.records(packet(std::string("\x02\x00", 2)));
        actions.waypoint(d108("HOME", 0x10));  // 61 bytes: 75 on the wire with its ACK
        actions.waypoint(d108("PEAK", 0x11));
        actions.waypoints_end();
        actions.end_transfer();
    }
    // Each update starts with a carriage return and overwrites the line before. The second text is
    // 40 characters long, so 40 blanks erase it completely and the last return leaves the cursor
    // at the left edge.
    EXPECT_EQ(t.shown(), "\rvelmor: 1 of 2 records (50%), 0:01 left\rvelmor: 2 of 2 records (100%), 0:00 left"
                         "\r" + std::string(40, ' ') + "\r");
}

}  // namespace
