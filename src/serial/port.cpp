// SPDX-License-Identifier: MIT
#include "serial/port.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "core/text.hpp"

namespace serial {

namespace {

// Milliseconds left until `deadline`, rounded up so that a wait ends only
// once strictly more than the time-out has passed.
int ms_left(Clock::time_point deadline) {
    // Counted in microseconds so that the remainder is not lost: 2500 left gives 3 ms, and 0 left
    // still gives 1 ms. Only a deadline already passed gives -1, which wait and read_byte take as
    // expired.
    auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now()).count();
    if (left < 0) return -1;
    return static_cast<int>(left / 1000 + 1);
}

speed_t speed_of(int baud) {
    switch (baud) {
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    default: return B0;
    }
}

}  // namespace

int nearest_standard_rate(long baud) {
    for (int r : standard_rates)
        if (baud >= r - r / 20 && baud <= r + r / 20) return r;
    return 0;
}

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

// ---- port ----

Port::Port(core::Reporter& rep, TransferLog& log, const char* port_name) : rep_(rep), log_(log) {
    if (!port_name) rep_.fatal(core::MSG_TEXT, "no com port specified");
    auto path = device_path(port_name);
    if (!path) rep_.fatal(core::MSG_TEXT, "no such com port");
    name_ = port_name;
    path_ = *path;
    label_ = port_label(name_, path_);
    if (const char* why = log_.unusable()) rep_.fatal(core::MSG_OPEN, log_.path() + ": " + why);

    // Never become the controlling terminal; non-blocking so that every
    // wait is a poll() with its own deadline.
    fd_ = ::open(path->c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) open_failed(errno);
    // TIOCEXCL keeps other programs out; the lock also keeps out a second
    // velmor running as root, which TIOCEXCL lets through.
    if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) open_failed(EBUSY);
    if (::tcgetattr(fd_, &saved_) != 0) open_failed(errno);
    restore_ = true;
    ::ioctl(fd_, TIOCEXCL);
    termios t = saved_;
    ::cfmakeraw(&t);
    t.c_cflag &= static_cast<tcflag_t>(~(CSIZE | PARENB | CSTOPB | CRTSCTS));
    t.c_cflag |= CS8 | CLOCAL | CREAD;
    t.c_iflag &= static_cast<tcflag_t>(~(IXON | IXOFF | IXANY));
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    if (::cfsetispeed(&t, B9600) != 0 || ::cfsetospeed(&t, B9600) != 0 || ::tcsetattr(fd_, TCSANOW, &t) != 0)
        open_failed(errno);
    ::tcflush(fd_, TCIFLUSH);
}

std::string port_label(const std::string& name, const std::string& path) {
    return name == path ? path : path + " (" + name + ")";
}

std::string open_failure(const std::string& name, const std::string& path, int err) {
    std::string reason;
    switch (err) {
    case ENOENT:
    case ENODEV:
    case ENXIO: reason = "no such device; is the receiver's cable plugged in, and is the port name right?"; break;
    case EACCES:
    case EPERM:
        reason = core::permission_reason(core::device_access(path),
                                         "a udev rule that gives the device to a group you are in "
                                         "(GROUP=\"dialout\", MODE=\"0660\")");
        break;
    case EBUSY:
    case EWOULDBLOCK: reason = "in use by another program; close it and try again"; break;
    case ENOTTY:
    case EINVAL: reason = "not a serial port"; break;
    default: reason = std::strerror(err);
    }
    return "cannot open " + port_label(name, path) + ": " + reason;
}

void Port::open_failed(int err) {
    if (fd_ >= 0) {
        if (restore_) ::tcsetattr(fd_, TCSANOW, &saved_);
        ::close(fd_);
        fd_ = -1;
    }
    restore_ = false;
    rep_.fatal(core::MSG_TEXT, open_failure(name_, path_, err));
}

void Port::disconnected() {
    gone_ = true;
    if (closing_) throw LineLost{};
    rep_.fatal(core::MSG_TEXT, "receiver disconnected");
}

void Port::send_failed(int step) {
    if (closing_) throw LineLost{};
    rep_.fatal(core::MSG_TEXT, core::format("send error (%d)", step));
}

void Port::begin_closing(Clock::time_point deadline) {
    closing_ = true;
    closing_deadline_ = deadline;
}

bool Port::set_rate(int baud) {
    speed_t s = speed_of(baud);
    termios t;
    if (s == B0 || ::tcgetattr(fd_, &t) != 0) return false;
    drain();
    if (::cfsetispeed(&t, s) != 0 || ::cfsetospeed(&t, s) != 0 || ::tcsetattr(fd_, TCSADRAIN, &t) != 0) return false;
    rate_ = baud;
    discard_input();
    return true;
}

void Port::drain() {
    // Not tcdrain(): it has no time-out, and a line that never takes the
    // bytes would hang the run.
    auto deadline = Clock::now() + std::chrono::seconds(1);
    int pending = 0;
    while (::ioctl(fd_, TIOCOUTQ, &pending) == 0 && pending > 0 && Clock::now() < deadline) ::usleep(200);
}

void Port::pause(int ms) {
    auto deadline = Clock::now() + std::chrono::milliseconds(ms);
    while (Clock::now() < deadline) wait(0, deadline);
}

void Port::discard_input() {
    ::tcflush(fd_, TCIFLUSH);
    head_ = tail_ = 0;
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

bool Port::wait(short events, Clock::time_point deadline) {
    // The last exchanges of an ending run get so long and no longer.
    if (closing_ && Clock::now() >= closing_deadline_) throw LineLost{};
    if (closing_ && closing_deadline_ < deadline) deadline = closing_deadline_;
    for (;;) {
        int left = ms_left(deadline);
        if (left < 0) return false;
        // While closing, the signal that ends the run has been seen already;
        // a loop that finishes its work first sees it between reads, so a
        // write (a frame, an ACK) is not cut off.
        bool writing = (events & POLLOUT) != 0 && rep_.on_signal != core::Reporter::OnSignal::end_run;
        pollfd p[2] = {{fd_, events, 0}, {closing_ || writing ? -1 : rep_.interrupt_fd(), POLLIN, 0}};
        int n = ::poll(p, p[1].fd >= 0 ? 2 : 1, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            disconnected();
        }
        if (n == 0) continue;  // the deadline decides, on the next turn
        if (p[1].fd >= 0 && p[1].revents != 0) {
            // Ends the run, or, for a loop that finishes its work first,
            // ends this wait as if it had passed.
            rep_.check_interrupt();
            return false;
        }
        // A hang-up with bytes still waiting lets them be read first.
        if (p[0].revents & events) return true;
        if (p[0].revents & (POLLHUP | POLLERR | POLLNVAL)) disconnected();
    }
}

// Overwrites buf_ from its start, so it may be called only when head_ has reached tail_. False
// means no bytes yet, not necessarily that the deadline has passed; read_byte checks that itself.
bool Port::fill(Clock::time_point deadline) {
    if (!wait(POLLIN, deadline)) return false;
    ssize_t got = ::read(fd_, buf_, sizeof buf_);
    if (got > 0) {
        head_ = 0;
        tail_ = static_cast<std::size_t>(got);
        return true;
    }
    if (got < 0 && (errno == EAGAIN || errno == EINTR)) return false;
    // Readable by poll, yet nothing to take (end of file, EIO): the device
    // went away.
    disconnected();
}

int Port::read_byte(Clock::time_point deadline) {
    log_.ensure_open();
    while (head_ == tail_) {
        if (fill(deadline)) break;
        if (ms_left(deadline) < 0) {
            log_.eof();
            return -1;
        }
    }
    int c = buf_[head_++];
    ++bytes_read_;
    log_.received(c);
    return c;
}

std::size_t Port::put_block(std::span<const std::uint8_t> bytes) {
    log_.ensure_open();
    // Logged before writing, so the log shows the whole block even when the count returned is
    // smaller.
    for (std::uint8_t b : bytes) log_.sent(b);
    std::size_t done = 0;
    Clock::time_point deadline{};
    bool waiting = false;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            // Progress ends the stall, so tx_timeout limits each pause and not the whole block. If
            // 12 of 20 bytes go out, the next write offers the remaining 8 with a fresh allowance.
            waiting = false;
            continue;
        }
        if (n < 0 && errno == EIO) disconnected();
        if (n < 0 && errno != EAGAIN && errno != EINTR) return done;
        if (!waiting) {
            deadline = Clock::now() + std::chrono::seconds(tx_timeout);
            waiting = true;
        }
        if (!wait(POLLOUT, deadline)) return done;
    }
    return done;
}

int Port::putc(int c) {
    if (c < 0 || c > 255) {
        log_.ensure_open();
        log_.sent(c);
        rep_.note(core::MSG_TEXT, "invalid output for com port");
        return -1;
    }
    const std::uint8_t b = static_cast<std::uint8_t>(c);
    return put_block(std::span<const std::uint8_t>(&b, 1)) == 1 ? c : -1;
}

}  // namespace serial
