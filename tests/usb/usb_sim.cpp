#include "usb_sim.hpp"

#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>

namespace testsupport {

bool umockdev_preloaded() {
    const char* p = std::getenv("LD_PRELOAD");
    return p && std::strstr(p, "libumockdev-preload");
}

UsbSim::UsbSim(const TempDir& dir, const std::string& profile, const std::vector<std::string>& args) : dir_(dir) {
    int out[2];
    if (pipe(out) != 0) throw std::runtime_error("pipe");
    std::vector<std::string> argv_s = {USBSIM_BINARY, "-v", "--record", dir.file("usb_received.txt")};
    argv_s.insert(argv_s.end(), args.begin(), args.end());
    argv_s.push_back(profile[0] == '/' ? profile : source_dir() + "/tools/rxsim/profiles/" + profile);
    std::vector<char*> argv;
    for (auto& a : argv_s) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::string events = dir.file("usbsim.log");
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork");
    if (pid_ == 0) {
        // The simulator builds the test bed; it does not live in one.
        unsetenv("LD_PRELOAD");
        unsetenv("UMOCKDEV_DIR");
        int err = open(events.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(out[1], 1);
        if (err >= 0) dup2(err, 2);
        close(out[0]);
        close(out[1]);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(out[1]);
    char c;
    pollfd p{out[0], POLLIN, 0};
    while (poll(&p, 1, 5000) > 0 && read(out[0], &c, 1) == 1 && c != '\n') root_ += c;
    close(out[0]);
    if (root_.empty()) throw std::runtime_error("usbsim did not start: " + events);
}

UsbSim::~UsbSim() {
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        int status;
        waitpid(pid_, &status, 0);
    }
}

std::map<std::string, std::string> UsbSim::env() const {
    return {{"LD_PRELOAD", "libumockdev-preload.so.0"},
            {"UMOCKDEV_DIR", root_},
            {"ASAN_OPTIONS", "verify_asan_link_order=0"},
            {"LSAN_OPTIONS", "suppressions=" + source_dir() + "/tests/usb/lsan.supp"}};
}

void UsbSim::enter() const { setenv("UMOCKDEV_DIR", root_.c_str(), 1); }

std::string UsbSim::events() const { return dir_.read("usbsim.log"); }

void UsbSim::wait_for_close() const {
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
    try {
        return dir_.read("usb_received.txt");
    } catch (const std::exception&) {
        return "";
    }
}

}  // namespace testsupport
