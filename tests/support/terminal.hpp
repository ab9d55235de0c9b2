// SPDX-License-Identifier: MIT
// A pseudo-terminal for in-process tests of what a terminal shows: the code
// under test writes to `tty`, the test reads the master side.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace testsupport {

struct Terminal {
    int master = -1;
    std::FILE* tty = nullptr;  // null when no pseudo-terminal could be had

    Terminal() {
        master = posix_openpt(O_RDWR | O_NOCTTY);
        if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return;
        tty = std::fopen(ptsname(master), "w");
    }
    ~Terminal() {
        close_tty();
        if (master >= 0) close(master);
    }
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    void close_tty() {
        if (tty) std::fclose(tty);
        tty = nullptr;
    }
    // Everything written so far.
    std::string shown() {
        if (tty) std::fflush(tty);
        std::string text;
        char buf[512];
        pollfd p{master, POLLIN, 0};
        while (poll(&p, 1, 100) > 0) {
            ssize_t n = read(master, buf, sizeof buf);
            if (n <= 0) break;
            text.append(buf, static_cast<std::size_t>(n));
        }
        return text;
    }
};

}  // namespace testsupport
