// SPDX-License-Identifier: MIT
// --live against the simulated units, serial and USB: the outputs of a
// scripted path as golden files, the stop command on each way of stopping,
// a unit that falls silent for a while and one that goes away.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "nmea_reader.hpp"
#include "process.hpp"
#include "simulators.hpp"
#include "transfer_golden.hpp"

namespace {

using testsupport::Child;
using testsupport::RunOptions;
using testsupport::RunResult;
using testsupport::RxSim;
using testsupport::TempDir;
using testsupport::UsbSim;
using transfertest::expect_golden;

// Five records: two 3D fixes, a 2D one, one without a fix, then a
// differential 3D fix.
const char path[] =
    "2026-12-22T14:30:05Z 47.5 8.25 500 3\n"
    "2026-12-22T14:30:06Z 47.50001 8.25002 501 3\n"
    "2026-12-22T14:30:07Z 47.50002 8.25004 502 2\n"
    "2026-12-22T14:30:08Z 47.50003 8.25006 503 1\n"
    "2026-12-22T14:30:09Z 47.50004 8.25008 504 5\n";

// The product data, the protocol array and (from a unit with a clock) the
// time go first: the unit goes away right after the path's last record (and
// its satellite record).
std::vector<std::string> path_args(const TempDir& dir, bool satellites, const char* vanish, bool clock = true) {
    dir.write("path.txt", path);
    std::vector<std::string> a = {"--pvt-path", dir.file("path.txt"), "--pvt-interval", "30"};
    if (satellites) a.push_back("--pvt-satellites");
    a.push_back(vanish);
    a.push_back(std::to_string(2 + (clock ? 1 : 0) + 5 * (satellites ? 2 : 1)));
    return a;
}

std::string without_device(std::string json) {
    return std::regex_replace(json, std::regex("\"device\":\"[^\"]*\""), "\"device\":\"DEV\"");
}

int count_of(const std::string& text, const std::string& what) {
    int n = 0;
    for (std::size_t at = 0; (at = text.find(what, at)) != std::string::npos; at += what.size()) ++n;
    return n;
}

// Every line a reader takes: CR LF, checksum, field count.
void expect_readable_nmea(const std::string& text) {
    auto lines = testsupport::crlf_lines(text);
    ASSERT_TRUE(lines);
    for (const auto& line : *lines) {
        auto s = testsupport::read_sentence(line);
        ASSERT_TRUE(s) << line;
        EXPECT_TRUE(testsupport::nmea_field_count_ok(*s)) << line;
    }
}

std::string xmllint_errors(const std::string& file) {
    auto r = testsupport::run_process(
        "xmllint", {"--noout", "--schema", testsupport::source_dir() + "/tests/data/schemas/gpx-1.1.xsd", file});
    return r.status == 0 ? "" : r.err;
}

RunResult run_usb(const TempDir& dir, const UsbSim& sim, const std::vector<std::string>& args, RunOptions o = {}) {
    dir.write("velmor.cfg", "port: \"usb:\";\n");
    for (const auto& [k, v] : sim.env()) o.env[k] = v;
    return testsupport::run_velmor_in(dir, args, o);
}

// ---- the outputs of a path, up to a unit that goes away ----

TEST(LiveSerial, NmeaOfAPathUpToAVanishedUnit) {
    TempDir dir;
    RxSim sim(dir, "etrex_legend.prof", path_args(dir, true, "--vanish-after"));
    auto r = testsupport::run_velmor_in(dir, {"--live", "-f", "out.nmea"});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(count_of(r.err, "receiver disconnected"), 1) << r.err;
    EXPECT_EQ(r.out, "");  // no identity lines: the stream is the output
    std::string out = dir.read("out.nmea");
    expect_readable_nmea(out);
    expect_golden("live_path.nmea", out);
}

TEST(LiveUsb, NmeaOfAPathIsTheSerialOne) {
    TempDir dir;
    UsbSim sim(dir, "etrex_legend.prof", path_args(dir, true, "--unplug-after"));
    auto r = run_usb(dir, sim, {"--live=nmea", "-f", "out.nmea"});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(count_of(r.err, "receiver disconnected"), 1) << r.err;
    expect_golden("live_path.nmea", dir.read("out.nmea"));
}

// A sensor without a clock whose dates are 1024 weeks early, a grid for the
// JSON output: the times are corrected from the first record's date, said
// once, and the grid coordinates come after gpsd's fields.
TEST(LiveSerial, JsonOfAPathWithGridAndRolloverDates) {
    TempDir dir;
    auto args = path_args(dir, false, "--vanish-after", false);
    args.push_back("--pvt-rollover");
    RxSim sim(dir, "gps18x_pvt.prof", args);
    auto r = testsupport::run_velmor_in(dir, {"--live=json", "-g", "UTM", "-f", "out.json"});
    EXPECT_EQ(r.status, 255) << r.err;
    EXPECT_EQ(count_of(r.err, "receiver clock 1024 weeks behind"), 1) << r.err;
    // The clock is not asked for: the sensor has none.
    EXPECT_EQ(sim.received().find("\n10 0500\n"), std::string::npos);
    std::string out = dir.read("out.json");
    std::size_t lines = 0;
    for (std::size_t at = 0, nl; (nl = out.find('\n', at)) != std::string::npos; at = nl + 1, ++lines) {
        auto j = nlohmann::json::parse(out.substr(at, nl - at));
        EXPECT_EQ(j["class"], "TPV");
        EXPECT_EQ(j["time"].get<std::string>().substr(0, 10), "2026-12-22");
    }
    EXPECT_EQ(lines, 5u);
    expect_golden("live_path.json", without_device(out));
}

// -d alone: the position in that datum beside the WGS 84 one, which gpsd's
// clients read. ED50 lies some 100 m from WGS 84 in central Europe.
TEST(LiveSerial, JsonWithADatumAddsItsPosition) {
    TempDir dir;
    RxSim sim(dir, "etrex_legend.prof", path_args(dir, false, "--vanish-after"));
    auto r = testsupport::run_velmor_in(dir, {"--live=json", "-d", "ED50", "-f", "out.json"});
    EXPECT_EQ(r.status, 255) << r.err;
    std::string out = dir.read("out.json");
    auto j = nlohmann::json::parse(out.substr(0, out.find('\n')));
    EXPECT_EQ(j["datum"], "ED50");
    EXPECT_NEAR(j["lat"].get<double>(), 47.5, 1e-9);
    double dlat = j["datumLat"].get<double>() - 47.5, dlon = j["datumLon"].get<double>() - 8.25;
    EXPECT_GT(std::hypot(dlat, dlon), 5e-4) << out;
    EXPECT_LT(std::hypot(dlat, dlon), 3e-3) << out;
    EXPECT_FALSE(j.contains("grid"));
}

TEST(LiveSerial, GpxOfAPathIsCompleteAfterAVanishedUnit) {
    TempDir dir;
    RxSim sim(dir, "etrex_legend.prof", path_args(dir, true, "--vanish-after"));
    auto r = testsupport::run_velmor_in(dir, {"--live=gpx", "-f", "out.gpx"});
    EXPECT_EQ(r.status, 255) << r.err;
    EXPECT_EQ(xmllint_errors(dir.file("out.gpx")), "");
    std::string gpx = dir.read("out.gpx");
    EXPECT_EQ(count_of(gpx, "<trkpt "), 4);  // the record without a fix has no point
    expect_golden("live_path.gpx", std::regex_replace(gpx, std::regex("creator=\"velmor [^\"]*\""), "creator=\"velmor\""));
}

// -f as the writers take it: a device is written as it is, an existing
// file is not replaced with --no-clobber, "-" is standard output.
TEST(LiveSerial, OutputFileIsTakenAsTheWritersTakeIt) {
    TempDir dir;
    auto args = path_args(dir, false, "--vanish-after");
    {
        RxSim sim(dir, "etrex_legend.prof", args);
        auto r = testsupport::run_velmor_in(dir, {"--live", "-f", "/dev/null"});
        EXPECT_EQ(r.err, "velmor: Fatal error\nvelmor: receiver disconnected\n");
        EXPECT_EQ(r.out, "");
    }
    {
        RxSim sim(dir, "etrex_legend.prof", args);
        dir.write("kept.nmea", "mine\n");
        auto r = testsupport::run_velmor_in(dir, {"--live", "--no-clobber", "-f", "kept.nmea"});
        EXPECT_EQ(r.status, 255);
        EXPECT_NE(r.err.find("kept.nmea exists"), std::string::npos) << r.err;
        EXPECT_EQ(dir.read("kept.nmea"), "mine\n");
        // Refused before the stream started: no start command went out.
        EXPECT_EQ(sim.received().find("\n10 3100\n"), std::string::npos);
    }
    {
        RxSim sim(dir, "etrex_legend.prof", args);
        auto r = testsupport::run_velmor_in(dir, {"--live=gpx", "-f", "-"});
        EXPECT_EQ(count_of(r.out, "<trkpt "), 4) << r.out;
        EXPECT_NE(r.out.find("</gpx>\n"), std::string::npos);
    }
}

// ---- stopping ----

struct Stop {
    int sig;
    bool typed;  // Ctrl-C on the terminal instead of kill()
    const char* what;
};
const Stop stops[] = {{SIGINT, true, "Ctrl-C"}, {SIGTERM, false, "SIGTERM"}, {SIGHUP, false, "SIGHUP"}};

// velmor --live stopped by `s` once `ready` holds.
RunResult run_stopped(const TempDir& dir, const std::vector<std::string>& args, const Stop& s,
                      const std::function<bool()>& ready, RunOptions o = {}) {
    o.with_terminal = true;
    bool sent = false;
    o.watch = [&](const Child& child) {
        if (sent || !ready()) return;
        sent = true;
        if (s.typed) child.type("\x03");
        else kill(child.pid, s.sig);
    };
    auto r = testsupport::run_velmor_in(dir, args, o);
    EXPECT_TRUE(sent) << s.what;
    return r;
}

constexpr const char* stop_command = "\n10 3200\n";  // A010 command 50 on L001

TEST(LiveSerial, EachSignalStopsTheStreamAndLeavesCompleteOutputs) {
    for (const Stop& s : stops) {
        for (const char* format : {"nmea", "gpx"}) {
            SCOPED_TRACE(std::string(s.what) + " " + format);
            TempDir dir;
            RxSim sim(dir, "etrex_legend.prof", {"--pvt-interval", "20", "--pvt-satellites"});
            std::string before = testsupport::stty_settings(sim.device());
            std::string file = std::string("out.") + format;
            auto r = run_stopped(dir, {std::string("--live=") + format, "--live-interval=1", "-f", file}, s,
                                 [&] { return count_of(sim.events(), "host ACK for 51") >= 3; });
            EXPECT_EQ(r.status, 128 + s.sig) << r.err;
            EXPECT_EQ(r.err, "");
            EXPECT_EQ(r.tty_settings_after, r.tty_settings_before);
            EXPECT_EQ(testsupport::stty_settings(sim.device()), before);
            std::string received = sim.received();
            EXPECT_NE(received.find(stop_command), std::string::npos) << received;
            // The stop comes after the start, once.
            EXPECT_LT(received.find("\n10 3100\n"), received.find(stop_command));
            EXPECT_EQ(count_of(received, stop_command), 1);
            std::string out = dir.read(file);
            if (std::string(format) == "gpx") {
                EXPECT_EQ(xmllint_errors(dir.file(file)), "");
                EXPECT_GE(count_of(out, "<trkpt "), 3);
                for (const auto& e : std::filesystem::directory_iterator(dir.path()))
                    EXPECT_EQ(e.path().filename().string().find(".velmor-"), std::string::npos) << e.path();
            } else {
                expect_readable_nmea(out);
                EXPECT_GE(count_of(out, "$GPRMC"), 3);
            }
        }
    }
}

TEST(LiveUsb, SignalStopsTheStream) {
    TempDir dir;
    UsbSim sim(dir, "etrex_legend.prof", {"--pvt-interval", "20"});
    RunOptions o;
    for (const auto& [k, v] : sim.env()) o.env[k] = v;
    dir.write("velmor.cfg", "port: \"usb:\";\n");
    auto r = run_stopped(dir, {"--live=json", "-f", "out.json"}, stops[1],
                         [&] { return count_of(dir.read_or_empty("out.json"), "\n") >= 3; }, o);
    EXPECT_EQ(r.status, 128 + SIGTERM) << r.err;
    EXPECT_EQ(r.err, "");
    std::string received = sim.received();
    EXPECT_NE(received.find(stop_command), std::string::npos) << received;
    std::string out = dir.read("out.json");
    for (std::size_t at = 0, nl; (nl = out.find('\n', at)) != std::string::npos; at = nl + 1)
        EXPECT_EQ(nlohmann::json::parse(out.substr(at, nl - at))["device"], "usb:");
}

// `velmor --live | head`: the reader goes, the stream is stopped, the run
// ends by SIGPIPE.
TEST(LiveSerial, ClosedOutputPipeStopsTheStream) {
    TempDir dir;
    RxSim sim(dir, "etrex_legend.prof", {"--pvt-interval", "20"});
    RunOptions o;
    o.stdout_reader_gone = true;
    auto r = testsupport::run_velmor_in(dir, {"--live"}, o);
    EXPECT_EQ(r.status, 128 + SIGPIPE) << r.err;
    EXPECT_NE(sim.received().find(stop_command), std::string::npos);
}

// ---- silence, refusal, the pseudo-terminal ----

// A unit silent for six seconds: told once, the stream goes on after it, and
// the track has a segment on each side of the silence.
TEST(LiveSerial, SilenceIsToldOnceAndTheStreamGoesOn) {
    TempDir dir;
    RxSim sim(dir, "etrex_legend.prof", {"--pvt-interval", "50", "--pvt-gap", "3,6000"});
    auto r = run_stopped(dir, {"--live=gpx", "--live-interval=1", "-f", "out.gpx"}, stops[1],
                         [&] { return count_of(sim.events(), "host ACK for 51") >= 6; });
    EXPECT_EQ(r.status, 128 + SIGTERM);
    EXPECT_EQ(r.err, "velmor: no position from the receiver for 5 s\n");
    std::string gpx = dir.read("out.gpx");
    EXPECT_EQ(xmllint_errors(dir.file("out.gpx")), "");
    EXPECT_EQ(count_of(gpx, "<trkseg>"), 2) << gpx;
    EXPECT_GE(count_of(gpx, "<trkpt "), 6);
}

TEST(LiveSerial, UnitWithoutTheStreamIsRefused) {
    TempDir dir;
    RxSim sim(dir, "transfer_d108.prof");
    auto r = testsupport::run_velmor_in(dir, {"--live=gpx", "-f", "out.gpx"});
    EXPECT_EQ(r.status, 255);
    EXPECT_NE(r.err.find("velmor: receiver cannot send live positions"), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(dir.file("out.gpx")));

    auto bad = testsupport::run_velmor_in(dir, {"--live=kml"});
    EXPECT_EQ(bad.status, 255);
    EXPECT_NE(bad.err.find("unknown live format kml"), std::string::npos) << bad.err;
}

// --port-out=PATH: the terminal's name is told, PATH leads to it while the
// run lasts, and a reader there gets the NMEA stream beside the JSON output.
TEST(LiveSerial, PortOutCarriesNmeaToAReader) {
    TempDir dir;
    RxSim sim(dir, "etrex_legend.prof", {"--pvt-interval", "20"});
    std::string link = dir.file("gps");
    int fd = -1;
    std::string got;
    auto r = run_stopped(dir, {"--live=json", "--port-out=" + link, "-f", "out.json"}, stops[1], [&] {
        if (fd < 0 && std::filesystem::is_symlink(link)) fd = ::open(link.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
        char buf[4096];
        ssize_t n;
        while (fd >= 0 && (n = ::read(fd, buf, sizeof buf)) > 0) got.append(buf, static_cast<std::size_t>(n));
        return count_of(got, "$GPRMC") >= 3;
    });
    if (fd >= 0) ::close(fd);
    EXPECT_EQ(r.status, 128 + SIGTERM);
    EXPECT_NE(r.err.find("velmor: NMEA on /dev/pts/"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("(" + link + ")"), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::is_symlink(link));  // removed at the end
    // The reader may have opened the terminal within a sentence.
    got.erase(0, got.find('$'));
    got.erase(got.rfind("\r\n") + 2);
    expect_readable_nmea(got);
    EXPECT_GE(count_of(dir.read("out.json"), "\"class\":\"TPV\""), 3);
}

}  // namespace
