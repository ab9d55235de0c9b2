// Downloads and uploads of every record family through the real serial code
// against the receiver simulator: native files and the packets the
// simulated receiver got, compared with golden files.
#include <gtest/gtest.h>

#include <string>

#include "process.hpp"
#include "receiver_sim.hpp"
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
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, identity_of(type));
    // A302 receivers take no tracks; the waypoints and routes still go.
    EXPECT_EQ(r.err, type == 105 ? "velmor: This device cannot receive track data.\a\n" : "");
    expect_golden("transfer_up_d" + std::to_string(type) + ".rec",
                  transfers_of_record(sim.received()));
}

// Download, upload of that file, download again: the receiver (which keeps
// what it was sent) gives back the same file. Not for the families whose
// records cannot carry back all the file holds: the D15x encoders send no
// altitude, a D311 header sends the track number instead of its name, and
// the native reader keeps no route without points (D106 has one).
class RoundTrip : public ::testing::TestWithParam<int> {};
const int round_trip_families[] = {100, 101, 103, 104, 105, 107, 108, 109, 110};

TEST_P(RoundTrip, GivesTheSameFile) {
    int type = GetParam();
    TempDir dir;
    RxSim sim(dir, family_profile(type), {"--keep"});
    ASSERT_EQ(run_velmor_in(dir, {"-r", "-w", "-t", "-f", "first.txt"}).status, 0);
    auto up = run_velmor_in(dir, {"-u", "-f", "first.txt"});
    ASSERT_EQ(up.status, 0) << up.err;
    ASSERT_EQ(run_velmor_in(dir, {"-r", "-w", "-t", "-f", "second.txt"}).status, 0);
    EXPECT_EQ(dir.read("second.txt"), dir.read("first.txt"));
}

std::string type_name(const ::testing::TestParamInfo<int>& info) { return "D" + std::to_string(info.param); }

INSTANTIATE_TEST_SUITE_P(Receivers, Family, ::testing::ValuesIn(families), type_name);
INSTANTIATE_TEST_SUITE_P(Receivers, RoundTrip, ::testing::ValuesIn(round_trip_families), type_name);

}  // namespace
