#include "receiver_sim.hpp"

#include <unistd.h>

#include <stdexcept>

namespace testsupport {

namespace {

std::vector<std::string> rxsim_args(const TempDir& dir, const std::string& profile,
                                    const std::vector<std::string>& args) {
    std::vector<std::string> a = {RXSIM_BINARY, "-v", "--record", dir.file("received.txt")};
    a.insert(a.end(), args.begin(), args.end());
    a.push_back(profile[0] == '/' ? profile : source_dir() + "/tools/rxsim/profiles/" + profile);
    return a;
}

}  // namespace

// The first line is the device path.
RxSim::RxSim(const TempDir& dir, const std::string& profile, const std::vector<std::string>& args)
    : dir_(dir), child_(rxsim_args(dir, profile, args), dir.file("rxsim.log")), device_(child_.first_line()) {
    dir.write("velmor.cfg", "port: \"" + device_ + "\";\n");
}

RxSim::~RxSim() = default;

std::string RxSim::events() const { return dir_.read("rxsim.log"); }

void RxSim::wait_for_close() const {
    for (int i = 0; i < 100 && events().find("host closed the line") == std::string::npos; ++i) usleep(10000);
}

std::string RxSim::received() const {
    wait_for_close();
    try {
        return dir_.read("received.txt");
    } catch (const std::exception&) {
        return "";
    }
}

RunResult run_velmor_in(const TempDir& dir, const std::vector<std::string>& args, RunOptions opts) {
    opts.cwd = dir.path();
    opts.env["PATH"] = dir.path() + "/bin";
    return run_velmor(args, opts);
}

}  // namespace testsupport
