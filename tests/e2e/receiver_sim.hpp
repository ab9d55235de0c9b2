// The receiver simulator as a child process for end-to-end tests: started
// with a profile and fault options, its pseudo-terminal named in a
// velmor.cfg of the test's directory, stopped when the object goes.
#pragma once

#include <string>
#include <vector>

#include "process.hpp"

namespace testsupport {

class RxSim {
public:
    // `profile` is a file name in tools/rxsim/profiles, or an absolute path
    // (a profile a test wrote). The simulator logs
    // its events (-v) and records every packet it receives.
    RxSim(const TempDir& dir, const std::string& profile, const std::vector<std::string>& args = {});
    ~RxSim();
    RxSim(const RxSim&) = delete;
    RxSim& operator=(const RxSim&) = delete;

    const std::string& device() const { return device_; }
    // Events so far (standard error of the simulator).
    std::string events() const;
    // Waits until the simulator has seen the host close the line (at most a
    // second): the host's last packets may still be on their way when
    // velmor has exited.
    void wait_for_close() const;
    // Packets received from the host, one "ID HEX" line each, once the
    // simulator has seen the host close the line.
    std::string received() const;

private:
    const TempDir& dir_;
    AnnouncingChild child_;
    std::string device_;
};

// Runs velmor in `dir` (which holds the velmor.cfg naming the simulator),
// with no other configuration reachable.
// What velmor shows for the etrex_legend profile without options.
inline const std::string legend_out =
    "Device ID:     eTrex Legend Software Version 3.70\n"
    "Device Time:   14:30:05-2026/12/22\n\n"
    "Current Position (WGS84):\n"
    "Latitude    47\xF8 30'  0.00\"\n"
    "Longitude    8\xF8 15'  0.00\"\n";

RunResult run_velmor_in(const TempDir& dir, const std::vector<std::string>& args, RunOptions opts = {});

}  // namespace testsupport
