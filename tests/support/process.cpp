// SPDX-License-Identifier: MIT
#include "process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

// Runs programs as children and hands back what they wrote, with file, directory and environment
// helpers beside it. run_process prepares arguments and environment before the fork; the child
// then wires its descriptors and execs, while the parent serves pipes and terminal from one poll
// loop until output has ended and the child is reaped. AnnouncingChild is the other launcher: its
// constructor returns once a first line has arrived, and its destructor stops the child that kept
// running meanwhile. TempDir holds the files such runs read and write.
extern char** environ;

namespace testsupport {

namespace {

void set_nonblock(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK); }

// Inherited variables come first, then removals, then additions, so a name in both unset_env and
// env ends up set. The map keeps one entry per name: with A=1 inherited and A=2 in o.env, the
// child gets just A=2.
std::vector<std::string> build_env(const RunOptions& o) {
    std::map<std::string, std::string> env;
    for (char** e = environ; *e; ++e) {
        std::string s(*e);
        auto eq = s.find('=');
        // The split is at the first '=', so "A=b=c" is A with the value "b=c". An entry without
        // '=' is dropped.
        if (eq != std::string::npos) env[s.substr(0, eq)] = s.substr(eq + 1);
    }
    for (const auto& u : o.unset_env) env.erase(u);
    for (const auto& [k, v] : o.env) env[k] = v;
    std::vector<std::string> out;
    for (const auto& [k, v] : env) out.push_back(k + "=" + v);
    return out;
}

}  // namespace

RunResult run_process(const std::string& program, const std::vector<std::string>& args, const RunOptions& o) {
    int in_pipe[2], out_pipe[2], err_pipe[2];
    if (pipe(in_pipe) || pipe(out_pipe) || pipe(err_pipe)) throw std::runtime_error("pipe failed");
    int master = -1;
    std::string slave_name;
    if (o.with_terminal) {
        // O_NOCTTY keeps the new terminal from becoming the controlling terminal of the test
        // process itself.
        master = posix_openpt(O_RDWR | O_NOCTTY);
        if (master < 0 || grantpt(master) || unlockpt(master)) throw std::runtime_error("pty failed");
        slave_name = ptsname(master);
    }
    RunResult r;
    // Read before the fork, while the child cannot have changed anything. stty_settings calls
    // run_process in turn, but without a terminal, so the recursion ends there.
    if (o.with_terminal) r.tty_settings_before = stty_settings(slave_name);

    std::vector<std::string> env = build_env(o);
    std::vector<char*> envp;
    // envp and argv point into the strings of env and argv_s, which must stay alive and unchanged
    // until execve.
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> argv_s{program};
    argv_s.insert(argv_s.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : argv_s) argv.push_back(a.data());
    argv.push_back(nullptr);

    pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        setsid();  // new session: no controlling terminal unless we give one
        int s = -1;
        if (o.with_terminal) {
            s = open(slave_name.c_str(), O_RDWR);  // becomes the controlling terminal
            // TIOCSCTTY needs a session leader without a controlling terminal, which setsid() has
            // just made of the child.
            if (s >= 0) ioctl(s, TIOCSCTTY, 0);
            close(master);
        }
        dup2(in_pipe[0], 0);
        dup2(out_pipe[1], 1);
        // With standard error on the terminal, nobody in the child keeps the write end of
        // err_pipe, so the parent soon sees its end and r.err stays empty.
        dup2(o.with_terminal && o.stderr_on_terminal && s >= 0 ? s : err_pipe[1], 2);
        if (s > 2) close(s);
        // The child must also drop in_pipe[1]: holding a write end of its own standard input, it
        // would never read end of file.
        for (int fd : {in_pipe[0], in_pipe[1], out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]}) close(fd);
        // Whatever else the test process holds is not the child's: the
        // descriptor tests look at what the child passes on.
        close_range(3, ~0U, 0);
        // The directory changes before execve, so a relative program path is resolved against
        // o.cwd. Status 126 means chdir failed, 127 that execve did.
        if (o.cwd && chdir(o.cwd->c_str()) != 0) _exit(126);
        execve(program.c_str(), argv.data(), envp.data());
        _exit(127);
    }
    // While the parent held a write end of the output pipes, its reads could never reach end of
    // file.
    close(in_pipe[0]);
    close(out_pipe[1]);
    close(err_pipe[1]);

    std::string pending_in = o.stdin_data;
    int in_fd = in_pipe[1];
    // One thread serves all descriptors. A blocking write of a long input would hang against a
    // child that is itself stuck on a full output pipe.
    set_nonblock(in_fd);
    set_nonblock(out_pipe[0]);
    set_nonblock(err_pipe[0]);
    if (master >= 0) set_nonblock(master);
    if (pending_in.empty()) {
        close(in_fd);
        in_fd = -1;
    }
    auto start = std::chrono::steady_clock::now();
    bool tty_sent = false;
    bool out_open = true, err_open = true;
    if (o.stdout_reader_gone) {
        close(out_pipe[0]);
        // The -1 keeps the descriptor out of the final close as well.
        out_pipe[0] = -1;
        out_open = false;
    }
    int status = 0;
    bool exited = false;
    char buf[65536];
    // The child's exit alone does not end the loop: output still in the pipes is read up to end of
    // file first.
    while (out_open || err_open || !exited) {
        auto elapsed =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
        // timed_out makes this happen once. The loop goes on to reap the child, whose status then
        // becomes 128 + 9 = 137 if the kill ended it.
        if (elapsed > o.timeout_ms && !r.timed_out) {
            r.timed_out = true;
            kill(pid, SIGKILL);
        }
        // The child is not yet reaped here, so its pid still belongs to it and a watcher can
        // signal it. r is passed by reference and grows from call to call.
        if (o.watch && !exited) o.watch(Child{pid, r, master});
        // The search covers all terminal output so far, so a question split over two reads is
        // still found.
        bool tty_due = o.tty_input_when.empty() ? elapsed >= o.tty_delay_ms
                                                : r.tty_output.find(o.tty_input_when) != std::string::npos;
        if (master >= 0 && !tty_sent && tty_due) {
            if (!o.tty_input.empty()) {
                ssize_t w = write(master, o.tty_input.data(), o.tty_input.size());
                (void)w;
            }
            tty_sent = true;
        }
        std::vector<pollfd> fds;
        if (out_open) fds.push_back({out_pipe[0], POLLIN, 0});
        if (err_open) fds.push_back({err_pipe[0], POLLIN, 0});
        if (in_fd >= 0) fds.push_back({in_fd, POLLOUT, 0});
        if (master >= 0) fds.push_back({master, POLLIN, 0});
        // The 20 ms bound how long the time limit, the watcher and waitpid wait for their turn.
        // With no descriptor left this is a plain sleep.
        poll(fds.data(), fds.size(), 20);
        for (auto& p : fds) {
            if (p.fd == in_fd && (p.revents & (POLLOUT | POLLERR | POLLHUP))) {
                ssize_t w = write(in_fd, pending_in.data(), pending_in.size());
                // A pipe may take only part: if 65536 of 100000 bytes go in, 34464 stay for later
                // passes. The descriptor is closed once nothing is left, which gives the child its
                // end of file.
                if (w > 0) pending_in.erase(0, static_cast<std::size_t>(w));
                if (w < 0 && errno != EAGAIN) pending_in.clear();
                if (pending_in.empty()) {
                    close(in_fd);
                    in_fd = -1;
                }
            } else if (p.revents & (POLLIN | POLLHUP | POLLERR)) {
                ssize_t n = read(p.fd, buf, sizeof buf);
                if (n > 0) {
                    if (p.fd == out_pipe[0]) r.out.append(buf, static_cast<std::size_t>(n));
                    else if (p.fd == err_pipe[0]) r.err.append(buf, static_cast<std::size_t>(n));
                    else r.tty_output.append(buf, static_cast<std::size_t>(n));
                } else if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
                    // A failed read on the master closes nothing. On Linux it fails while no
                    // process has the terminal open, which can be before the child opens it as
                    // well as after, so the master stays in the poll set.
                    if (p.fd == out_pipe[0]) out_open = false;
                    else if (p.fd == err_pipe[0]) err_open = false;
                }
            }
        }
        if (!exited && waitpid(pid, &status, WNOHANG) == pid) exited = true;
    }
    if (in_fd >= 0) close(in_fd);
    if (out_pipe[0] >= 0) close(out_pipe[0]);
    close(err_pipe[0]);
    if (master >= 0) {
        // The terminal device exists only while the master is open, so the settings are read
        // before the close.
        r.tty_settings_after = stty_settings(slave_name);
        close(master);
    }
    // For example, a child ended by SIGPIPE (13) gives 141, by SIGTERM (15) 143.
    if (WIFEXITED(status)) r.status = WEXITSTATUS(status);
    else if (WIFSIGNALED(status)) r.status = 128 + WTERMSIG(status);
    return r;
}

void Child::type(const std::string& keys) const {
    if (tty < 0) return;
    ssize_t w = write(tty, keys.data(), keys.size());
    (void)w;
}

std::string stty_settings(const std::string& path) {
    RunResult r = run_process("/usr/bin/stty", {"-F", path, "-g"}, RunOptions{});
    if (r.status != 0) throw std::runtime_error("stty -F " + path + ": " + r.err);
    return r.out;
}

std::string velmor_binary() { return VELMOR_BINARY; }
std::string source_dir() { return VELMOR_SOURCE_DIR; }

// The profile goes last. "x.cfg" becomes <source>/tools/rxsim/profiles/x.cfg, "/tmp/x.cfg" stays
// as it is.
std::vector<std::string> simulator_argv(const std::string& binary, const std::string& record,
                                        const std::string& profile, const std::vector<std::string>& args) {
    std::vector<std::string> a = {binary, "-v", "--record", record};
    a.insert(a.end(), args.begin(), args.end());
    a.push_back(profile[0] == '/' ? profile : source_dir() + "/tools/rxsim/profiles/" + profile);
    return a;
}

void copy_source_databases(const TempDir& dir) {
    for (const char* db : {"ell.cfg", "datum.cfg", "grid.cfg"}) dir.write(db, read_file(source_dir() + "/data/" + db));
}

bool in_zurich() {
    const char* tz = std::getenv("TZ");
    return tz && std::string(tz) == "Europe/Zurich";
}

RunResult run_velmor(const std::vector<std::string>& args, const RunOptions& opts) {
    return run_process(velmor_binary(), args, opts);
}

TempDir::TempDir() {
    // mkdtemp writes the final name over the X's, so it needs this modifiable string, which
    // afterwards holds the real path.
    std::string tmpl = (std::filesystem::temp_directory_path() / "velmor-test-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    path_ = tmpl;
}

TempDir::~TempDir() {
    std::error_code ec;
    // The error_code overload reports failure without throwing, which a destructor must not do. A
    // directory that cannot be removed is left behind.
    std::filesystem::remove_all(path_, ec);
}

void TempDir::write(const std::string& name, const std::string& content) const { write_file(file(name), content); }
std::string TempDir::read(const std::string& name) const { return read_file(file(name)); }

// A file that cannot be opened and an empty one look the same to the caller.
std::string TempDir::read_or_empty(const std::string& name) const {
    try {
        return read(name);
    } catch (const std::exception&) {
        return "";
    }
}

// Compares the link text under /proc/<pid>/fd, so `path` must be absolute and spelled as the
// kernel reports it, with symbolic links resolved. A process that has gone gives false.
bool has_open(pid_t pid, const std::string& path) {
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
        std::error_code ec2;
        if (std::filesystem::read_symlink(e.path(), ec2) == path) return true;
    }
    return false;
}

std::string read_file(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    if (!f) throw std::runtime_error("cannot read " + path);
    std::ostringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

void write_file(const std::string& path, const std::string& content) {
    std::ofstream f(path, std::ios::binary);
    f << content;
    if (!f) throw std::runtime_error("cannot write " + path);
}

AnnouncingChild::AnnouncingChild(const std::vector<std::string>& args, const std::string& log,
                                 const std::vector<std::string>& unset_env) {
    int out[2];
    if (pipe(out) != 0) throw std::runtime_error("pipe");
    std::vector<std::string> argv_s = args;
    std::vector<char*> argv;
    for (auto& a : argv_s) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork");
    if (pid_ == 0) {
        for (const auto& v : unset_env) unsetenv(v.c_str());
        int err = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(out[1], 1);
        if (err >= 0) dup2(err, 2);
        close(out[0]);
        close(out[1]);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(out[1]);
    char c;
    // The five seconds apply to each byte, not to the whole line. Reading stops at the newline,
    // which is not kept.
    pollfd p{out[0], POLLIN, 0};
    while (poll(&p, 1, 5000) > 0 && read(out[0], &c, 1) == 1 && c != '\n') first_line_ += c;
    // From here the child's standard output has no reader, so a simulator must print nothing there
    // after its first line.
    close(out[0]);
    if (first_line_.empty()) {
        // The destructor does not run when the constructor throws, so the child is stopped and
        // reaped here.
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
        throw std::runtime_error(args[0] + " did not start: " + log);
    }
}

AnnouncingChild::~AnnouncingChild() {
    kill(pid_, SIGTERM);
    int status;
    // Blocks until the child has ended, so it must exit on SIGTERM.
    waitpid(pid_, &status, 0);
}

}  // namespace testsupport
