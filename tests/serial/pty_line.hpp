// SPDX-License-Identifier: MIT
// A pseudo-terminal standing in for the receiver's line in in-process
// tests: the code under test opens the slave as its serial port, the test
// plays the device on the master. Frames are built here, apart from the
// program's own encoder, so that the two check each other.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace testsupport {

using Bytes = std::vector<std::uint8_t>;

// A device frame: DLE id size data checksum DLE ETX, DLEs doubled.
inline Bytes frame(std::uint8_t id, const Bytes& data) {
    Bytes f = {0x10, id};
    unsigned sum = id + static_cast<unsigned>(data.size());
    auto put = [&](std::uint8_t b) {
        f.push_back(b);
        if (b == 0x10) f.push_back(0x10);
    };
    put(static_cast<std::uint8_t>(data.size()));
    for (auto b : data) {
        sum += b;
        put(b);
    }
    put(static_cast<std::uint8_t>(0x100 - (sum & 0xFF)));
    f.push_back(0x10);
    f.push_back(0x03);
    return f;
}

inline Bytes ack_frame(std::uint8_t id) { return frame(6, {id, 0}); }
inline Bytes nak_frame() { return frame(21, {2, 0}); }

inline Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

class PtyLine {
public:
    PtyLine() {
        master_ = posix_openpt(O_RDWR | O_NOCTTY);
        if (master_ < 0 || grantpt(master_) || unlockpt(master_)) throw std::runtime_error("pty");
        path_ = ptsname(master_);
        termios t;
        tcgetattr(master_, &t);
        cfmakeraw(&t);
        tcsetattr(master_, TCSANOW, &t);
        fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
    }
    ~PtyLine() { close(master_); }
    PtyLine(const PtyLine&) = delete;
    PtyLine& operator=(const PtyLine&) = delete;

    const std::string& path() const { return path_; }
    int master() const { return master_; }

    // What the device sends; it waits in the line until the host reads.
    void device_sends(const Bytes& b) const {
        std::size_t done = 0;
        while (done < b.size()) {
            ssize_t n = write(master_, b.data() + done, b.size() - done);
            if (n > 0) done += static_cast<std::size_t>(n);
            else usleep(1000);
        }
    }

    // Everything the host has written so far.
    Bytes host_sent() const {
        Bytes out;
        std::uint8_t buf[4096];
        for (;;) {
            pollfd p{master_, POLLIN, 0};
            if (poll(&p, 1, 20) <= 0 || !(p.revents & POLLIN)) break;
            ssize_t n = read(master_, buf, sizeof buf);
            if (n <= 0) break;
            out.insert(out.end(), buf, buf + n);
        }
        return out;
    }

private:
    int master_ = -1;
    std::string path_;
};

}  // namespace testsupport
