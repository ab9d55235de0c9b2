// SPDX-License-Identifier: MIT
#include "core/transfer_log.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/regular_file.hpp"

namespace core {

TransferLog::TransferLog(bool enabled, std::string path) : enabled_(enabled), path_(std::move(path)) {}

TransferLog::~TransferLog() {
    if (f_) std::fclose(f_);
}

bool TransferLog::create() {
    // The log tells where the user has been: private to the user, and never
    // written through a link that someone else may have put in its place.
    // Nor into a FIFO or device, whose open or write could wait for ever.
    Opened o = open_regular(path_, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW, 0600);
    if (!o) return false;
    int fd = o.fd;
    f_ = ::fdopen(fd, "w");
    if (!f_) ::close(fd);
    return f_ != nullptr;
}

const char* TransferLog::unusable() const {
    struct stat st;
    if (!enabled_ || ::lstat(path_.c_str(), &st) != 0) return nullptr;
    if (S_ISLNK(st.st_mode)) return "a symbolic link, not followed";
    if (!S_ISREG(st.st_mode)) return "not a regular file";
    return nullptr;
}

bool TransferLog::ensure_open() {
    if (!enabled_) return false;
    return f_ != nullptr || create();
}

void TransferLog::byte_line(const char* dir, int byte) {
    if (!ensure_open()) return;
    // Space is left out along with the control codes: 0x41 logs as "0x41 A", 0x20 as hex alone.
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

}  // namespace core
