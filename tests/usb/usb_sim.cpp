/*
 * Runs the receiver simulator as a child process and takes the first line it prints as the root of
 * the test bed. That root goes into the environment of this process or of another child, which is
 * how libusb gets to see the simulated units. What happened is read back from two files in the
 * test's directory, the event log and the packet record, the latter only after waiting for the
 * host to close.
 */
#include "usb_sim.hpp"

#include <stdlib.h>
#include <unistd.h>

#include <cstring>

namespace testsupport {

bool umockdev_preloaded() {
    const char* p = std::getenv("LD_PRELOAD");
    return p && std::strstr(p, "libumockdev-preload");
}

// The simulator builds the test bed; it does not live in one. The first
// line is the test bed's directory.
UsbSim::UsbSim(const TempDir& dir, const std::string& profile, const std::vector<std::string>& args)
    : dir_(dir),
      child_(simulator_argv(USBSIM_BINARY, dir.file("usb_received.txt"), profile, args), dir.file("usbsim.log"),
             {"LD_PRELOAD", "UMOCKDEV_DIR"}),
      root_(child_.first_line()) {}

UsbSim::~UsbSim() = default;

std::map<std::string, std::string> UsbSim::env() const {
    return {{"LD_PRELOAD", "libumockdev-preload.so.0"},
            {"UMOCKDEV_DIR", root_},
            {"ASAN_OPTIONS", "verify_asan_link_order=0"},
            {"LSAN_OPTIONS", "suppressions=" + source_dir() + "/tests/usb/lsan.supp"}};
}

// An earlier value is overwritten, so a test can start one simulator after another.
void UsbSim::enter() const { setenv("UMOCKDEV_DIR", root_.c_str(), 1); }

std::string UsbSim::events() const { return dir_.read("usbsim.log"); }

void UsbSim::wait_for_close() const {
    // Running out of time is no error; the caller goes on with what the files hold.
    for (int i = 0; i < 200; ++i) {
        std::string ev = events();
        if (ev.find("host released the interface") != std::string::npos ||
            ev.find("host closed the device") != std::string::npos)
            return;
        usleep(10000);
    }
}

std::string UsbSim::received() const {
    wait_for_close();
    return dir_.read_or_empty("usb_received.txt");
}

}  // namespace testsupport
