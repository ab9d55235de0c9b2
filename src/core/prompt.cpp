// SPDX-License-Identifier: MIT
#include "core/prompt.hpp"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace core {

namespace {

void put(int fd, std::string_view text) {
    while (!text.empty()) {
        ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        text.remove_prefix(static_cast<std::size_t>(n));
    }
}

// The terminal in single-key, no-echo mode for the life of the object; the
// settings found come back, and the line is ended, however the question ends.
class Terminal {
public:
    Terminal() {
        fd_ = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (fd_ < 0 || ::tcgetattr(fd_, &saved_) != 0) return;
        termios raw = saved_;
        raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
        raw.c_cc[VMIN] = 1;
        raw.c_cc[VTIME] = 0;
        // Keys typed before the question do not answer it.
        ok_ = ::tcsetattr(fd_, TCSAFLUSH, &raw) == 0;
    }
    ~Terminal() {
        if (ok_) {
            put(fd_, "\n");
            ::tcsetattr(fd_, TCSANOW, &saved_);
        }
        if (fd_ >= 0) ::close(fd_);
    }
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    bool ok() const { return ok_; }
    int fd() const { return fd_; }

private:
    int fd_ = -1;
    termios saved_{};
    bool ok_ = false;
};

// The next key, or -1 when the terminal is gone. Waits with the run's
// signal descriptor, so that Ctrl-C ends the wait (and the run).
int next_key(const Reporter& rep, int fd) {
    for (;;) {
        pollfd p[2] = {{fd, POLLIN, 0}, {rep.interrupt_fd(), POLLIN, 0}};
        int n = ::poll(p, p[1].fd >= 0 ? 2 : 1, -1);
        if (n < 0 && errno != EINTR) return -1;
        rep.check_interrupt();
        if (n <= 0 || p[0].revents == 0) continue;
        unsigned char c;
        ssize_t got = ::read(fd, &c, 1);
        if (got == 1) return c;
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        return -1;
    }
}

}  // namespace

Answer ask_yes_no(const Reporter& rep, std::string_view question) {
    rep.check_interrupt();  // a run already stopped asks nothing
    Terminal term;
    if (!term.ok()) return Answer::no_terminal;
    // Named like every other line of ours, so that a log of the terminal
    // tells whose question it was.
    std::string text = std::string(program_name) + ": ";
    text += question;
    text += question.empty() ? "(Y/N)" : " (Y/N)";
    put(term.fd(), text);
    for (int keys = 0; keys < 100; ++keys) {
        int c = next_key(rep, term.fd());
        if (c == 'Y' || c == 'y') return Answer::yes;
        if (c == 'N' || c == 'n') return Answer::no;
        if (c < 0) break;
    }
    return Answer::none;
}

}  // namespace core
