// SPDX-License-Identifier: MIT
// The project's receiver simulators as child processes for the tests:
// tools/rxsim behind a pseudo-terminal, tools/usbsim as a umockdev test bed
// of Garmin USB units. Each is started with a profile and fault options,
// logs its events (-v), records the packets it receives, and is stopped
// when the object goes.
#pragma once

#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "process.hpp"

namespace testsupport {

class Simulator {
public:
    Simulator(const Simulator&) = delete;
    Simulator& operator=(const Simulator&) = delete;

    // Events so far (standard error of the simulator).
    std::string events() const;
    // Packets received from the host, one "ID HEX" line each, once the
    // simulator has seen the host let go: the host's last packets may still
    // be on their way when velmor has exited.
    std::string received() const;

protected:
    // `profile` is a file name in tools/rxsim/profiles, or an absolute path
    // (a profile a test wrote). `log` and `record` are file names in `dir`.
    Simulator(const TempDir& dir, const std::string& binary, const std::string& log, const std::string& record,
              const std::string& profile, const std::vector<std::string>& args,
              const std::vector<std::string>& unset_env = {});
    ~Simulator();
    // What the simulator announced on its first line.
    const std::string& announced() const { return child_.first_line(); }
    // Waits until one of `events` is logged, at most `ms` milliseconds.
    void wait_for(std::initializer_list<const char*> events, int ms) const;
    virtual void wait_for_close() const = 0;

private:
    const TempDir& dir_;
    std::string log_, record_;
    AnnouncingChild child_;
};

// The serial receiver, its pseudo-terminal named in a velmor.cfg of the
// test's directory.
class RxSim : public Simulator {
public:
    RxSim(const TempDir& dir, const std::string& profile, const std::vector<std::string>& args = {});
    const std::string& device() const { return announced(); }
    // Waits (at most a second) until the simulator has seen the host close
    // the line.
    void wait_for_close() const override;
};

// The USB receiver: a test bed that a program sees through libusb once it
// runs with the environment of env().
class UsbSim : public Simulator {
public:
    UsbSim(const TempDir& dir, const std::string& profile, const std::vector<std::string>& args = {});
    const std::string& root() const { return announced(); }
    // What a child process needs to see the test bed: the preload library
    // and the test bed's directory (and, under AddressSanitizer, leave to
    // load a library ahead of its runtime).
    std::map<std::string, std::string> env() const;
    // Points this process at the test bed; it must run with the preload
    // library already (the tests' CTest environment gives it).
    void enter() const;
    // Waits (at most two seconds) until the host has let go of the device.
    void wait_for_close() const override;
};

// True when this process runs with umockdev's preload library.
bool umockdev_preloaded();

// What velmor shows for the etrex_legend profile without options.
inline const std::string legend_out =
    "Device ID:     eTrex Legend Software Version 3.70\n"
    "Device Time:   14:30:05-2026/12/22\n\n"
    "Current Position (WGS84):\n"
    "Latitude    47\xF8 30'  0.00\"\n"
    "Longitude    8\xF8 15'  0.00\"\n";

// Runs velmor in `dir` (which holds the velmor.cfg naming the simulator),
// with no other configuration reachable.
RunResult run_velmor_in(const TempDir& dir, const std::vector<std::string>& args, RunOptions opts = {});

}  // namespace testsupport
