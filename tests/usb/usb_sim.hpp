// The simulated USB receiver (tools/usbsim) as a child process: a umockdev
// test bed with Garmin units that a program sees through libusb once it
// runs with the environment of env(). Stopped when the object goes.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "process.hpp"

namespace testsupport {

class UsbSim {
public:
    // `profile` is a file name in tools/rxsim/profiles or an absolute path.
    // The simulator logs its events (-v) and records the application
    // packets it receives.
    UsbSim(const TempDir& dir, const std::string& profile, const std::vector<std::string>& args = {});
    ~UsbSim();
    UsbSim(const UsbSim&) = delete;
    UsbSim& operator=(const UsbSim&) = delete;

    const std::string& root() const { return root_; }
    // What a child process needs to see the test bed: the preload library
    // and the test bed's directory (and, under AddressSanitizer, leave to
    // load a library ahead of its runtime).
    std::map<std::string, std::string> env() const;
    // Points this process at the test bed; it must run with the preload
    // library already (the tests' CTest environment gives it).
    void enter() const;

    std::string events() const;
    // Waits until the host has closed the device (at most two seconds).
    void wait_for_close() const;
    // Application packets received, "ID HEX" lines, once the host closed.
    std::string received() const;

private:
    const TempDir& dir_;
    AnnouncingChild child_;
    std::string root_;
};

// True when this process runs with umockdev's preload library.
bool umockdev_preloaded();

}  // namespace testsupport
