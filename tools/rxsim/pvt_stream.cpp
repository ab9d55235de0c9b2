// SPDX-License-Identifier: MIT
#include "pvt_stream.hpp"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>

namespace rxsim {

namespace {

// Builds the records of a simulated position stream and says when each is due. load() fills the
// path, from a file or with the computed loop, and must succeed before next_packets() is called,
// because point() needs at least one position. start() sets the first due time; each
// next_packets() then builds the record for point number sent_, takes the velocity from the point
// before it, and moves the count and the due time on. Nothing here waits or sends: the caller
// watches the clock.
constexpr double epoch_unix = 631065600;  // 1989-12-31, day 0 of Garmin's dates
// GPS time runs ahead of UTC by this much. It is added before the week is worked out and also sent
// in the record, so that a reader can get back to UTC.
constexpr int leap_seconds = 18;
constexpr float msl_hght = -48.0f;  // the ellipsoid 48 m below the geoid, as in central Europe
constexpr double earth_radius = 6371000;

// Grown and copied rather than inserted: GCC 12 takes the insert into an
// empty vector for an overflow in Release builds.
void put(std::vector<std::uint8_t>& v, const void* p, std::size_t n) {
    std::size_t at = v.size();
    v.resize(at + n);
    std::memcpy(v.data() + at, p, n);  // the simulators run little-endian
}
void put_f32(std::vector<std::uint8_t>& v, double x) {
    float f = static_cast<float>(x);
    put(v, &f, 4);
}
void put_f64(std::vector<std::uint8_t>& v, double x) { put(v, &x, 8); }
void put_i16(std::vector<std::uint8_t>& v, int x) {
    auto s = static_cast<std::int16_t>(x);
    put(v, &s, 2);
}
void put_u32(std::vector<std::uint8_t>& v, std::uint32_t x) { put(v, &x, 4); }

bool parse_time(const std::string& w, double& out) {
    std::tm tm{};
    double sec = 0;
    // The seconds go into their own double to keep a fraction; tm_sec stays zero, so they are not
    // counted twice below.
    if (std::sscanf(w.c_str(), "%d-%d-%dT%d:%d:%lfZ", &tm.tm_year, &tm.tm_mon, &tm.tm_mday, &tm.tm_hour, &tm.tm_min,
                    &sec) != 6)
        return false;
    tm.tm_year -= 1900;
    tm.tm_mon -= 1;
    out = static_cast<double>(timegm(&tm)) + sec;
    return true;
}

// The built-in loop: a circle of 100 m across around 47.5 N 8.25 E, once a
// minute, at 500 m, from 2026-12-22 14:30:05 UTC.
std::vector<PathPoint> builtin_loop() {
    std::vector<PathPoint> path;
    // Steps of 6 degrees, clockwise from due north. Point 59 is one step short of the start, so
    // the next round follows without a repeated point.
    for (int i = 0; i < 60; ++i) {
        double a = 2 * M_PI * i / 60;
        PathPoint p;
        p.utc = 1797949805 + i;  // 2026-12-22 14:30:05 UTC
        p.lat = 47.5 + 50 * std::cos(a) / earth_radius * 180 / M_PI;
        // A degree of longitude shrinks with the cosine of the latitude; dividing by it keeps the
        // circle round. 50 m are about 0.00045 degrees to the north but 0.00067 to the east.
        p.lon = 8.25 + 50 * std::sin(a) / (earth_radius * std::cos(47.5 * M_PI / 180)) * 180 / M_PI;
        p.alt_msl = 500;
        path.push_back(p);
    }
    return path;
}

}  // namespace

const char pvt_usage[] =
    "live stream (after the start command, until the stop command):\n"
    "  --pvt-path FILE     positions \"YYYY-MM-DDTHH:MM:SSZ LAT LON ALT FIX\" per line\n"
    "                      (default: a built-in loop)\n"
    "  --pvt-interval MS   between records (1000)\n"
    "  --pvt-satellites    the satellite record (packet 114) after each record\n"
    "  --pvt-gap N,MS      after N records, MS milliseconds without any\n"
    "  --pvt-rollover      dates 1024 weeks early, as a unit from before a rollover\n";

// `ok` is written only where a value is checked, so the caller must set it to true first. value()
// is called only for options that take an argument.
bool pvt_option(const std::string& a, const std::function<const char*()>& value, PvtSettings& s, bool& ok) {
    if (a == "--pvt-path") s.path = value();
    else if (a == "--pvt-interval") ok = (s.interval_ms = std::strtol(value(), nullptr, 10)) > 0;
    else if (a == "--pvt-satellites") s.satellites = true;
    else if (a == "--pvt-rollover") s.rollover = true;
    else if (a == "--pvt-gap") ok = std::sscanf(value(), "%ld,%ld", &s.gap_after, &s.gap_ms) == 2;
    else return false;
    return true;
}

bool read_path(const std::string& file, std::vector<PathPoint>& out, std::string& error) {
    std::ifstream in(file);
    if (!in) {
        error = "cannot open " + file;
        return false;
    }
    std::string line;
    int n = 0;
    while (std::getline(in, line)) {
        ++n;
        if (auto hash = line.find('#'); hash != std::string::npos) line.resize(hash);
        char time[64];
        PathPoint p;
        int got = std::sscanf(line.c_str(), "%63s %lf %lf %lf %d", time, &p.lat, &p.lon, &p.alt_msl, &p.fix);
        // A blank line, or one with nothing before its '#', gives EOF, which is negative.
        if (got <= 0) continue;
        if (got != 5 || !parse_time(time, p.utc)) {
            error = "line " + std::to_string(n) + ": TIME LAT LON ALT FIX";
            return false;
        }
        out.push_back(p);
    }
    // An empty path counts as an error because point() divides by the number of points and reads
    // the last one.
    if (out.empty()) error = "no positions in " + file;
    return !out.empty();
}

std::vector<std::uint8_t> d800_record(const PathPoint& p, double vel_e, double vel_n, double vel_up, bool rollover) {
    // For the loop's first point: 1797949805 + 18 - 631065600 = 1166884223 s, which is 1929 weeks
    // and 225023 s.
    double gps = p.utc + leap_seconds - epoch_unix;
    double weeks = std::floor(gps / 604800);
    double tow = gps - weeks * 604800;
    // The day on which the week began: 1929 * 7 = 13503, or 6335 with the rollover, which leaves
    // the time of week alone. The result is unsigned, so with the rollover a point must lie at
    // least 1024 weeks after day 0.
    auto days = static_cast<std::uint32_t>(weeks * 7 - (rollover ? 1024 * 7 : 0));
    std::vector<std::uint8_t> v;
    // The order and widths of these calls are the record's layout, 64 bytes without padding.
    // Subtracting the negative height adds: 500 m above the sea become 548.
    put_f32(v, p.alt_msl - msl_hght);  // above the ellipsoid
    put_f32(v, 6.5);                   // epe
    put_f32(v, 4.5);                   // eph
    put_f32(v, 5.0);                   // epv
    put_i16(v, p.fix);
    put_f64(v, tow);
    put_f64(v, p.lat * M_PI / 180);
    put_f64(v, p.lon * M_PI / 180);
    put_f32(v, vel_e);
    put_f32(v, vel_n);
    put_f32(v, vel_up);
    put_f32(v, msl_hght);
    put_i16(v, leap_seconds);
    put_u32(v, days);
    return v;
}

std::vector<std::uint8_t> satellite_record() {
    struct Channel {
        int svid, snr;  // hundredths of a dB
        int elevation, azimuth, status;
    };
    // Five satellites in the fix (status bit 2), one seen but not in it, one
    // not tracked, an SBAS satellite, four empty channels.
    const Channel sky[12] = {
        {2, 4250, 65, 45, 0x04},  {5, 3900, 40, 120, 0x04}, {12, 4410, 72, 210, 0x04}, {15, 3600, 25, 300, 0x04},
        {25, 3000, 15, 80, 0x04}, {29, 2200, 8, 170, 0x00}, {31, -100, 3, 350, 0x00},  {46, 3500, 35, 190, 0x00},
        {255, 0, 0, 0, 0},        {255, 0, 0, 0, 0},       {255, 0, 0, 0, 0},          {255, 0, 0, 0, 0},
    };
    std::vector<std::uint8_t> v;
    for (const Channel& c : sky) {
        // Written field by field, so no padding of Channel gets in: 7 bytes a channel, 84 in all.
        // The azimuth needs two bytes, as 300 would not fit in one.
        v.push_back(static_cast<std::uint8_t>(c.svid));
        put_i16(v, c.snr);
        v.push_back(static_cast<std::uint8_t>(c.elevation));
        auto az = static_cast<std::uint16_t>(c.azimuth);
        put(v, &az, 2);
        v.push_back(static_cast<std::uint8_t>(c.status));
    }
    return v;
}

bool PvtStream::load(std::string& error) {
    // point() tests the same setting to choose between loop and file, and s_ is a reference, so
    // the caller's settings must outlive the stream and keep their path.
    if (s_.path.empty()) {
        path_ = builtin_loop();
        return true;
    }
    return read_path(s_.path, path_, error);
}

// The first record is due one interval after the start, not at once. sent_ is left alone, so a
// stream started again goes on along the path where it stopped.
void PvtStream::start(Clock::time_point now) {
    active_ = true;
    next_ = now + std::chrono::milliseconds(s_.interval_ms);
}

PathPoint PvtStream::point(long i) const {
    // A file's path is played once and then its last point repeats; the
    // loop goes round and round, a minute later each time.
    std::size_t n = path_.size();
    auto k = static_cast<std::size_t>(i);
    if (s_.path.empty()) {
        // With 60 points, i = 125 gives point 5 two rounds later, so 120 s are added.
        PathPoint p = path_[k % n];
        p.utc += 60.0 * static_cast<double>(k / n);
        return p;
    }
    if (k < n) return path_[k];
    PathPoint p = path_[n - 1];
    // With 3 points, i = 3 is the last point plus 1 s and i = 5 plus 3 s. The time keeps rising
    // while the position stands still, so the velocity falls to zero.
    p.utc += static_cast<double>(k - n + 1);
    return p;
}

Script PvtStream::next_packets() {
    PathPoint p = point(sent_);
    // The velocity of the step since the last point.
    double ve = 0, vn = 0, vu = 0;
    if (sent_ > 0) {
        PathPoint q = point(sent_ - 1);
        double dt = p.utc - q.utc;
        // Times in a file may repeat or run backwards; the velocity then stays zero instead of
        // being divided by zero or turned round.
        if (dt > 0) {
            vn = (p.lat - q.lat) * M_PI / 180 * earth_radius / dt;
            ve = (p.lon - q.lon) * M_PI / 180 * earth_radius * std::cos(p.lat * M_PI / 180) / dt;
            vu = (p.alt_msl - q.alt_msl) / dt;
        }
    }
    Script out;
    out.push_back({51, d800_record(p, ve, vn, vu, s_.rollover)});
    if (s_.satellites) out.push_back({114, satellite_record()});
    ++sent_;
    // Counted from the last due time, not from now, so a late call does not shift the schedule.
    // The interval only sets the pace: the times in the records come from the path.
    next_ += std::chrono::milliseconds(s_.interval_ms);
    // The gap comes on top of the interval, and once only: with 10,3000 and the default interval,
    // record 11 is due 4000 ms after record 10. The default of -1 never matches, as sent_ is at
    // least 1 here.
    if (sent_ == s_.gap_after) next_ += std::chrono::milliseconds(s_.gap_ms);
    return out;
}

}  // namespace rxsim
