// SPDX-License-Identifier: MIT
// Runs a program as a child process for end-to-end tests: argv, standard
// input, environment, working directory; returns its output and status.
#pragma once

#include <sys/types.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

struct RunResult;

// A running child as the `watch` of RunOptions sees it.
struct Child {
    pid_t pid;
    const RunResult& so_far;  // output and terminal output up to now
    int tty = -1;              // master side of the child's terminal, or -1
    void type(const std::string& keys) const;  // into the child's terminal
};

struct RunOptions {
    std::string stdin_data;                       // written to the child's stdin, then closed
    std::map<std::string, std::string> env;       // added to / replacing the environment
    std::vector<std::string> unset_env;           // removed from the environment
    std::optional<std::string> cwd;               // working directory
    // With a terminal: the child gets a new session whose controlling
    // terminal is a pseudo-terminal, so /dev/tty works; `tty_input` is typed
    // into it (after `tty_delay_ms`) and what the child writes to /dev/tty
    // comes back in `tty_output`. Standard streams stay pipes.
    bool with_terminal = false;
    // With a terminal: standard error goes to it as well (and comes back in
    // `tty_output`), as when a user runs the program in a terminal.
    bool stderr_on_terminal = false;
    std::string tty_input;
    int tty_delay_ms = 200;
    // When set, `tty_input` is typed once the child's terminal output
    // contains this text (a question shown) instead of after the delay.
    std::string tty_input_when;
    int timeout_ms = 60000;  // the child is killed after this
    // Standard output is a pipe whose reader has gone (`velmor | head` after
    // head ended): writing to it raises SIGPIPE.
    bool stdout_reader_gone = false;
    // Called about every 20 ms while the child runs: a test waits here for
    // a condition (a question shown, a file grown) and then acts, for
    // example sends a signal.
    std::function<void(const Child&)> watch;
};

struct RunResult {
    int status = -1;  // exit status, or 128+signal
    bool timed_out = false;
    std::string out;
    std::string err;
    std::string tty_output;
    // The child's terminal settings as `stty -g` prints them, before it
    // started and after it ended (with_terminal only).
    std::string tty_settings_before;
    std::string tty_settings_after;
};

// `stty -g` of the terminal device `path` (the settings a program must leave
// as it found them).
std::string stty_settings(const std::string& path);

RunResult run_process(const std::string& program, const std::vector<std::string>& args,
                      const RunOptions& opts = {});

// A simulator in the background that names what it offers (a device, a
// test bed) on the first line of its standard output; its standard error
// goes to `log`, the variables in `unset_env` are not passed on. Stopped
// with SIGTERM when the object goes; throws when no first line comes
// within five seconds.
class AnnouncingChild {
public:
    AnnouncingChild(const std::vector<std::string>& argv, const std::string& log,
                    const std::vector<std::string>& unset_env = {});
    ~AnnouncingChild();
    AnnouncingChild(const AnnouncingChild&) = delete;
    AnnouncingChild& operator=(const AnnouncingChild&) = delete;
    const std::string& first_line() const { return first_line_; }

private:
    int pid_ = -1;
    std::string first_line_;
};

// The command line of a simulator of this build (rxsim, usbsim): it logs
// its events (-v) and records the packets it receives in `record`; `args`
// come before the profile, which is a file name in tools/rxsim/profiles or
// an absolute path.
std::vector<std::string> simulator_argv(const std::string& binary, const std::string& record,
                                        const std::string& profile, const std::vector<std::string>& args);

// The velmor binary of this build.
RunResult run_velmor(const std::vector<std::string>& args, const RunOptions& opts = {});
std::string velmor_binary();

// A fresh temporary directory, removed with its contents on destruction.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }
    void write(const std::string& name, const std::string& content) const;
    std::string read(const std::string& name) const;
    // The file's contents, or nothing where it is not there (yet).
    std::string read_or_empty(const std::string& name) const;

private:
    std::string path_;
};

std::string read_file(const std::string& path);

// True while process `pid` has `path` open (it is reading the input).
bool has_open(pid_t pid, const std::string& path);
void write_file(const std::string& path, const std::string& content);

// Source tree paths for fixtures and data.
std::string source_dir();

// The geodesy databases of the source tree copied into `dir`, for a run
// whose PATH leads nowhere else.
void copy_source_databases(const TempDir& dir);

// The time-zone-sensitive suites run under TZ=UTC and again under
// TZ=Europe/Zurich (UTC+1 in winter, UTC+2 in summer).
bool in_zurich();

}  // namespace testsupport
