// SPDX-License-Identifier: MIT
// Latency of --live: from the last byte of a PVT frame on the serial line to
// the flushed NMEA line on velmor's standard output, and velmor's CPU time
// per hour of 1 Hz fixes.
//
// This program is the unit: it opens a pseudo-terminal, starts the built
// velmor on it with `--live` and its standard output on a pipe, answers the
// product request (A800 and nothing else, as a GPS 18x), acknowledges
// velmor's packets and, after the start command, sends D800 records. For
// each record the time from the return of the write() of its last byte to
// the arrival of its GPVTG line (the last sentence of a fix without
// satellites) on the pipe is one sample. The unit waits for velmor's ACK of
// one record before it sends the next, as a unit does.
//
// Phase 1 sends `fixes` records `interval_ms` apart and prints the median,
// the 99th percentile and the largest latency. Phase 2 runs `idle_s`
// seconds at 1 Hz and gives velmor's CPU time (from /proc/PID/schedstat)
// per hour at that rate, its waits for the next record included.
//
// usage: live_latency [fixes [interval_ms [idle_s]]]   (1000 10 10)
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using Bytes = std::vector<std::uint8_t>;
constexpr std::uint8_t DLE = 0x10, ETX = 0x03;

void put(Bytes& b, const void* p, std::size_t n) {
    auto* c = static_cast<const std::uint8_t*>(p);
    b.insert(b.end(), c, c + n);
}

Bytes frame(std::uint8_t id, const Bytes& data) {
    Bytes f = {DLE, id};
    unsigned sum = id + static_cast<unsigned>(data.size());
    auto stuffed = [&](std::uint8_t b) {
        f.push_back(b);
        if (b == DLE) f.push_back(DLE);
    };
    stuffed(static_cast<std::uint8_t>(data.size()));
    for (std::uint8_t b : data) {
        sum += b;
        stuffed(b);
    }
    stuffed(static_cast<std::uint8_t>(-sum));
    f.push_back(DLE);
    f.push_back(ETX);
    return f;
}

Bytes d800(int n) {
    Bytes v;
    auto f32 = [&](double x) {
        float f = static_cast<float>(x);
        put(v, &f, 4);
    };
    auto f64 = [&](double x) { put(v, &x, 8); };
    std::int16_t fix = 3, leap = 18;
    std::uint32_t days = 13503;
    f32(548), f32(6.5), f32(4.5), f32(5);
    put(v, &fix, 2);
    f64(225023.0 + n);
    f64((47.5 + n * 1e-6) * M_PI / 180), f64(8.25 * M_PI / 180);
    f32(1), f32(1), f32(0), f32(-48);
    put(v, &leap, 2);
    put(v, &days, 4);
    return v;
}

// Frames from the host: DLE ID SIZE DATA CS DLE ETX, DLE stuffed.
struct Frames {
    Bytes in;
    bool next(std::uint8_t& id, Bytes& data) {
        for (;;) {
            auto start = std::find(in.begin(), in.end(), DLE);
            in.erase(in.begin(), start);
            if (in.size() < 2) return false;
            Bytes body;
            std::size_t i = 1;
            bool done = false;
            while (i < in.size()) {
                std::uint8_t b = in[i++];
                if (b != DLE) {
                    body.push_back(b);
                    continue;
                }
                if (i >= in.size()) return false;
                if (in[i] == DLE) {
                    body.push_back(DLE);
                    ++i;
                    continue;
                }
                if (in[i] == ETX) {
                    ++i;
                    done = true;
                }
                break;
            }
            if (!done) {
                if (i >= in.size()) return false;
                in.erase(in.begin());  // not a frame: look for the next start
                continue;
            }
            in.erase(in.begin(), in.begin() + static_cast<std::ptrdiff_t>(i));
            if (body.size() < 3) continue;
            id = body[0];
            data.assign(body.begin() + 2, body.end() - 1);
            return true;
        }
    }
};

long long cpu_ns(pid_t pid) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/schedstat");
    long long ns = -1;
    f >> ns;
    return ns;
}

class Unit {
public:
    Unit(int master, int out) : master_(master), out_(out) {}

    // Runs until `fixes` records have been sent and their lines seen.
    void stream(int fixes, int interval_ms, std::vector<double>* latencies_us) {
        int sent = 0, seen = 0;
        auto next = Clock::now();
        while (seen < fixes) {
            if (streaming_ && !awaiting_ && sent < fixes && Clock::now() >= next) {
                Bytes f = frame(51, d800(count_++));
                write_all(f);
                sent_at_.push_back(Clock::now());
                awaiting_ = true;
                ++sent;
                next += std::chrono::milliseconds(interval_ms);
            }
            int timeout = 100;
            if (streaming_ && !awaiting_ && sent < fixes) {
                auto left = std::chrono::duration_cast<std::chrono::milliseconds>(next - Clock::now()).count();
                timeout = static_cast<int>(std::clamp<long long>(left, 0, 100));
            }
            pollfd p[2] = {{master_, POLLIN, 0}, {out_, POLLIN, 0}};
            if (::poll(p, 2, timeout) < 0) continue;
            if (p[1].revents & POLLIN) {
                char buf[8192];
                ssize_t n = ::read(out_, buf, sizeof buf);
                auto at = Clock::now();
                if (n <= 0) throw std::runtime_error("velmor's output ended");
                lines_.append(buf, static_cast<std::size_t>(n));
                for (std::size_t pos; (pos = lines_.find("$GPVTG")) != std::string::npos;) {
                    std::size_t end = lines_.find("\r\n", pos);
                    if (end == std::string::npos) break;
                    lines_.erase(0, end + 2);
                    if (latencies_us)
                        latencies_us->push_back(
                            std::chrono::duration<double, std::micro>(at - sent_at_[static_cast<std::size_t>(seen_total_)]).count());
                    ++seen_total_;
                    ++seen;
                }
            }
            if (p[0].revents & POLLIN) read_host();
        }
    }

    // Until velmor has sent the start command.
    void until_streaming() {
        while (!streaming_) {
            pollfd p{master_, POLLIN, 0};
            if (::poll(&p, 1, 5000) <= 0) throw std::runtime_error("no start command from velmor");
            read_host();
        }
    }

private:
    void write_all(const Bytes& b) {
        std::size_t done = 0;
        while (done < b.size()) {
            ssize_t n = ::write(master_, b.data() + done, b.size() - done);
            if (n > 0) done += static_cast<std::size_t>(n);
        }
    }
    void ack(std::uint8_t id) { write_all(frame(6, {id, 0})); }

    void read_host() {
        std::uint8_t buf[4096];
        ssize_t n = ::read(master_, buf, sizeof buf);
        if (n <= 0) return;
        frames_.in.insert(frames_.in.end(), buf, buf + n);
        std::uint8_t id;
        Bytes data;
        while (frames_.next(id, data)) {
            if (id == 6) {
                awaiting_ = false;
                continue;
            }
            ack(id);
            if (id == 254) {
                Bytes product = {0x46, 0x04, 0x2C, 0x01};
                const char text[] = "GPS 18x Software Version 3.00";
                put(product, text, sizeof text);
                write_all(frame(255, product));
                Bytes protocols;
                for (auto [tag, n2] : {std::pair{'P', 0}, {'L', 1}, {'A', 10}, {'A', 800}, {'D', 800}}) {
                    protocols.push_back(static_cast<std::uint8_t>(tag));
                    protocols.push_back(static_cast<std::uint8_t>(n2 & 0xFF));
                    protocols.push_back(static_cast<std::uint8_t>(n2 >> 8));
                }
                write_all(frame(253, protocols));
            } else if (id == 10 && data.size() >= 2) {
                int command = data[0] | data[1] << 8;
                if (command == 49) streaming_ = true;
                if (command == 50) streaming_ = false;
            }
        }
    }

    int master_, out_;
    Frames frames_;
    std::string lines_;
    std::vector<Clock::time_point> sent_at_;
    int count_ = 0;
    long seen_total_ = 0;
    bool streaming_ = false, awaiting_ = false;
};

double percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    auto i = static_cast<std::size_t>(std::ceil(p * static_cast<double>(v.size()))) - 1;
    return v[std::min(i, v.size() - 1)];
}

}  // namespace

int main(int argc, char** argv) {
    int fixes = argc > 1 ? std::atoi(argv[1]) : 1000;
    int interval_ms = argc > 2 ? std::atoi(argv[2]) : 10;
    int idle_s = argc > 3 ? std::atoi(argv[3]) : 10;
    signal(SIGPIPE, SIG_IGN);

    int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
        std::perror("pseudo-terminal");
        return 1;
    }
    termios t;
    tcgetattr(master, &t);
    cfmakeraw(&t);
    tcsetattr(master, TCSANOW, &t);
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);

    std::string dir = (std::filesystem::temp_directory_path() / "velmor-live-XXXXXX").string();
    if (!mkdtemp(dir.data())) return 1;
    std::ofstream(dir + "/velmor.cfg") << "port: \"" << ptsname(master) << "\";\n";

    int out[2];
    if (pipe(out) != 0) return 1;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    posix_spawn_file_actions_addclose(&fa, out[0]);
    posix_spawn_file_actions_addopen(&fa, 2, (dir + "/stderr.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addchdir_np(&fa, dir.c_str());
    std::string bin = VELMOR_BINARY;
    char* args[] = {bin.data(), const_cast<char*>("--live"), nullptr};
    pid_t pid = -1;
    if (posix_spawn(&pid, bin.c_str(), &fa, nullptr, args, environ) != 0) {
        std::perror("posix_spawn");
        return 1;
    }
    close(out[1]);

    int status = 0;
    try {
        Unit unit(master, out[0]);
        unit.until_streaming();
        std::vector<double> lat;
        unit.stream(fixes, interval_ms, &lat);
        std::printf("latency, last PVT byte to flushed NMEA line (%d fixes, %d ms apart):\n", fixes, interval_ms);
        std::printf("  median %.3f ms, p99 %.3f ms, max %.3f ms\n", percentile(lat, 0.5) / 1000,
                    percentile(lat, 0.99) / 1000, percentile(lat, 1.0) / 1000);
        if (idle_s > 0) {
            long long before = cpu_ns(pid);
            auto t0 = Clock::now();
            unit.stream(idle_s, 1000, nullptr);
            long long used = cpu_ns(pid) - before;
            double secs = std::chrono::duration<double>(Clock::now() - t0).count();
            std::printf("CPU at 1 Hz (%d fixes in %.1f s): %.3f ms per fix, %.2f s per hour\n", idle_s, secs,
                        static_cast<double>(used) / 1e6 / idle_s, static_cast<double>(used) / 1e9 / secs * 3600);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "live_latency: %s\n", e.what());
        status = 1;
    }
    kill(pid, SIGTERM);
    // The stop command's acknowledgement is not given: velmor waits its
    // second and ends.
    int ws = 0;
    waitpid(pid, &ws, 0);
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    return status;
}
