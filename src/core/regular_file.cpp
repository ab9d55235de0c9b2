// SPDX-License-Identifier: MIT
#include "core/regular_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace core {

// Sorts an open into a descriptor, a saved errno or the special flag, from which open_failure_text
// words the failure.
Opened open_regular(const std::string& path, int flags, mode_t mode) {
    Opened o;
    int fd = ::open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC, mode);
    if (fd < 0) {
        o.error = errno;
        return o;
    }
    struct stat st;
    // Testing the descriptor, not the path, checks the very file opened; a failed fstat counts as
    // special too.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        o.special = true;
        ::close(fd);
        return o;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    o.fd = fd;
    return o;
}

std::string open_failure_text(const Opened& o) {
    if (o.special) return "not a regular file";
    // Error 0, as in a default Opened, would read as success, so EIO replaces it.
    return std::strerror(o.error ? o.error : EIO);
}

}  // namespace core
