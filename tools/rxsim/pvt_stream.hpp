// SPDX-License-Identifier: MIT
// The simulated unit's live stream (A800): after the start command a D800
// record at each interval along a scripted path, or a built-in loop, with
// the satellite record beside it when asked, until the stop command. The
// serial simulator and the USB one share it.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "profile.hpp"

namespace rxsim {

struct PvtSettings {
    std::string path;          // positions file; empty: the built-in loop
    long interval_ms = 1000;   // between records
    bool satellites = false;   // packet 114 after each record
    long gap_after = -1;       // after this many records...
    long gap_ms = 0;           // ...this long without any
    bool rollover = false;     // dates 1024 weeks early, as an old unit's
};

// Options of the stream for the simulators' command lines; the usage lines
// below. True when `arg` is one (false in `ok` for a bad value).
bool pvt_option(const std::string& arg, const std::function<const char*()>& value, PvtSettings& s, bool& ok);
extern const char pvt_usage[];

// A point of the path: UTC, WGS 84 degrees, height above sea level, D800
// fix type.
struct PathPoint {
    double utc = 0;  // Unix seconds
    double lat = 0, lon = 0, alt_msl = 0;
    int fix = 3;
};

// Reads "YYYY-MM-DDTHH:MM:SS[.fff]Z LAT LON ALT FIX" lines ('#' comments);
// false with "line N: ..." in `error`.
bool read_path(const std::string& file, std::vector<PathPoint>& out, std::string& error);

// The D800 record of a point moving at `vel_e`/`vel_n`/`vel_up` m/s.
std::vector<std::uint8_t> d800_record(const PathPoint& p, double vel_e, double vel_n, double vel_up, bool rollover);
// The satellite record of the simulated sky (12 channels).
std::vector<std::uint8_t> satellite_record();

class PvtStream {
public:
    using Clock = std::chrono::steady_clock;

    explicit PvtStream(const PvtSettings& s) : s_(s) {}
    // Loads the path; false with the reason.
    bool load(std::string& error);

    void start(Clock::time_point now);
    void stop() { active_ = false; }
    bool active() const { return active_; }
    Clock::time_point next_due() const { return next_; }
    // The packets of the next record (PVT, then satellites), to be sent
    // at next_due(); the one after is scheduled.
    Script next_packets();

private:
    PathPoint point(long i) const;

    const PvtSettings& s_;
    std::vector<PathPoint> path_;
    bool active_ = false;
    long sent_ = 0;
    Clock::time_point next_{};
};

}  // namespace rxsim
