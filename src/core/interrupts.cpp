// SPDX-License-Identifier: MIT
#include "core/interrupts.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <iterator>

namespace core {

namespace {

// A handler receives nothing but the signal number, so the little it must
// reach (the pipe to wake the wait loops, the first signal's number) has to
// be reachable without an argument: this is the one process-wide variable,
// and only the handler writes it.
struct HandlerState {
    volatile sig_atomic_t caught = 0;
    volatile sig_atomic_t write_fd = -1;
};
HandlerState handler_state;

extern "C" void on_signal(int sig) {
    if (handler_state.caught != 0) return;
    handler_state.caught = sig;
    int saved_errno = errno;
    char byte = static_cast<char>(sig);
    if (handler_state.write_fd >= 0) {
        ssize_t n = ::write(handler_state.write_fd, &byte, 1);
        (void)n;  // the pipe is empty before the first signal; nothing to retry
    }
    errno = saved_errno;
}

}  // namespace

Interrupts::Interrupts() : caught_(&handler_state.caught) {
    int p[2];
    if (::pipe2(p, O_CLOEXEC | O_NONBLOCK) == 0) {
        read_fd_ = p[0];
        write_fd_ = p[1];
    }
    handler_state.caught = 0;
    handler_state.write_fd = write_fd_;
    struct sigaction sa{};
    sa.sa_handler = on_signal;
    sigemptyset(&sa.sa_mask);
    for (int sig : handled_signals) sigaddset(&sa.sa_mask, sig);
    // Restarted calls keep stdio streams free of EINTR errors; the loops that
    // wait learn of the signal from the pipe, not from an interrupted call.
    sa.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < std::size(handled_signals); ++i) {
        ::sigaction(handled_signals[i], nullptr, &saved_[i]);
        if (saved_[i].sa_handler == SIG_IGN) continue;
        ::sigaction(handled_signals[i], &sa, nullptr);
    }
}

Interrupts::~Interrupts() {
    for (std::size_t i = 0; i < std::size(handled_signals); ++i) ::sigaction(handled_signals[i], &saved_[i], nullptr);
    handler_state.write_fd = -1;
    if (read_fd_ >= 0) ::close(read_fd_);
    if (write_fd_ >= 0) ::close(write_fd_);
}

void reraise(int sig) {
    struct sigaction sa{};
    sa.sa_handler = SIG_DFL;
    sigemptyset(&sa.sa_mask);
    ::sigaction(sig, &sa, nullptr);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
    ::raise(sig);
}

}  // namespace core
