#include "serial/port.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "core/text.hpp"

namespace serial {

namespace {

using Clock = std::chrono::steady_clock;

// Milliseconds left until `deadline`, rounded up so that a wait ends only
// once strictly more than the time-out has passed.
int ms_left(Clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now()).count();
    if (left < 0) return -1;
    return static_cast<int>(left / 1000 + 1);
}

}  // namespace

std::optional<std::string> device_path(std::string_view name) {
    if (name.find('/') != std::string_view::npos) return std::string(name);
    static constexpr struct {
        const char* name;
        const char* device;
    } ports[] = {
        {"com1", "/dev/ttyS0"}, {"com2", "/dev/ttyS1"}, {"com3", "/dev/ttyS2"},
        {"com4", "/dev/ttyS3"}, {"aux", "/dev/ttyS0"},
    };
    for (const auto& p : ports)
        if (core::equal_nocase(name, p.name)) return std::string(p.device);
    return std::nullopt;
}

// ---- transfer log ----

TransferLog::TransferLog(bool enabled, std::string path) : enabled_(enabled), path_(std::move(path)) {}

TransferLog::~TransferLog() {
    if (f_) std::fclose(f_);
}

bool TransferLog::create() {
    // The log tells where the user has been: private to the user, and never
    // written through a link that someone else may have put in its place.
    int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    f_ = ::fdopen(fd, "w");
    if (!f_) ::close(fd);
    return f_ != nullptr;
}

bool TransferLog::is_link() const {
    struct stat st;
    return enabled_ && ::lstat(path_.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

bool TransferLog::ensure_open() {
    if (!enabled_) return false;
    return f_ != nullptr || create();
}

void TransferLog::byte_line(const char* dir, int byte) {
    if (!ensure_open()) return;
    if (byte >= 0x21 && byte <= 0x7E)
        std::fprintf(f_, "%s0x%02x %c\n", dir, static_cast<unsigned>(byte), byte);
    else
        std::fprintf(f_, "%s0x%02x\n", dir, static_cast<unsigned>(byte));
}

void TransferLog::sent(int byte) { byte_line("-> ", byte); }
void TransferLog::received(int byte) { byte_line("<- ", byte); }

void TransferLog::eof() {
    if (!enabled_ || !f_) return;
    std::fputs("<- EOF\n", f_);
    std::fflush(f_);
}

int TransferLog::text(const char* s, bool end_line) {
    if (!s) return -1;
    if (!enabled_) return 0;
    if (text_failed_) return -1;
    if (!f_ && !create()) {
        text_failed_ = true;
        return -1;
    }
    std::fputs(s, f_);
    std::fputc(end_line ? '\n' : ' ', f_);
    return 0;
}

void TransferLog::flush() {
    if (f_) std::fflush(f_);
}

// ---- port ----

Port::Port(core::Reporter& rep, TransferLog& log, const char* port_name) : rep_(rep), log_(log) {
    if (!port_name) rep_.fatal(core::MSG_TEXT, "no com port specified");
    auto path = device_path(port_name);
    if (!path) rep_.fatal(core::MSG_TEXT, "no such com port");
    if (log_.is_link()) rep_.fatal(core::MSG_OPEN, log_.path() + ": a symbolic link, not followed");

    // Never become the controlling terminal; non-blocking so that every
    // wait is a poll() with its own deadline.
    fd_ = ::open(path->c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    bool ok = fd_ >= 0;
    // TIOCEXCL keeps other programs out; the lock also keeps out a second
    // velmor running as root, which TIOCEXCL lets through.
    ok = ok && ::flock(fd_, LOCK_EX | LOCK_NB) == 0;
    ok = ok && ::tcgetattr(fd_, &saved_) == 0;
    if (ok) {
        restore_ = true;
        ::ioctl(fd_, TIOCEXCL);
        termios t = saved_;
        ::cfmakeraw(&t);
        t.c_cflag &= static_cast<tcflag_t>(~(CSIZE | PARENB | CSTOPB | CRTSCTS));
        t.c_cflag |= CS8 | CLOCAL | CREAD;
        t.c_iflag &= static_cast<tcflag_t>(~(IXON | IXOFF | IXANY));
        t.c_cc[VMIN] = 0;
        t.c_cc[VTIME] = 0;
        ok = ::cfsetispeed(&t, B9600) == 0 && ::cfsetospeed(&t, B9600) == 0 && ::tcsetattr(fd_, TCSANOW, &t) == 0;
    }
    if (!ok) {
        if (fd_ >= 0) {
            if (restore_) ::tcsetattr(fd_, TCSANOW, &saved_);
            ::close(fd_);
            fd_ = -1;
        }
        restore_ = false;
        rep_.fatal(core::MSG_INIT, port_name);
    }
    ::tcflush(fd_, TCIFLUSH);
}

Port::~Port() {
    if (fd_ < 0) return;
    if (restore_) {
        // Let the last packet (the power-off command) leave before the line
        // settings change; bounded, so that a stuck line cannot hang the exit.
        auto deadline = Clock::now() + std::chrono::seconds(1);
        int pending = 0;
        while (::ioctl(fd_, TIOCOUTQ, &pending) == 0 && pending > 0 && Clock::now() < deadline) ::usleep(2000);
        ::ioctl(fd_, TIOCNXCL);
        ::tcsetattr(fd_, TCSANOW, &saved_);
    }
    ::close(fd_);
}

int Port::wait(short events, int timeout_ms) {
    // The run's signal descriptor is watched with the line, so that Ctrl-C
    // ends a wait at once instead of after the time-out.
    pollfd p[2] = {{fd_, events, 0}, {rep_.interrupt_fd(), POLLIN, 0}};
    int n = ::poll(p, p[1].fd >= 0 ? 2 : 1, timeout_ms);
    if (n > 0 && p[1].revents != 0) rep_.check_interrupt();
    return n > 0 ? p[0].revents : 0;  // EINTR: the caller's deadline decides
}

bool Port::fill(int timeout_ms) {
    if (wait(POLLIN, timeout_ms) == 0) return false;
    ssize_t got = ::read(fd_, buf_, sizeof buf_);
    if (got > 0) {
        head_ = 0;
        tail_ = static_cast<std::size_t>(got);
        return true;
    }
    if (got < 0 && (errno == EAGAIN || errno == EINTR)) return false;
    // Readable by poll, yet nothing to take: the device went away.
    rep_.fatal(core::MSG_TEXT, "invalid buffer while reading from com port");
}

int Port::getc() {
    log_.ensure_open();
    if (head_ == tail_) {
        auto deadline = Clock::now() + std::chrono::milliseconds(rx_timeout_ms_);
        for (;;) {
            int left = ms_left(deadline);
            if (left < 0) {
                log_.eof();
                return -1;
            }
            if (fill(left)) break;
        }
    }
    int c = buf_[head_++];
    log_.received(c);
    return c;
}

std::size_t Port::put_block(std::span<const std::uint8_t> bytes) {
    log_.ensure_open();
    for (std::uint8_t b : bytes) log_.sent(b);
    std::size_t done = 0;
    Clock::time_point deadline{};
    bool waiting = false;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            waiting = false;
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR) return done;
        if (!waiting) {
            deadline = Clock::now() + std::chrono::seconds(tx_timeout);
            waiting = true;
        }
        int left = ms_left(deadline);
        if (left < 0) return done;
        wait(POLLOUT, left);
    }
    return done;
}

int Port::putc(int c) {
    log_.ensure_open();
    log_.sent(c);
    if (c < 0 || c > 255) {
        rep_.report(false, core::MSG_TEXT, "invalid output for com port");
        return -1;
    }
    auto b = static_cast<std::uint8_t>(c);
    Clock::time_point deadline{};
    bool waiting = false;
    for (;;) {
        ssize_t n = ::write(fd_, &b, 1);
        if (n == 1) return c;
        if (n < 0 && errno != EAGAIN && errno != EINTR) return -1;
        if (!waiting) {
            deadline = Clock::now() + std::chrono::seconds(tx_timeout);
            waiting = true;
        }
        int left = ms_left(deadline);
        if (left < 0) return -1;
        wait(POLLOUT, left);
    }
}

}  // namespace serial
