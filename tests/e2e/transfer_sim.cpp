/*
 * Starts rxsim as a child process, reads its terminal's device path through a pipe and passes that
 * path to velmor in velmor.cfg. A Session needs connect before velmor, or the run has no port from
 * the simulator. The child runs until its Simulator is destroyed.
 */
#include "transfer_sim.hpp"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace transfertest {

Simulator::Simulator(const std::string& profile, const std::vector<std::string>& args) {
    int out[2];
    if (pipe(out) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    posix_spawn_file_actions_addclose(&fa, out[0]);
    posix_spawn_file_actions_addclose(&fa, out[1]);
    std::vector<std::string> argv_s{RXSIM_BINARY};
    argv_s.insert(argv_s.end(), args.begin(), args.end());
    argv_s.push_back(profile);
    std::vector<char*> argv;
    // These pointers refer to the strings in argv_s, so it must be complete before this loop and
    // stay unchanged until the spawn.
    for (auto& a : argv_s) argv.push_back(a.data());
    argv.push_back(nullptr);
    int rc = posix_spawn(&pid_, RXSIM_BINARY, &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    // With the parent's write end closed, the read below sees end of file if rxsim exits early
    // instead of waiting out the timeout.
    close(out[1]);
    if (rc != 0) {
        close(out[0]);
        throw std::runtime_error("cannot start rxsim");
    }
    // The first line is the device path of its terminal.
    char c;
    for (;;) {
        pollfd p{out[0], POLLIN, 0};
        // The 5 seconds apply to each byte, not to the whole line; timeout, error and end of file
        // also end the loop, keeping what was read so far.
        if (poll(&p, 1, 5000) <= 0 || read(out[0], &c, 1) != 1 || c == '\n') break;
        device_ += c;
    }
    close(out[0]);
    if (device_.empty()) throw std::runtime_error("rxsim gave no device");
}

Simulator::~Simulator() {
    // A pid of -1 must not reach kill, which would then signal every process the user may signal.
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        int status;
        // Waits without a limit until the child has exited, and reaps it so that no zombie stays
        // behind.
        waitpid(pid_, &status, 0);
    }
}

std::string profile_path(const std::string& name) { return testsupport::source_dir() + "/tools/rxsim/profiles/" + name; }
std::string golden_path(const std::string& name) { return testsupport::source_dir() + "/tests/e2e/golden/" + name; }

void expect_golden(const std::string& name, const std::string& actual) {
    const char* update = std::getenv("VELMOR_UPDATE_GOLDEN");
    if (update && *update == '1') {
        testsupport::write_file(golden_path(name), actual);
        return;
    }
    std::string expected = testsupport::read_file(golden_path(name));
    EXPECT_EQ(actual, expected) << "golden file " << name;
}

void Session::connect(const Simulator& sim) const { dir.write("velmor.cfg", "port: \"" + sim.device() + "\";\n"); }

Session::Session() {
    opts.cwd = dir.path();
    opts.env["PATH"] = dir.path() + "/bin";
    opts.timeout_ms = 60000;
}

testsupport::RunResult Session::velmor(const std::vector<std::string>& args) const {
    return testsupport::run_velmor(args, opts);
}

std::string transfers_of_record(const std::string& record) {
    std::istringstream in(record);
    std::string line, out;
    bool started = false;
    while (std::getline(in, line)) {
        std::string id = line.substr(0, line.find(' '));
        if (id == "6") continue;
        // Never reset, so later records packets and everything between them are kept.
        if (id == "27") started = true;
        if (started) out += line + "\n";
    }
    return out;
}

}  // namespace transfertest
