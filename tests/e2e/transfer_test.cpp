// SPDX-License-Identifier: MIT
// Downloads and uploads of every record family through the real serial code
// against the receiver simulator: native files and the packets the
// simulated receiver got, compared with golden files.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>

#include "process.hpp"
#include "simulators.hpp"
#include "transfer_golden.hpp"

namespace {

using namespace transfertest;
using testsupport::run_velmor_in;
using testsupport::RxSim;
using testsupport::TempDir;

// One profile per waypoint type; each also carries one route header type
// (with or without D210 links) and one track header and point type, so the
// table covers every route and track record as well.
const int families[] = {100, 101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 150, 151, 152, 154, 155};

std::string family_profile(int type) { return "transfer_d" + std::to_string(type) + ".prof"; }

const std::string identity_of(int type) {
    return "Device ID:     Velmor test unit D" + std::to_string(type) + "\nDevice Time:   14:30:05-2026/12/22\n\n";
}

// Every transfer in a record announces in its records packet exactly the
// number of packets that follow before its transfer-complete packet, which
// receivers check. Empty when so, else what was wrong.
std::string miscounted_transfers(const std::string& record, const std::string& records_id = "27") {
    std::istringstream in(record);
    std::string line, wrong;
    long announced = -1, seen = 0;
    while (std::getline(in, line)) {
        std::string id = line.substr(0, line.find(' '));
        if (id == records_id) {
            std::string hex = line.substr(id.size() + 1);
            announced = std::stol(hex.substr(2, 2) + hex.substr(0, 2), nullptr, 16);
            seen = 0;
        } else if (id == "12") {
            if (announced != seen)
                wrong += "announced " + std::to_string(announced) + ", sent " + std::to_string(seen) + "\n";
            announced = -1;
        } else if (announced >= 0) {
            ++seen;
        }
    }
    return wrong;
}

class Family : public ::testing::TestWithParam<int> {};

TEST_P(Family, DownloadWritesTheGoldenNativeFile) {
    int type = GetParam();
    TempDir dir;
    RxSim sim(dir, family_profile(type));
    auto r = run_velmor_in(dir, {"-r", "-w", "-t", "-f", "out.txt"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, identity_of(type));
    EXPECT_EQ(r.err, "");  // no progress display when standard error is no terminal
    expect_golden("transfer_d" + std::to_string(type) + ".txt", dir.read("out.txt"));
}

// The same native file (the D108 download: every field a file can hold)
// goes to every family; the simulator records what it received.
TEST_P(Family, UploadSendsTheGoldenPackets) {
    int type = GetParam();
    TempDir dir;
    RxSim sim(dir, family_profile(type));
    dir.write("in.txt", testsupport::read_file(golden_path("transfer_d108.txt")));
    auto r = run_velmor_in(dir, {"-u", "-f", "in.txt"});
    // A302 receivers take no tracks: the waypoints and routes still go, and
    // the run fails for the track that could not.
    ASSERT_EQ(r.status, type == 105 ? 255 : 0) << r.err;
    EXPECT_EQ(r.out, identity_of(type));
    // The route's bridge and summit have no D101 byte or D103 code: the
    // fitting says what the unit gets instead, once per record (the summit
    // is in the waypoint list too, which it meets first).
    std::string fitted = type == 101 || type == 103 || type == 107
                             ? "velmor: WARNING: waypoint \"PEAK\": symbol summit \u2192 wpt_dot\n"
                               "velmor: WARNING: route point \"BRIDGE\": symbol bridge \u2192 wpt_dot\n"
                             : "";
    EXPECT_EQ(r.err, fitted + (type == 105 ? "velmor: receiver cannot take tracks: 1 track not uploaded\n" : ""));
    std::string sent = transfers_of_record(sim.received());
    EXPECT_EQ(miscounted_transfers(sent), "");
    expect_golden("transfer_up_d" + std::to_string(type) + ".rec", sent);
}

// Download, upload of that file, download again: the receiver (which keeps
// what it was sent) gives back the same file. Not for the families whose
// records cannot carry back all the file holds: a D311 header (D102, D151)
// sends the track number instead of its name, and the native reader keeps
// no route without points (D106 has one).
class RoundTrip : public ::testing::TestWithParam<int> {};
const int round_trip_families[] = {100, 101, 103, 104, 105, 107, 108, 109, 110, 150, 152, 154, 155};

TEST_P(RoundTrip, GivesTheSameFile) {
    int type = GetParam();
    TempDir dir;
    RxSim sim(dir, family_profile(type), {"--keep"});
    ASSERT_EQ(run_velmor_in(dir, {"-r", "-w", "-t", "-f", "first.txt"}).status, 0);
    auto up = run_velmor_in(dir, {"-u", "-f", "first.txt"});
    ASSERT_EQ(up.status, type == 105 ? 255 : 0) << up.err;  // an A302 unit takes no tracks
    ASSERT_EQ(run_velmor_in(dir, {"-r", "-w", "-t", "-f", "second.txt"}).status, 0);
    EXPECT_EQ(dir.read("second.txt"), dir.read("first.txt"));
}

std::string type_name(const ::testing::TestParamInfo<int>& info) { return "D" + std::to_string(info.param); }

INSTANTIATE_TEST_SUITE_P(Receivers, Family, ::testing::ValuesIn(families), type_name);
INSTANTIATE_TEST_SUITE_P(Receivers, RoundTrip, ::testing::ValuesIn(round_trip_families), type_name);

}  // namespace

namespace {

// The D108 receiver's waypoints alone: the waypoint section lists HOME and
// PEAK, and the repeat of HOME in lower case not at all.
TEST(Transfer, WaypointDownloadListsARepeatedNameOnce) {
    TempDir dir;
    RxSim sim(dir, "transfer_d108.prof");
    auto r = run_velmor_in(dir, {"-w", "-f", "out.txt"});
    ASSERT_EQ(r.status, 0) << r.err;
    expect_golden("transfer_d108_waypoints.txt", dir.read("out.txt"));
}

// The other writers take a download as well, from the same receiver data.
TEST(Transfer, DownloadToOziExplorerAndWpplusFiles) {
    TempDir dir;
    RxSim sim(dir, "transfer_d108.prof");
    auto r = run_velmor_in(dir, {"-o", "-r", "-w", "-t", "-f", "out"});
    ASSERT_EQ(r.status, 0) << r.err;
    for (const char* ext : {".wpt", ".rte", ".plt"})
        expect_golden(std::string("transfer_d108") + ext, dir.read(std::string("out") + ext));
    r = run_velmor_in(dir, {"-y", "-w", "-t", "-f", "out.csv"});
    ASSERT_EQ(r.status, 0) << r.err;
    expect_golden("transfer_d108_wpplus.csv", dir.read("out.csv"));
}

// A receiver that answers the route command with its waypoints: the
// route download gets no routes, and the waypoint download finds the
// waypoints of that answer still waiting in its cell.
TEST(Transfer, UnclaimedListGivesTheMemoryLeakWarning) {
    TempDir dir;
    std::string profile = testsupport::read_file(testsupport::source_dir() + "/tools/rxsim/profiles/transfer_d108.prof");
    std::size_t wpt = profile.find("on command 7"), rte = profile.find("on command 4");
    ASSERT_LT(wpt, rte);
    std::string waypoints = profile.substr(wpt, rte - wpt);
    profile.replace(rte, profile.find("on command 6") - rte, "on command 4" + waypoints.substr(12));
    dir.write("unit.prof", profile);
    RxSim sim(dir, dir.file("unit.prof"));
    auto r = run_velmor_in(dir, {"-r", "-w", "-f", "out.txt"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "velmor: possible memory leak while reading waypoints\n");
    std::string out = dir.read("out.txt");
    EXPECT_NE(out.find(";no routes\n"), std::string::npos) << out;
    EXPECT_NE(out.find(";number of waypoints:   2\n"), std::string::npos) << out;
}

// Under L002 and A011 the same transfers travel with other packet and
// command numbers (and without tracks, which L002 has no packets for).
TEST(Transfer, L002ReceiverDownloadsAndUploads) {
    TempDir dir;
    RxSim sim(dir, "transfer_l002.prof");
    auto r = run_velmor_in(dir, {"-r", "-w", "-f", "out.txt"});
    ASSERT_EQ(r.status, 0) << r.err;
    expect_golden("transfer_l002.txt", dir.read("out.txt"));
    dir.write("in.txt", testsupport::read_file(golden_path("transfer_d108_waypoints.txt")));
    r = run_velmor_in(dir, {"-u", "-w", "-f", "in.txt"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::string sent = transfers_of_record(sim.received(), "35");
    EXPECT_EQ(miscounted_transfers(sent, "35"), "");
    expect_golden("transfer_up_l002.rec", sent);
}

// More than a records packet can count: each kind is refused as a whole
// before anything of it is sent, and the run ends with 255.
TEST(Transfer, UploadOfMoreThan32767RecordsIsRefused) {
    std::string file = "BEGIN TRACK RIDE\n\n";
    std::string track_point = " 46\xF8 30'  0.00\"    7\xF8 15'  0.00\" 500.0 WGS84 08:00:00-2026/11/30 [0];\n";
    for (int i = 0; i < 32768; ++i) file += track_point;
    file += "\nEND TRACK\n\n";
    char line[128];
    for (int i = 1; i <= 32768; ++i) {
        std::snprintf(line, sizeof line, " 47\xF8 %2d' %2d.00\"    8\xF8 15'  0.00\" 1.0 WGS84 W%05d \"\";\n", i / 60 % 60,
                      i % 60, i);
        file += line;
    }
    TempDir dir;
    RxSim sim(dir, "transfer_d108.prof");
    dir.write("in.txt", file);
    auto r = run_velmor_in(dir, {"-u", "-f", "in.txt"});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err, "velmor: too many waypoints\nvelmor: too many tracks/trackpoints\n");
    EXPECT_EQ(transfers_of_record(sim.received()), "");
}

void copy_databases(const TempDir& dir) {
    for (const char* db : {"ell.cfg", "datum.cfg", "grid.cfg"})
        dir.write(db, testsupport::read_file(testsupport::source_dir() + "/data/" + db));
}

// Asked for a grid, the download is converted before it is written; the
// file uploads again as WGS 84 latitude/longitude.
TEST(Transfer, GridDownloadIsConvertedAndUploadsBack) {
    TempDir dir;
    copy_databases(dir);
    RxSim sim(dir, "transfer_d108.prof");
    auto r = run_velmor_in(dir, {"-r", "-t", "-g", "UTM", "-f", "utm.txt"});
    ASSERT_EQ(r.status, 0) << r.err;
    expect_golden("transfer_d108_utm.txt", dir.read("utm.txt"));
    auto up = run_velmor_in(dir, {"-u", "-f", "utm.txt"});
    ASSERT_EQ(up.status, 0) << up.err;
    std::string sent = transfers_of_record(sim.received());
    EXPECT_EQ(miscounted_transfers(sent), "");
    expect_golden("transfer_up_d108_utm.rec", sent);
}

struct UploadCase {
    const char* name;
    const char* profile;
    const char* input;  // golden file uploaded
    std::vector<std::string> args;
    int status;
    const char* err;
    const char* golden;  // what the receiver got; nullptr: nothing
};

const char empty_route[] = "velmor: empty route (ignored)\n";

const UploadCase upload_cases[] = {
    // The filters pick the first record of the name (ignoring case) or number.
    {"WaypointByName", "transfer_d108.prof", "transfer_d108_waypoints.txt", {"-Whome"}, 0, "",
     "transfer_up_home.rec"},
    // (The native reader drops the D106 file's route without points.)
    {"RouteByNumber", "transfer_d106.prof", "transfer_d106.txt", {"-R0"}, 0, empty_route, "transfer_up_route0.rec"},
    {"TrackByName", "transfer_d106.prof", "transfer_d106.txt", {"-T", "back home"}, 0, empty_route,
     "transfer_up_back_home.rec"},
    {"NoSuchWaypoint", "transfer_d108.prof", "transfer_d108_waypoints.txt", {"-WNONE"}, 0,
     "velmor: no such waypoint: NONE\n", nullptr},
    {"NoSuchRoute", "transfer_d106.prof", "transfer_d106.txt", {"-R5"}, 0,
     "velmor: empty route (ignored)\nvelmor: no such route\n", nullptr},
    {"NoSuchTrack", "transfer_d106.prof", "transfer_d106.txt", {"-TNONE"}, 0,
     "velmor: empty route (ignored)\nvelmor: no such track\n", nullptr},
    // Selected kinds the file lacks are named; nothing goes out for them.
    {"KindsTheFileLacks", "transfer_d108.prof", "transfer_d108_waypoints.txt", {"-r", "-t"}, 0,
     "velmor: no routes in file\nvelmor: no trackpoints in file\n", nullptr},
    // A D303 track whose first point starts no segment: two pause points in
    // front of the third point only, and a count that says so.
    {"PausePointsCounted", "transfer_d103.prof", "transfer_d103.txt", {"-t"}, 0, "", "transfer_up_d303_segments.rec"},
    // A receiver without a track protocol takes a file without tracks...
    {"NoTrackProtocolNoTracks", "transfer_no_tracks.prof", "transfer_d108_waypoints.txt", {}, 0, "",
     "transfer_up_no_tracks.rec"},
    // ...and of a file with tracks the waypoints and routes, then it says
    // what did not go in, and the run fails.
    {"NoTrackProtocol", "transfer_no_tracks.prof", "transfer_d108.txt", {}, 255,
     "velmor: receiver cannot take tracks: 1 track not uploaded\n", "transfer_up_no_track_protocol.rec"},
};

void PrintTo(const UploadCase& c, std::ostream* os) { *os << c.name; }

class Upload : public ::testing::TestWithParam<UploadCase> {};

TEST_P(Upload, SendsWhatTheOptionsSelect) {
    const UploadCase& c = GetParam();
    TempDir dir;
    RxSim sim(dir, c.profile);
    dir.write("in.txt", testsupport::read_file(golden_path(c.input)));
    std::vector<std::string> args = {"-u", "-f", "in.txt"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    auto r = run_velmor_in(dir, args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err, c.err);
    std::string sent = transfers_of_record(sim.received());
    EXPECT_EQ(miscounted_transfers(sent), "");
    if (c.golden)
        expect_golden(c.golden, sent);
    else
        EXPECT_EQ(sent, "");
}

INSTANTIATE_TEST_SUITE_P(Cases, Upload, ::testing::ValuesIn(upload_cases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// A receiver like the D108 family announcing other protocols: the upload
// refuses what the receiver cannot take, with a warning or a fatal end (the
// protocol array's own warnings about unknown types come first).
struct ProtocolCase {
    const char* name;
    const char* protocols;
    const char* input;
    int status;
    const char* err;
};

const ProtocolCase protocol_cases[] = {
    {"NoWaypointProtocol", "A201 D202 D108 D210 A301 D310 D301", "transfer_d108_waypoints.txt", 255,
     "velmor: receiver cannot take waypoints: 2 waypoints not uploaded\n"},
    {"UnknownWaypointType", "A100 D120 A201 D202 D108 D210", "transfer_d108_waypoints.txt", 255,
     "velmor: invalid data type for A100 protocol\nvelmor: Fatal error\nvelmor: unknown record type for A100\n"},
    {"UnknownRouteHeader", "A100 D108 A200 D203 D108", "transfer_d108.txt", 255,
     "velmor: invalid header type for A200 protocol\nvelmor: Fatal error\nvelmor: invalid D2XX route header type\n"},
    {"UnknownRouteLink", "A100 D108 A201 D202 D108 D211", "transfer_d108.txt", 255,
     "velmor: Fatal error\nvelmor: invalid D2XX route link type\n"},
    {"UnknownTrackHeader", "A100 D108 A201 D202 D108 D210 A301 D313 D301", "transfer_d108.txt", 255,
     "velmor: Fatal error\nvelmor: invalid D3XX track header type\n"},
    {"UnknownTrackPoint", "A100 D108 A201 D202 D108 D210 A301 D310 D305", "transfer_d108.txt", 255,
     "velmor: Fatal error\nvelmor: unknown record type for A30X\n"},
};

void PrintTo(const ProtocolCase& c, std::ostream* os) { *os << c.name; }

class UploadProtocol : public ::testing::TestWithParam<ProtocolCase> {};

TEST_P(UploadProtocol, RefusesWhatTheReceiverCannotTake) {
    const ProtocolCase& c = GetParam();
    TempDir dir;
    std::string profile = testsupport::read_file(testsupport::source_dir() + "/tools/rxsim/profiles/transfer_d108.prof");
    std::string line = "  protocols P000 L001 A010 A100 D108 A201 D202 D108 D210 A301 D310 D301 A600 D600 A700 D700\n";
    auto at = profile.find(line);
    ASSERT_NE(at, std::string::npos);
    profile.replace(at, line.size(), std::string("  protocols P000 L001 A010 ") + c.protocols + " A600 D600\n");
    dir.write("unit.prof", profile);
    RxSim sim(dir, dir.file("unit.prof"));
    dir.write("in.txt", testsupport::read_file(golden_path(c.input)));
    auto r = run_velmor_in(dir, {"-u", "-f", "in.txt"});
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(miscounted_transfers(transfers_of_record(sim.received())), "");
}

INSTANTIATE_TEST_SUITE_P(Cases, UploadProtocol, ::testing::ValuesIn(protocol_cases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
