#include "core/prompt.hpp"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>

namespace core {

namespace {

// Raw, no-echo mode on the terminal for the life of the object.
class RawTerminal {
public:
    explicit RawTerminal(int fd) : fd_(fd) {
        if (tcgetattr(fd_, &saved_) != 0) return;
        termios raw = saved_;
        raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
        raw.c_cc[VMIN] = 1;
        raw.c_cc[VTIME] = 0;
        ok_ = tcsetattr(fd_, TCSANOW, &raw) == 0;
    }
    ~RawTerminal() {
        if (ok_) tcsetattr(fd_, TCSANOW, &saved_);
    }
    bool ok() const { return ok_; }

private:
    int fd_;
    termios saved_{};
    bool ok_ = false;
};

}  // namespace

int ask_yes_no(std::string_view question) {
    int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd >= 0) tcflush(fd, TCIFLUSH);  // keys typed before the question do not answer it

    if (question.empty())
        std::fputs("(Y/N)", stdout);
    else
        std::fprintf(stdout, "%.*s (Y/N)", static_cast<int>(question.size()), question.data());
    std::fflush(stdout);

    int answer = -1;
    if (fd >= 0) {
        RawTerminal raw(fd);
        if (raw.ok()) {
            for (int keys = 0; keys < 100; ++keys) {
                unsigned char c;
                if (read(fd, &c, 1) != 1) break;
                if (c == 'Y' || c == 'y') {
                    answer = 1;
                    break;
                }
                if (c == 'N' || c == 'n') {
                    answer = 0;
                    break;
                }
            }
        }
        close(fd);
    }
    std::fputs("\n", stdout);
    std::fflush(stdout);
    return answer;
}

}  // namespace core
