// SPDX-License-Identifier: MIT
// Opening files that velmor did not make (the configuration, the transfer
// log) without ever blocking: a FIFO or a device in their place would stop
// the run in open() or read() until someone writes to it. The file is
// opened with O_NONBLOCK, which a FIFO cannot hold up, and kept only when
// fstat shows a regular file.
#pragma once

#include <sys/types.h>

#include <string>

namespace core {

struct Opened {
    int fd = -1;
    int error = 0;         // errno of a failed open
    bool special = false;  // it opened, but is no regular file (closed again)
    explicit operator bool() const { return fd >= 0; }
};

// open(path, flags | O_NONBLOCK | O_CLOEXEC, mode), then the check; the
// descriptor that comes back blocks again as usual.
Opened open_regular(const std::string& path, int flags, mode_t mode = 0);

// Why it did not open: "not a regular file" or the text of its errno.
std::string open_failure_text(const Opened& o);

}  // namespace core
