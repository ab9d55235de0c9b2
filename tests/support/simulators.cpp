// SPDX-License-Identifier: MIT
#include "simulators.hpp"

#include <stdlib.h>
#include <unistd.h>

#include <cstring>

namespace testsupport {

// Starts a receiver simulator in a test's directory and lets the test read its log and the packets
// it recorded. Building child_ blocks until the simulator's first line is there, so RxSim can
// write the device into velmor.cfg and UsbSim can offer its directory through env() or enter().
// child_ is built from log_ and record_, which must stay declared before it. dir_ is a reference,
// so the TempDir must outlive the simulator.
Simulator::Simulator(const TempDir& dir, const std::string& binary, const std::string& log, const std::string& record,
                     const std::string& profile, const std::vector<std::string>& args,
                     const std::vector<std::string>& unset_env)
    : dir_(dir),
      log_(log),
      record_(record),
      child_(simulator_argv(binary, dir.file(record_), profile, args), dir.file(log_), unset_env) {}

Simulator::~Simulator() = default;

std::string Simulator::events() const { return dir_.read(log_); }

// Any one of the texts is enough. Only the sleeps are counted, so 1000 ms means up to 100 looks at
// the log. Running out of time is not reported to the caller.
void Simulator::wait_for(std::initializer_list<const char*> wanted, int ms) const {
    for (int waited = 0; waited < ms; waited += 10) {
        const std::string ev = events();
        for (const char* w : wanted)
            if (ev.find(w) != std::string::npos) return;
        usleep(10000);
    }
}

std::string Simulator::received() const {
    wait_for_close();
    return dir_.read_or_empty(record_);
}

// The first line is the device path.
RxSim::RxSim(const TempDir& dir, const std::string& profile, const std::vector<std::string>& args)
    : Simulator(dir, RXSIM_BINARY, "rxsim.log", "received.txt", profile, args) {
    dir.write("velmor.cfg", "port: \"" + device() + "\";\n");
}

void RxSim::wait_for_close() const { wait_for({"host closed the line"}, 1000); }

// The simulator builds the test bed; it does not live in one. The first
// line is the test bed's directory.
UsbSim::UsbSim(const TempDir& dir, const std::string& profile, const std::vector<std::string>& args)
    : Simulator(dir, USBSIM_BINARY, "usbsim.log", "usb_received.txt", profile, args, {"LD_PRELOAD", "UMOCKDEV_DIR"}) {}

// The constructor removes the first two variables from the simulator's own environment; only the
// program under test gets them.
std::map<std::string, std::string> UsbSim::env() const {
    return {{"LD_PRELOAD", "libumockdev-preload.so.0"},
            {"UMOCKDEV_DIR", root()},
            {"ASAN_OPTIONS", "verify_asan_link_order=0"},
            {"LSAN_OPTIONS", "suppressions=" + source_dir() + "/tests/usb/lsan.supp"}};
}

// The variable stays set after the object goes, so each new test bed needs its own enter().
void UsbSim::enter() const { setenv("UMOCKDEV_DIR", root().c_str(), 1); }

void UsbSim::wait_for_close() const { wait_for({"host released the interface", "host closed the device"}, 2000); }

// A substring match, so a full path or a list of several libraries counts too.
bool umockdev_preloaded() {
    const char* p = std::getenv("LD_PRELOAD");
    return p && std::strstr(p, "libumockdev-preload");
}

// opts is a copy, so the caller's options stay unchanged. A cwd or PATH given in them is
// overwritten.
RunResult run_velmor_in(const TempDir& dir, const std::vector<std::string>& args, RunOptions opts) {
    opts.cwd = dir.path();
    opts.env["PATH"] = dir.path() + "/bin";
    return run_velmor(args, opts);
}

}  // namespace testsupport
