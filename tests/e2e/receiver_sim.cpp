#include "receiver_sim.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

namespace testsupport {

RxSim::RxSim(const TempDir& dir, const std::string& profile, const std::vector<std::string>& args) : dir_(dir) {
    int out[2];
    if (pipe(out) != 0) throw std::runtime_error("pipe");
    std::vector<std::string> argv_s = {RXSIM_BINARY, "-v", "--record", dir.file("received.txt")};
    argv_s.insert(argv_s.end(), args.begin(), args.end());
    argv_s.push_back(profile[0] == '/' ? profile : source_dir() + "/tools/rxsim/profiles/" + profile);
    std::vector<char*> argv;
    for (auto& a : argv_s) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::string events = dir.file("rxsim.log");
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork");
    if (pid_ == 0) {
        int err = open(events.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(out[1], 1);
        if (err >= 0) dup2(err, 2);
        close(out[0]);
        close(out[1]);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(out[1]);
    // The first line is the device path.
    char c;
    pollfd p{out[0], POLLIN, 0};
    while (poll(&p, 1, 5000) > 0 && read(out[0], &c, 1) == 1 && c != '\n') device_ += c;
    close(out[0]);
    if (device_.empty()) throw std::runtime_error("rxsim did not start: " + events);
    dir.write("velmor.cfg", "port: \"" + device_ + "\";\n");
}

RxSim::~RxSim() {
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        int status;
        waitpid(pid_, &status, 0);
    }
}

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
