// SPDX-License-Identifier: MIT
// The signals that end a run (SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGQUIT,
// SIGUSR1, SIGUSR2, SIGALRM) as events of the run. The handlers only note
// the signal and make a descriptor readable; the wait loops poll that
// descriptor beside the serial line and the terminal, and the long loops of
// a conversion look at the flag, so that the run ends by the ordinary
// unwinding of a fatal report (line and terminal restored, temporary files
// removed) and not by work inside a handler.
#pragma once

#include <signal.h>

#include <iterator>

namespace core {

// Every signal whose default action ends the process and that a user or a
// parent sends: without a handler it would end velmor on the spot, with the
// serial line left raw and temporary files left behind. SIGPIPE too:
// standard output piped into a reader that has gone (`| head`).
inline constexpr int handled_signals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM};

class Interrupts {
public:
    // Installs the handlers (a signal that was ignored when velmor started,
    // as under nohup, stays ignored). One object per process, owned by main.
    Interrupts();
    // Default dispositions back; a signal caught stays noted for reraise().
    ~Interrupts();
    Interrupts(const Interrupts&) = delete;
    Interrupts& operator=(const Interrupts&) = delete;

    // Readable once a signal has arrived (and then for good).
    int fd() const { return read_fd_; }
    // The first signal that arrived, 0 while none did. Later ones are
    // dropped, so a second Ctrl-C cannot cut the cleanup short.
    // Inline: the readers ask once a record.
    int caught() const { return *caught_; }

private:
    const volatile sig_atomic_t* caught_;
    int read_fd_ = -1;
    int write_fd_ = -1;
    struct sigaction saved_[std::size(handled_signals)]{};  // the dispositions found
};

// Exit status of a run ended by `sig` as a shell reports it (128 + sig).
inline int signal_status(int sig) { return 128 + sig; }

// Ends the process by `sig` with its default action, so that the parent sees
// how the run ended; returns only if that did not end it.
void reraise(int sig);

}  // namespace core
