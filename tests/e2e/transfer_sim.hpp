// The receiver simulator for the end-to-end transfer tests: rxsim runs on a
// pseudo-terminal, and velmor runs against it from a directory whose
// velmor.cfg names that terminal as the port.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "process.hpp"

namespace transfertest {

class Simulator {
public:
    // Starts rxsim with the profile (a path) and extra arguments.
    explicit Simulator(const std::string& profile, const std::vector<std::string>& args = {});
    ~Simulator();
    Simulator(const Simulator&) = delete;
    Simulator& operator=(const Simulator&) = delete;

    const std::string& device() const { return device_; }

private:
    pid_t pid_ = -1;
    std::string device_;
};

std::string profile_path(const std::string& name);  // tools/rxsim/profiles/<name>
std::string golden_path(const std::string& name);   // tests/e2e/golden/<name>

// Compares with the golden file; VELMOR_UPDATE_GOLDEN=1 rewrites it instead.
void expect_golden(const std::string& name, const std::string& actual);

// A run directory with the simulator's port in its velmor.cfg.
struct Session {
    testsupport::TempDir dir;
    testsupport::RunOptions opts;
    Session();
    void connect(const Simulator& sim) const;  // writes velmor.cfg
    testsupport::RunResult velmor(const std::vector<std::string>& args) const;
};

// What the simulator recorded, without the host's acknowledgements and
// without what came before the first records packet: the transfers alone.
std::string transfers_of_record(const std::string& record);

}  // namespace transfertest
