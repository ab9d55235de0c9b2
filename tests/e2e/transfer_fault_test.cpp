// SPDX-License-Identifier: MIT
// Transfers over a bad line: the simulator corrupts, rejects or stops, and
// velmor must resend, ask again or end without touching the output.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "process.hpp"
#include "simulators.hpp"
#include "transfer_golden.hpp"

namespace {

using testsupport::run_velmor_in;
using testsupport::RxSim;
using testsupport::TempDir;

std::string hex_le(std::uint64_t v, int bytes) {
    std::string out;
    char b[3];
    for (int i = 0; i < bytes; ++i) {
        std::snprintf(b, sizeof b, "%02x", static_cast<unsigned>((v >> (8 * i)) & 0xFF));
        out += b;
    }
    return out;
}

std::string hex_text(const std::string& s) {
    std::string out;
    char b[3];
    for (unsigned char c : s) {
        std::snprintf(b, sizeof b, "%02x", c);
        out += b;
    }
    return out + "00";
}

// A D108 unit with `n` waypoints W001, W002, ... on a line of latitude,
// each record laid out field by field: class, colour, display, attributes,
// symbol, subclass, latitude, longitude, altitude, depth, proximity, state,
// country, then identifier, comment and four empty strings.
std::string many_waypoints_profile(int n) {
    std::ostringstream p;
    p << "link L001\non product_request\n  product 999 100 \"Velmor test unit D108\"\n"
         "  protocols P000 L001 A010 A100 D108 A600 D600\non command 5\n  time 2026-12-22 14:30:05\n"
         "on command 7\n  packet 27 "
      << hex_le(static_cast<std::uint64_t>(n), 2) << "\n";
    for (int i = 1; i <= n; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "W%03d", i);
        auto lat = static_cast<std::uint32_t>(static_cast<std::int32_t>(46.0 * 11930464.7111 + i * 1000));
        auto lon = static_cast<std::uint32_t>(static_cast<std::int32_t>(7.0 * 11930464.7111 - i * 1000));
        p << "  packet 35 00ff0060" << hex_le(18, 2) << std::string(24, 'f') << std::string(12, '0')
          << hex_le(lat, 4) << hex_le(lon, 4) << "0000c842" /* 100.0 */ << "51590469" /* 1.0e25 */ << "00000000"
          << "20202020" << hex_text(name) << hex_text("POINT " + std::to_string(i)) << "00000000\n";
    }
    p << "  packet 12 0700\n";
    return p.str();
}

std::set<std::string> files_in(const TempDir& dir) {
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) names.insert(e.path().filename().string());
    return names;
}

// A frame with a bad checksum in the middle of a long download is refused
// and sent again; the file is the same as over a clean line.
TEST(TransferFaults, CorruptedPacketIsResentAndTheFileIsComplete) {
    std::string files[2];
    for (int corrupt = 0; corrupt < 2; ++corrupt) {
        TempDir dir;
        dir.write("many.prof", many_waypoints_profile(500));
        std::vector<std::string> args;
        if (corrupt) args = {"--corrupt", "250"};  // W246: product data, array, time and records go first
        RxSim sim(dir, dir.file("many.prof"), args);
        auto r = run_velmor_in(dir, {"-w", "-f", "out.txt"});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        files[corrupt] = dir.read("out.txt");
        if (corrupt) {
            EXPECT_NE(sim.events().find("bad checksum"), std::string::npos) << sim.events();
        }
    }
    EXPECT_NE(files[0].find(";number of waypoints:   500\n"), std::string::npos);
    EXPECT_NE(files[0].find("  W500 \"POINT 500\""), std::string::npos);
    EXPECT_EQ(files[1], files[0]);
}

// The receiver rejects the second waypoint once: it goes again, and the
// upload ends normally.
TEST(TransferFaults, RejectedPacketIsSentAgain) {
    TempDir dir;
    // Host packets: product request, time command, records, HOME, PEAK.
    RxSim sim(dir, "transfer_d108.prof", {"--nak", "5"});
    dir.write("in.txt", testsupport::read_file(transfertest::golden_path("transfer_d108_waypoints.txt")));
    auto r = run_velmor_in(dir, {"-u", "-f", "in.txt"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // What a clean line carries, with the PEAK record twice.
    std::istringstream clean(testsupport::read_file(transfertest::golden_path("transfer_up_no_tracks.rec")));
    std::string line, expected;
    for (int i = 0; std::getline(clean, line); ++i) {
        expected += line + "\n";
        if (i == 2) expected += line + "\n";
    }
    EXPECT_EQ(transfertest::transfers_of_record(sim.received()), expected);
}

// A receiver that falls silent in the middle of a transfer ends the run
// with the parse error once the receive time-out has passed; the existing
// output file stays as it was and nothing else is left behind.
TEST(TransferFaults, SilentReceiverEndsTheRunAndKeepsTheOutput) {
    TempDir dir;
    // Transmissions: product data, array, time, records, two waypoints.
    RxSim sim(dir, "transfer_d108.prof", {"--stop-after", "6"});
    dir.write("out.txt", "precious\n");
    auto before = files_in(dir);
    auto r = run_velmor_in(dir, {"-w", "-f", "out.txt"});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err,
              "velmor: No response from serial line. Check cable, connections, drivers etc.\n"
              "velmor: Fatal error\n"
              "velmor: Error parsing serial port: parse error\n");
    EXPECT_EQ(dir.read("out.txt"), "precious\n");
    sim.received();  // waits until the simulator saw the line close
    auto after = files_in(dir);
    after.erase("received.txt");
    before.erase("received.txt");
    EXPECT_EQ(after, before);
}

// A line fault during a download of every kind: whatever the simulator
// does to the line, the file is the one a clean line gives, and nothing is
// said about it. Transmissions of the D108 unit: 1 product data, 2 array,
// 3 time; the route transfer 4-11 (records, header, point, link, point,
// link, point, complete), then the waypoints from 12 and the tracks.
struct LineFault {
    const char* name;
    std::vector<std::string> args;
    const char* event;  // in the simulator's log when the fault happened
};

const LineFault line_faults[] = {
    {"NoiseBeforeTheFirstFrame", {"--noise", "1"}, "noise before transmission 1"},
    {"NoiseBetweenFrames", {"--noise", "5-9,13"}, "noise before transmission 13"},
    {"NoiseInsideFrames", {"--noise-inside", "6,13"}, "host NAK"},
    {"LoneDleBetweenFrames", {"--lone-dle", "1,6,13"}, "lone DLE before transmission 13"},
    {"BadChecksumAndGarbledEnd", {"--corrupt", "6", "--garble", "13"}, "host NAK"},
    // velmor's ACK of the first route point is lost: the unit sends it again
    // after its ACK wait, and the route must not get the point twice.
    {"AckFromVelmorLost", {"--lose-ack", "6", "--ack-wait", "400"}, "lost"},
    // The unit's ACK of the route command is lost; its answer shows velmor
    // that the command arrived.
    {"AckFromTheReceiverLost", {"--drop-ack", "3"}, "command 4"},
};

void PrintTo(const LineFault& f, std::ostream* os) { *os << f.name; }

class DownloadFault : public ::testing::TestWithParam<LineFault> {};

TEST_P(DownloadFault, EndsWithTheFullData) {
    const LineFault& f = GetParam();
    TempDir dir;
    RxSim sim(dir, "transfer_d108.prof", f.args);
    auto r = run_velmor_in(dir, {"-r", "-w", "-t", "-f", "out.txt"});
    ASSERT_EQ(r.status, 0) << r.err << sim.events();
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(dir.read("out.txt"), testsupport::read_file(transfertest::golden_path("transfer_d108.txt")));
    EXPECT_NE(sim.events().find(f.event), std::string::npos) << sim.events();
}

INSTANTIATE_TEST_SUITE_P(Faults, DownloadFault, ::testing::ValuesIn(line_faults),
                         [](const auto& info) { return std::string(info.param.name); });

// The unit's ACK of the first waypoint record is lost: velmor sends the
// record again after its ACK wait, and the unit, which had it, takes it
// once. What the unit took is what a clean line gives.
TEST(TransferFaults, UploadRecordWhoseAckWasLostIsSentAgainAndTakenOnce) {
    TempDir dir;
    // Host packets: product request, time command, records, HOME, PEAK.
    RxSim sim(dir, "transfer_d108.prof", {"--drop-ack", "4"});
    dir.write("in.txt", testsupport::read_file(transfertest::golden_path("transfer_d108_waypoints.txt")));
    auto r = run_velmor_in(dir, {"-u", "-f", "in.txt"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(transfertest::transfers_of_record(sim.received()),
              testsupport::read_file(transfertest::golden_path("transfer_up_no_tracks.rec")));
    EXPECT_NE(sim.events().find("again: acknowledged"), std::string::npos) << sim.events();
}

// The unit goes away in the middle of the route transfer (a cable pulled):
// the run ends saying so, and the output file stays as it was.
TEST(TransferFaults, VanishedReceiverEndsTheRunAndKeepsTheOutput) {
    TempDir dir;
    RxSim sim(dir, "transfer_d108.prof", {"--vanish-after", "6"});
    dir.write("out.txt", "precious\n");
    auto r = run_velmor_in(dir, {"-r", "-w", "-t", "-f", "out.txt"});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err, "velmor: Fatal error\nvelmor: receiver disconnected\n");
    EXPECT_EQ(dir.read("out.txt"), "precious\n");
}

// Legacy units without a track protocol: the GPS 150 (product 20, built-in
// array 19, L002/A011 with D150 records) and an A010 unit (product 7, array
// 1). They announce no array; the identification says once what it assumed.
std::string assumed(const char* unit) {
    return unit[0] == 'g' ? "velmor: no protocol array from product 20, software 1.00: assumed L002 A011 A100 D150 A200 "
                            "D201 D150 A400 D450 A500 D550 A600 D600 A700 D700 (product table)\n"
                          : "velmor: no protocol array from product 7, software 2.50: assumed L001 A010 A100 D100 A200 "
                            "D200 D100 A500 D500 A600 D600 A700 D700 (product table)\n";
}

TEST(LegacyReceiver, DownloadOfEveryKindSkipsTheTracksWithAWarning) {
    for (const char* unit : {"gps150_legacy", "legacy_a010_no_tracks"}) {
        TempDir dir;
        RxSim sim(dir, std::string(unit) + ".prof");
        auto r = run_velmor_in(dir, {"-r", "-w", "-t", "-f", "out.txt"});
        EXPECT_EQ(r.status, 0) << unit;
        EXPECT_EQ(r.err, assumed(unit) + "velmor: WARNING: receiver has no track transfer (skipped)\n")
            << unit;
        transfertest::expect_golden(std::string(unit) + ".txt", dir.read("out.txt"));
        // The track command was never sent: A011 has none, and an A010 unit
        // without A300 would not know it.
        std::string got = sim.received();
        EXPECT_EQ(got.find(unit[0] == 'g' ? "11 0600" : "10 0600"), std::string::npos) << got;
    }
}

// A file of every kind: two waypoints of their own (CAMP, SUMMIT), then
// the route and the track of the D108 download.
std::string file_of_every_kind() {
    std::string wpts = testsupport::read_file(transfertest::golden_path("transfer_d108_waypoints.txt"));
    std::string all = testsupport::read_file(transfertest::golden_path("transfer_d108.txt"));
    for (auto [from, to] : {std::pair{" HOME ", " CAMP "}, {" PEAK ", " SUMMIT "}}) wpts.replace(wpts.find(from), 6, to);
    std::size_t begin = all.find("BEGIN ROUTE"), end = all.find("END TRACK\n") + 10;
    return wpts + "\n" + all.substr(begin, end - begin);
}

TEST(LegacyReceiver, UploadPutsInWhatTheUnitTakesThenSaysWhatDidNot) {
    TempDir dir;
    RxSim sim(dir, "gps150_legacy.prof");
    dir.write("in.txt", file_of_every_kind());
    auto r = run_velmor_in(dir, {"-u", "-f", "in.txt"});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err, assumed("gps150") + "velmor: receiver cannot take tracks: 1 track not uploaded\n");
    // Waypoints (43), then the route (37, 39), and no track packet at all.
    transfertest::expect_golden("transfer_up_gps150.rec", transfertest::transfers_of_record(sim.received(), "35"));
}

}  // namespace

// Receivers that do not play fair, in the middle of the track transfer:
// each ends the run at once with a message that says what came, and the
// output file stays as it was. Their messages are in the golden file.
TEST(HostileReceiver, EndsTheRunSayingWhatCame) {
    std::string messages;
    for (const char* mode : {"frame-starts", "ack-flood", "endless"}) {
        TempDir dir;
        RxSim sim(dir, "transfer_d108.prof", {"--hostile", mode});
        dir.write("out.txt", "precious\n");
        testsupport::RunOptions o;
        o.timeout_ms = 20000;
        auto r = run_velmor_in(dir, {"-t", "-f", "out.txt"}, o);
        EXPECT_FALSE(r.timed_out) << mode;
        EXPECT_EQ(r.status, 255) << mode;
        EXPECT_EQ(dir.read("out.txt"), "precious\n") << mode;
        messages += std::string("--hostile ") + mode + "\n" + r.err;
    }
    transfertest::expect_golden("hostile_receivers.err", messages);
}

// Track points whose floats are NaN (a quiet NaN, or the bytes FF FF FF FF)
// are taken without those values: one warning with their count, and a file
// with no "nan" that velmor reads back.
TEST(HostileReceiver, NanFloatsAreNoValues) {
    TempDir dir;
    RxSim sim(dir, "transfer_d108.prof", {"--hostile", "nan"});
    auto r = run_velmor_in(dir, {"-t", "-f", "out.txt"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err,
              "velmor: WARNING: 8 values from the receiver not a number or beyond its field's range: left without "
              "a value\n");
    std::string out = dir.read("out.txt");
    EXPECT_EQ(out.find("nan"), std::string::npos) << out;
    EXPECT_NE(out.find("\" - WGS84 08:00:00-2026/11/30 [1];"), std::string::npos) << out;
    auto back = run_velmor_in(dir, {"-c", "out.txt"});
    EXPECT_EQ(back.status, 0) << back.err;
}
