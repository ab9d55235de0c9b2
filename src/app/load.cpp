// SPDX-License-Identifier: MIT
#include "app/load.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <memory>

#include "app/file_formats.hpp"
#include "formats/reader.hpp"

extern char** environ;

namespace app {

using core::end_run;
using core::MSG_OPEN;
using core::MSG_READ;
using core::MSG_TEXT;
using core::MSG_WRITE;
using core::Reporter;
using core::Store;

namespace {

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

// An input that is not there or cannot be read ends the run with the
// reason: loading nothing would let the job go on as if it were empty.
void check_readable(Reporter& rep, const std::string& name) {
    errno = 0;
    std::unique_ptr<std::FILE, FileCloser> f(std::fopen(name.c_str(), "re"));
    int err = errno;
    struct stat st;
    if (f && fstat(fileno(f.get()), &st) == 0 && S_ISDIR(st.st_mode)) {
        f.reset();
        err = EISDIR;
    }
    if (!f) rep.fatal(MSG_OPEN, name + ": " + std::strerror(err ? err : EIO));
}

// A descriptor closed when it goes, also when a signal ends the run.
struct Descriptor {
    int fd = -1;
    explicit Descriptor(int f) : fd(f) {}
    ~Descriptor() {
        if (fd >= 0) ::close(fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
};

// Writes all of `data`; false on an error.
bool write_all(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// An input that is a pipe, a FIFO or a device (`sleep 60 | velmor -c
// /dev/stdin`), copied whole to a temporary file, which the readers then
// take like any other file: they try it in turn and so read it more than
// once. The open cannot wait (O_NONBLOCK), and the wait for its bytes sees
// the signals, so that a writer that never comes or never ends does not
// keep velmor from stopping. Empty for a regular file or a directory, and
// for a name that does not open (check_readable tells why).
TempFile copy_stream_input(Reporter& rep, const std::string& name) {
    Descriptor in(::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    struct stat st;
    if (in.fd < 0 || ::fstat(in.fd, &st) != 0 || S_ISREG(st.st_mode) || S_ISDIR(st.st_mode)) return TempFile();
    TempFile copy = temp_name("vm");
    Descriptor out(copy.empty() ? -1 : ::open(copy.path().c_str(), O_WRONLY | O_CLOEXEC));
    if (out.fd < 0) rep.fatal(MSG_OPEN, "a temporary copy of " + name);
    std::vector<char> buf(1 << 16);
    for (;;) {
        pollfd p[2] = {{in.fd, POLLIN, 0}, {rep.interrupt_fd(), POLLIN, 0}};
        int n = ::poll(p, p[1].fd >= 0 ? 2 : 1, -1);
        rep.check_interrupt();
        if (n < 0) {
            if (errno == EINTR) continue;
            rep.fatal(MSG_READ, name);
        }
        ssize_t got = ::read(in.fd, buf.data(), buf.size());
        if (got == 0) break;
        if (got < 0) {
            if (errno == EAGAIN || errno == EINTR) continue;
            rep.fatal(MSG_READ, name + ": " + std::strerror(errno));
        }
        if (!write_all(out.fd, buf.data(), static_cast<std::size_t>(got))) rep.fatal(MSG_WRITE, copy.path());
    }
    return copy;
}

// A file name as an argument of another program: one that starts with "-"
// would be taken for an option.
std::string as_argument(const std::string& name) { return name.starts_with("-") ? "./" + name : name; }

enum class Forwarded { text, nothing_waiting, pipe_ended };

// Forwards what the child printed to the message stream, a line at a time
// so that each gets the prefix of velmor's lines; `pending` holds a line not
// yet ended.
Forwarded forward_output(Reporter& rep, int fd, std::string& pending) {
    char buf[4096];
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n > 0) {
        pending.append(buf, static_cast<std::size_t>(n));
        std::size_t start = 0;
        for (std::size_t end; (end = pending.find('\n', start)) != std::string::npos; start = end + 1)
            rep.write_line(std::string_view(pending).substr(start, end - start));
        pending.erase(0, start);
        return Forwarded::text;
    }
    return n < 0 && (errno == EAGAIN || errno == EINTR) ? Forwarded::nothing_waiting : Forwarded::pipe_ended;
}

// Ends the child when a signal stops the run: SIGTERM, then SIGKILL for one
// that is still there after a second (it may ignore SIGTERM).
void stop_child(pid_t pid, int pidfd) {
    ::kill(pid, SIGTERM);
    int status;
    for (int turn = 0; turn < 100; ++turn) {
        if (::waitpid(pid, &status, WNOHANG) == pid) return;
        pollfd p{pidfd, POLLIN, 0};
        ::poll(&p, 1, 10);
    }
    ::kill(pid, SIGKILL);
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}

// Runs argv[0] found along PATH and waits for it; true on exit status 0.
// Its standard input is /dev/null and its standard output and error a pipe
// whose lines go to the message stream: what it prints must never land in
// the data velmor writes on standard output, nor unprefixed among velmor's
// messages. A signal meanwhile stops the child and
// then the run.
bool run_command(Reporter& rep, std::vector<std::string> args) {
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, out[1], 2);
    pid_t pid;
    int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (spawned != 0) {
        ::close(out[0]);
        return false;
    }
    ::fcntl(out[0], F_SETFL, O_NONBLOCK);
    // The child's end is a descriptor too; without one (an old kernel) its
    // end is looked for every 50 ms.
    int child = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    bool reading = true;
    std::string pending;
    int status = 0;
    for (;;) {
        pollfd p[3] = {{reading ? out[0] : -1, POLLIN, 0}, {child, POLLIN, 0}, {rep.interrupt_fd(), POLLIN, 0}};
        ::poll(p, 3, child >= 0 ? -1 : 50);
        if (p[2].revents != 0) {
            stop_child(pid, child);
            break;
        }
        if (p[0].revents != 0) reading = forward_output(rep, out[0], pending) != Forwarded::pipe_ended;
        pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            // What it wrote just before it ended; a descendant that keeps the
            // pipe open does not hold up the run.
            while (reading && forward_output(rep, out[0], pending) == Forwarded::text) {
            }
            break;
        }
        if (done < 0 && errno != EINTR) {
            status = -1;
            break;
        }
    }
    ::close(out[0]);
    if (child >= 0) ::close(child);
    // A last line without its line end.
    if (!pending.empty()) rep.write_line(pending);
    rep.check_interrupt();
    return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A file its reader recognised and cannot read ends the run.
[[noreturn]] void malformed(Reporter& rep, const FileFormat& f, const formats::ParseError& e, const std::string& file) {
    report_malformed(rep, f, e, file);
    end_run(255);
}

}  // namespace

void report_malformed(Reporter& rep, const FileFormat& f, const formats::ParseError& e, std::string_view file) {
    if (rep.before_report) rep.before_report();
    rep.write_line(parse_error_message(f, e, file), f.bell_on_parse_error);
    rep.failed = true;
}

TempFile& TempFile::operator=(TempFile&& o) noexcept {
    if (this != &o) {
        remove();
        path_ = std::move(o.path_);
        o.path_.clear();
    }
    return *this;
}

void TempFile::remove() {
    if (!path_.empty()) unlink(path_.c_str());
    path_.clear();
}

std::string temp_dir() {
    for (const char* var : {"TMPDIR", "TEMP", "TMP"})
        if (const char* v = std::getenv(var)) return v;
    return "/tmp";
}

TempFile temp_name(std::string_view prefix) {
    std::string name = temp_dir() + "/" + std::string(prefix) + "XXXXXX";
    int fd = mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) return TempFile();
    close(fd);
    return TempFile(std::move(name));
}

TempFile preprocess(Reporter& rep, const std::vector<std::string>& cpp, const std::string& name) {
    if (cpp.empty()) return TempFile();
    TempFile out = temp_name("vm");
    std::vector<std::string> args = cpp;
    args.push_back(as_argument(name));
    args.push_back(as_argument(out.path()));
    if (out.empty() || !run_command(rep, std::move(args))) {
        rep.note(MSG_TEXT, "error running CPP, resume with original file");
        return TempFile();
    }
    return out;
}

void lines_as_routes(Store& store, core::Format read) {
    if (read != core::Format::geojson && read != core::Format::kml) return;
    int next = 1;
    for (const core::Route* r : store.route_list) next = std::max(next, r->number + 1);
    for (core::Track* t : store.track_list) {
        for (core::Waypoint* p : t->points) p->new_segment = false;
        t->number = next++;
        store.route_list.push_back(t);
    }
    store.track_list.clear();
}

core::Format load_input(Reporter& rep, Store& store, const core::NameLimits& limits, const std::vector<std::string>& cpp,
               const std::string& name, terrakit::Context* geodesy, const core::Charset* charset,
               core::TimeBasis file_time) {
    // "-" is standard input, as for other tools.
    const std::string source = name == "-" ? std::string("/dev/stdin") : name;
    TempFile copy = copy_stream_input(rep, source);
    // The file read from here on; messages still name the input.
    const std::string& input = copy.empty() ? source : copy.path();
    check_readable(rep, input);
    // A format recognised by its content is so before any preprocessor: an
    // XML file is no input for one.
    for (const FileFormat& f : file_formats()) {
        if (f.recognition != Recognition::by_content) continue;
        std::unique_ptr<std::FILE, FileCloser> in(std::fopen(input.c_str(), "rbe"));
        if (!in || !f.looks_like(in.get())) continue;
        std::rewind(in.get());
        const formats::ReadResult r = f.read(formats::ReadInput{rep, store, limits, in.get(), name, geodesy, charset, file_time});
        if (r.ok()) return f.id;
        malformed(rep, f, r.error, name);
    }
    TempFile temp = preprocess(rep, cpp, input);
    const std::string& path = temp.empty() ? input : temp.path();
    const std::string& shown = temp.empty() ? name : temp.path();
    for (const FileFormat& f : file_formats()) {
        if (f.recognition != Recognition::by_reading) continue;
        std::unique_ptr<std::FILE, FileCloser> in(std::fopen(path.c_str(), "re"));
        if (!in) rep.fatal(MSG_OPEN, shown);
        const formats::ReadResult r = f.read(formats::ReadInput{rep, store, limits, in.get(), shown, geodesy, charset, file_time});
        if (r.ok()) return f.id;
        if (r.status == formats::ReadResult::Status::malformed) malformed(rep, f, r.error, shown);
        in.reset();
        store.clear();
    }
    rep.fatal(MSG_TEXT, "cannot identify data file format");
}

}  // namespace app
