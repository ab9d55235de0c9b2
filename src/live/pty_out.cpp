// SPDX-License-Identifier: MIT
#include "live/pty_out.hpp"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace live {

PtyOut::PtyOut(core::Reporter& rep, const std::string& link) {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    char name[128];
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0 ||
        ::ptsname_r(master_, name, sizeof name) != 0) {
        int err = errno;
        if (master_ >= 0) ::close(master_);
        master_ = -1;
        rep.fatal(core::MSG_TEXT, core::format("cannot create a pseudo-terminal: %s", std::strerror(err)));
    }
    name_ = name;
    // Raw, as a serial GPS line is: no echo back into our side, no line
    // editing of the sentences.
    termios t{};
    if (::tcgetattr(master_, &t) == 0) {
        ::cfmakeraw(&t);
        ::cfsetspeed(&t, B4800);
        ::tcsetattr(master_, TCSANOW, &t);
    }
    if (link.empty()) return;
    struct stat st{};
    if (::lstat(link.c_str(), &st) == 0 && !S_ISLNK(st.st_mode)) {
        ::close(master_);
        master_ = -1;
        rep.fatal(core::MSG_TEXT, link + " exists and is not a symbolic link (not replaced)");
    }
    // Placed by a rename, so that a reader never finds the path missing or
    // half made.
    std::string temp = link + ".velmor-link";
    ::unlink(temp.c_str());
    if (::symlink(name_.c_str(), temp.c_str()) != 0 || ::rename(temp.c_str(), link.c_str()) != 0) {
        int err = errno;
        ::unlink(temp.c_str());
        ::close(master_);
        master_ = -1;
        rep.fatal(core::MSG_TEXT, core::format("cannot make %s a link to %s: %s", link.c_str(), name_.c_str(),
                                               std::strerror(err)));
    }
    link_ = link;
}

PtyOut::~PtyOut() {
    if (!link_.empty()) {
        // Only a link that still names our terminal is ours to remove.
        char target[128];
        ssize_t n = ::readlink(link_.c_str(), target, sizeof target - 1);
        if (n > 0 && name_ == std::string(target, static_cast<std::size_t>(n))) ::unlink(link_.c_str());
    }
    if (master_ >= 0) ::close(master_);
}

void PtyOut::write(std::string_view text) {
    while (!text.empty()) {
        ssize_t n = ::write(master_, text.data(), text.size());
        if (n > 0) {
            text.remove_prefix(static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        return;  // full, or no reader: dropped
    }
}

}  // namespace live
