/*
 * Starts the simulator as a child process, takes the device path from the first line it prints and
 * writes it into velmor.cfg. An RxSim must therefore exist before run_velmor_in runs in the same
 * directory. Received packets are read after waiting for the log to report the closed line.
 */
#include "receiver_sim.hpp"

#include <unistd.h>

namespace testsupport {

// The first line is the device path.
RxSim::RxSim(const TempDir& dir, const std::string& profile, const std::vector<std::string>& args)
    : dir_(dir),
      child_(simulator_argv(RXSIM_BINARY, dir.file("received.txt"), profile, args), dir.file("rxsim.log")),
      device_(child_.first_line()) {
    dir.write("velmor.cfg", "port: \"" + device_ + "\";\n");
}

RxSim::~RxSim() = default;

std::string RxSim::events() const { return dir_.read("rxsim.log"); }

void RxSim::wait_for_close() const {
    // After 100 polls of 10 ms it returns without reporting a failure.
    for (int i = 0; i < 100 && events().find("host closed the line") == std::string::npos; ++i) usleep(10000);
}

std::string RxSim::received() const {
    wait_for_close();
    return dir_.read_or_empty("received.txt");
}

RunResult run_velmor_in(const TempDir& dir, const std::vector<std::string>& args, RunOptions opts) {
    opts.cwd = dir.path();
    opts.env["PATH"] = dir.path() + "/bin";
    return run_velmor(args, opts);
}

}  // namespace testsupport
