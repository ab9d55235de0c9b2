// SPDX-License-Identifier: MIT
// Backup and restore: a download to a file, the upload of that file into a
// fresh simulated unit of the same profile, and what the second unit holds
// then, compared with the first, through GPX and through the native file.
// And the times of a unit with the GPS week-number rollover.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "process.hpp"
#include "simulators.hpp"
#include "transfer_golden.hpp"

namespace {

using testsupport::run_velmor_in;
using testsupport::RunOptions;
using testsupport::RxSim;
using testsupport::TempDir;
using testsupport::UsbSim;

struct Backup {
    std::string profile;
    std::string format;  // "-e" for GPX, "" for the native file
};

std::string file_of(const Backup& b) { return b.format == "-e" ? "backup.gpx" : "backup.txt"; }

std::vector<std::string> download_args(const Backup& b, const std::string& file) {
    std::vector<std::string> args = {"-r", "-w", "-t", "-f", file};
    if (!b.format.empty()) args.insert(args.begin(), b.format);
    return args;
}

// Downloads unit A into a file, uploads the file into a fresh unit B (which
// keeps what it is sent and answers with it), and downloads B. The two
// downloads hold the same records with the same fields exactly when the
// files are the same: every field the format has is in them.
struct Restored {
    std::string first, second, upload_err;
};

// A file without the unit's clock (the native header's date line, GPX's
// metadata time): a clock is no record, and the rollover unit's follows
// the computer's.
std::string records_of(const std::string& file) {
    std::string s = file;
    std::size_t at = s.find("<metadata><time>");
    if (at != std::string::npos) s.erase(at + 10, s.find("</time>", at) + 7 - at - 10);
    else if (s.rfind(";velmor", 0) == 0) s.erase(s.find('\n') + 1, s.find('\n', s.find('\n') + 1) - s.find('\n'));
    return s;
}

Restored backup_and_restore(const Backup& b) {
    Restored out;
    TempDir a, fresh;
    {
        RxSim unit(a, b.profile);
        auto r = run_velmor_in(a, download_args(b, file_of(b)));
        EXPECT_EQ(r.status, 0) << b.profile << ": " << r.err;
        out.first = a.read(file_of(b));
    }
    RxSim unit(fresh, b.profile, {"--keep"});
    fresh.write(file_of(b), out.first);
    auto up = run_velmor_in(fresh, {"-u", "-f", file_of(b)});
    EXPECT_EQ(up.status, 0) << b.profile << ": " << up.err;
    out.upload_err = up.err;
    auto again = run_velmor_in(fresh, download_args(b, "again"));
    EXPECT_EQ(again.status, 0) << b.profile << ": " << again.err;
    out.second = fresh.read(b.format == "-e" ? "again.gpx" : "again");
    return out;
}

class RestoresTheUnit : public ::testing::TestWithParam<Backup> {};

TEST_P(RestoresTheUnit, SecondUnitHoldsWhatTheFirstHeld) {
    Restored r = backup_and_restore(GetParam());
    EXPECT_EQ(records_of(r.second), records_of(r.first)) << GetParam().profile;
    // The unit takes its own records as they are: nothing to fit.
    EXPECT_EQ(r.upload_err.find("WARNING"), std::string::npos) << r.upload_err;
}

// Every transfer family, the legacy units without a protocol array and the
// unit with the rollover fault, through GPX; the native file for the
// families whose records it can carry back (a D311 header sends its
// number, not the name the file gives the track: D102, D151). Not here: an
// A302 unit takes no tracks back (D105), and no file keeps a route without
// points (D106).
const Backup backups[] = {
    {"transfer_d100.prof", "-e"}, {"transfer_d101.prof", "-e"}, {"transfer_d102.prof", "-e"},
    {"transfer_d103.prof", "-e"}, {"transfer_d104.prof", "-e"}, {"transfer_d107.prof", "-e"}, {"transfer_d108.prof", "-e"}, {"transfer_d109.prof", "-e"},
    {"transfer_d110.prof", "-e"}, {"transfer_d150.prof", "-e"}, {"transfer_d151.prof", "-e"},
    {"transfer_d152.prof", "-e"}, {"transfer_d154.prof", "-e"}, {"transfer_d155.prof", "-e"},
    {"rollover_gps12xl.prof", "-e"}, {"gpsmap_60csx.prof", "-e"}, {"gps150_legacy.prof", "-e"},
    {"legacy_a010_no_tracks.prof", "-e"}, {"transfer_l002.prof", "-e"}, {"transfer_no_tracks.prof", "-e"},
    {"gpsmap_60csx.prof", ""},    {"transfer_d100.prof", ""},   {"transfer_d103.prof", ""},   {"transfer_d108.prof", ""},
    {"transfer_d110.prof", ""},   {"transfer_d155.prof", ""},   {"rollover_gps12xl.prof", ""},
};

void PrintTo(const Backup& b, std::ostream* os) { *os << b.profile << (b.format == "-e" ? " GPX" : " native"); }

std::string backup_name(const ::testing::TestParamInfo<Backup>& info) {
    std::string name = info.param.profile.substr(0, info.param.profile.find('.'));
    return name + (info.param.format == "-e" ? "_gpx" : "_native");
}

INSTANTIATE_TEST_SUITE_P(Profiles, RestoresTheUnit, ::testing::ValuesIn(backups), backup_name);

// The data packets of a profile ("packet ID HEX" lines), as "ID HEX" lines
// in their order, those with an ID of `ids`.
std::vector<std::string> profile_packets(const std::string& profile, std::initializer_list<int> ids) {
    std::istringstream lines(testsupport::read_file(testsupport::source_dir() + "/tools/rxsim/profiles/" + profile));
    std::vector<std::string> out;
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string word, hex;
        int id = 0;
        if (!(words >> word) || word != "packet" || !(words >> id >> hex)) continue;
        for (int want : ids)
            if (id == want) out.push_back(std::to_string(id) + " " + hex);
    }
    return out;
}

std::vector<std::string> received_packets(const std::string& record, std::initializer_list<int> ids) {
    std::istringstream lines(record);
    std::vector<std::string> out;
    std::string line;
    while (std::getline(lines, line)) {
        int id = std::stoi(line.substr(0, line.find(' ')));
        for (int want : ids)
            if (id == want) out.push_back(line);
    }
    return out;
}

// An upload of `text` (a file named `name`) into a fresh unit of `profile`
// over the serial line: velmor's run and the packets the unit received.
struct Uploaded {
    testsupport::RunResult run;
    std::string received;
};

Uploaded upload_into(const std::string& profile, const std::string& name, const std::string& text,
                     std::vector<std::string> options = {}) {
    TempDir dir;
    RxSim unit(dir, profile);
    dir.write(name, text);
    options.insert(options.end(), {"-u", "-f", name});
    Uploaded out;
    out.run = run_velmor_in(dir, options);
    out.received = unit.received();
    return out;
}

// The GPSMAP 60CSx gets its own records back byte for byte from a GPX
// backup, over the serial line and over USB: free-text names, D110 times,
// colours, display modes, categories, depth, temperature, proximity, the
// altitude it did not know, the route and the track of D302 points. The
// one difference is the D210 link, which velmor names after the route
// ("Route 000").
TEST(Backup, GpsMap60CSxGetsEveryRecordBackByteForByte) {
    TempDir a;
    {
        RxSim unit(a, "gpsmap_60csx.prof");
        auto r = run_velmor_in(a, {"-e", "-w", "-r", "-t", "-f", "backup.gpx"});
        ASSERT_EQ(r.status, 0) << r.err;
        auto n = run_velmor_in(a, {"-w", "-r", "-t", "-f", "backup.txt"});
        ASSERT_EQ(n.status, 0) << n.err;
        transfertest::expect_golden("gpsmap_60csx.txt", a.read("backup.txt"));
    }
    const std::string gpx = a.read("backup.gpx");
    // The unknown altitude stays unknown; the others are the unit's floats.
    EXPECT_NE(gpx.find("<wpt lat=\"47.377999994\" lon=\"8.539999947\"><time>"), std::string::npos) << gpx;
    EXPECT_NE(gpx.find("<ele>2962.75</ele>"), std::string::npos);
    EXPECT_NE(gpx.find("<name>Z\xC3\xBCrich HB</name>"), std::string::npos);
    EXPECT_NE(gpx.find("<velmor:Color>Dark_Green</velmor:Color>"), std::string::npos);

    auto compare = [](const std::string& sent, const char* how) {
        for (int id : {35, 34, 99, 29, 30})
            EXPECT_EQ(received_packets(sent, {id}), profile_packets("gpsmap_60csx.prof", {id})) << how << " ID " << id;
        EXPECT_EQ(received_packets(sent, {98}).size(), 1u) << how;
    };
    Uploaded serial = upload_into("gpsmap_60csx.prof", "backup.gpx", gpx);
    ASSERT_EQ(serial.run.status, 0) << serial.run.err;
    EXPECT_EQ(serial.run.err, "");
    compare(serial.received, "serial");
    TempDir fresh;
    UsbSim unit(fresh, "gpsmap_60csx.prof");
    fresh.write("backup.gpx", gpx);
    fresh.write("velmor.cfg", "port: \"usb:\";\n");
    RunOptions o;
    o.env = unit.env();
    auto up = run_velmor_in(fresh, {"-u", "-f", "backup.gpx"}, o);
    ASSERT_EQ(up.status, 0) << up.err;
    compare(unit.received(), "USB");
}

// The packets a unit of the rollover profile is sent: the records as it
// sent them, byte for byte, its track times 1024 weeks early again.
TEST(Rollover, UploadGivesTheUnitItsOwnRecordsBack) {
    TempDir a;
    std::string gpx;
    {
        RxSim unit(a, "rollover_gps12xl.prof");
        auto r = run_velmor_in(a, {"-e", "-t", "-f", "log.gpx"});
        ASSERT_EQ(r.status, 0) << r.err;
        gpx = a.read("log.gpx");
    }
    EXPECT_NE(gpx.find("<time>2026-11-30T08:00:00Z</time>"), std::string::npos) << gpx;
    Uploaded up = upload_into("rollover_gps12xl.prof", "log.gpx", gpx);
    ASSERT_EQ(up.run.status, 0) << up.run.err;
    std::vector<std::string> points = profile_packets("rollover_gps12xl.prof", {34});
    EXPECT_EQ(points.size(), 3u);
    EXPECT_EQ(received_packets(up.received, {34}), points);
}

TEST(Rollover, ClockAndTrackTimesAreCorrectedOnceSaid) {
    TempDir dir;
    RxSim unit(dir, "rollover_gps12xl.prof");
    auto r = run_velmor_in(dir, {"-t", "-f", "log.txt"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string note =
        "velmor: receiver clock 1024 weeks behind (GPS week-number rollover): its times are corrected by as much "
        "(--rollover=off keeps them)\n";
    EXPECT_EQ(r.err,
              "velmor: no protocol array from product 77, software 4.58: assumed L001 A010 A100 D103 A200 D201 D103 "
              "A300 D300 A400 D403 A500 D501 A600 D600 A700 D700 (product table)\n" +
                  note);
    EXPECT_EQ(r.out.find("2007"), std::string::npos) << r.out;  // the clock shown is today's
    std::string log = dir.read("log.txt");
    EXPECT_NE(log.find("08:00:00-2026/11/30"), std::string::npos) << log;
    EXPECT_NE(log.find("09:15:30-2026/11/30"), std::string::npos) << log;

    // Off: the unit's times as it gives them, and nothing said.
    r = run_velmor_in(dir, {"--rollover=off", "-t", "-f", "raw.txt"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find("rollover"), std::string::npos) << r.err;
    EXPECT_NE(dir.read("raw.txt").find("08:00:00-2007/04/16"), std::string::npos) << dir.read("raw.txt");

    // A number of weeks applies whatever the clock says; velmor.cfg may set it.
    r = run_velmor_in(dir, {"--rollover=2048", "-t", "-f", "far.txt"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(dir.read("far.txt").find("08:00:00-2046/07/16"), std::string::npos) << dir.read("far.txt");
    dir.write("velmor.cfg", dir.read("velmor.cfg") + "rollover: \"off\";\n");
    r = run_velmor_in(dir, {"-t", "-f", "cfg.txt"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(dir.read("cfg.txt").find("08:00:00-2007/04/16"), std::string::npos);
    r = run_velmor_in(dir, {"--rollover=auto", "-t", "-f", "line.txt"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(dir.read("line.txt").find("08:00:00-2026/11/30"), std::string::npos);  // the command line wins

    r = run_velmor_in(dir, {"--rollover=sometimes", "-t", "-f", "no.txt"});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err, "velmor: invalid rollover \"sometimes\": auto, off or a number of weeks\n");
}

// A healthy unit's clock is left alone, even when it is years off in some
// other way (no fix since its battery went).
TEST(Rollover, ClockNotAMultipleOf1024WeeksBehindStays) {
    TempDir dir;
    RxSim unit(dir, "gps12_legacy.prof");  // its clock says 2001
    auto r = run_velmor_in(dir, {});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("Device Time:   09:15:30-2001/07/04"), std::string::npos) << r.out;
    EXPECT_EQ(r.err.find("rollover"), std::string::npos) << r.err;
}

// The fitting at the device: a file of free-text names goes as it is into
// the unit that takes it, and fitted, once and said, into an old one.
TEST(Fitting, OldUnitGetsFittedNamesNewUnitTheNamesAsTheyAre) {
    const std::string gpx =
        "<?xml version=\"1.0\"?><gpx version=\"1.1\" creator=\"t\" xmlns=\"http://www.topografix.com/GPX/1/1\">"
        "<wpt lat=\"47.378\" lon=\"8.54\"><name>Z\xC3\xBCrich</name><cmt>Gleis 3</cmt></wpt>"
        "<wpt lat=\"47.25\" lon=\"8.5\"><name>ZURICH</name></wpt>"
        "<wpt lat=\"47.26\" lon=\"8.5\"><name>Camp 1</name></wpt></gpx>";
    {
        Uploaded old = upload_into("transfer_d103.prof", "in.gpx", gpx);
        const testsupport::RunResult& r = old.run;
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err,
                  "velmor: WARNING: waypoint \"Z\xC3\xBCrich\" \u2192 \"ZURIC1\", comment \"Gleis 3\" \u2192 \"GLEIS 3\"\n"
                  "velmor: WARNING: waypoint \"Camp 1\" \u2192 \"CAMP 1\"\n");
        const std::string& sent = old.received;
        // D103 identifiers: ZURIC1, ZURICH (taken as it was), CAMP 1.
        for (const char* hex : {"5a5552494331", "5a5552494348", "43414d502031"})
            EXPECT_NE(sent.find("35 " + std::string(hex)), std::string::npos) << hex << "\n" << sent;
        Uploaded quiet = upload_into("transfer_d103.prof", "in.gpx", gpx, {"-i"});
        ASSERT_EQ(quiet.run.status, 0) << quiet.run.err;
        EXPECT_EQ(quiet.run.err, "");
        EXPECT_EQ(quiet.received, sent);  // fitted the same, without a word
    }
    Uploaded csx = upload_into("gpsmap_60csx.prof", "in.gpx", gpx);
    ASSERT_EQ(csx.run.status, 0) << csx.run.err;
    EXPECT_EQ(csx.run.err, "");
    const std::string& sent = csx.received;
    // "Zürich" in ISO 8859-1, "Camp 1" as it is.
    EXPECT_NE(sent.find("5afc7269636800476c656973203300"), std::string::npos) << sent;
    EXPECT_NE(sent.find("43616d70203100"), std::string::npos) << sent;
}

}  // namespace
