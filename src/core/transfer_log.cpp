/*
 * Writes a trace of line bytes and protocol texts to one stdio stream. The byte calls and text()
 * open it through create() when they first have something to write, while eof(), flush() and the
 * destructor act only on a stream that is already open. With logging off, no call opens or writes
 * the file.
 */
#include "core/transfer_log.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace core {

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
    // fdopen() takes over the descriptor only when it succeeds; on failure it is still ours to
    // close.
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
