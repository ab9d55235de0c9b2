// rxsim: a Garmin receiver on a pseudo-terminal.
//
// Prints the device path of its pseudo-terminal on the first line of
// standard output, then plays the device side of the link protocol from a
// profile: it acknowledges every packet it receives, answers the product
// request and each command with the packets the profile scripts for them,
// waits for the host's ACK after each packet and sends it again on a NAK.
// Options inject the faults of a bad line. Its framing is written apart from
// velmor's own, so that the two check each other.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "command_line.hpp"
#include "device_model.hpp"
#include "profile.hpp"
#include "pvt_stream.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using rxsim::ScriptPacket;

constexpr std::uint8_t DLE = 0x10, ETX = 0x03, ACK = 6, NAK = 21;

const char usage[] =
    "usage: rxsim [options] PROFILE\n"
    "  --pace              send at the speed of 9600 baud (1.04 ms per byte)\n"
    "  --record FILE       write every received packet to FILE (\"ID HEX\" lines)\n"
    "  --corrupt LIST      corrupt the checksum of the listed transmissions\n"
    "  --garble LIST       replace the closing DLE ETX of the listed transmissions\n"
    "  --nak LIST          reject the listed received packets instead of acknowledging\n"
    "  --drop-ack LIST     send no ACK for the listed received packets (a resend of\n"
    "                      such a packet is acknowledged, not taken again)\n"
    "  --lose-ack LIST     take no notice of the host's ACK of the listed\n"
    "                      transmissions, as if it was lost: they go again\n"
    "  --noise LIST        a burst of stray bytes before the listed transmissions\n"
    "  --lone-dle LIST     a single DLE before the listed transmissions\n"
    "  --noise-inside LIST stray bytes inside the frames of the listed transmissions\n"
    "  --vanish-after N    close the line and exit after N transmissions\n"
    "  --ack-wait MS       how long a packet waits for the host's ACK (2000)\n"
    "  --wrong-ack LIST    acknowledge the listed received packets for a wrong ID first\n"
    "  --stop-after N      fall silent after N transmissions\n"
    "  --silent            never send anything\n"
    "  --once              exit when the host closes the line\n"
    "  --keep              answer a transfer command with what the host last uploaded\n"
    "                      of that kind instead of the profile's script\n"
    "  -v                  log events to standard error\n"
    "LIST: numbers and ranges counted from 1, e.g. 1,3-5. Transmissions count the\n"
    "simulator's own packets (not its ACK/NAK), resends included; received packets\n"
    "count the host's packets other than ACK and NAK.\n";

struct Options {
    std::string profile;
    std::string record;
    bool pace = false, silent = false, once = false, verbose = false, keep = false;
    std::set<long> corrupt, garble, nak, drop_ack, wrong_ack, lose_ack, noise, lone_dle, noise_inside;
    long stop_after = -1;
    long vanish_after = -1;
    long ack_wait_ms = 2000;
    rxsim::PvtSettings pvt;
};

bool parse_list(const char* s, std::set<long>& out) {
    std::string text(s);
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t end = text.find(',', i);
        if (end == std::string::npos) end = text.size();
        std::string item = text.substr(i, end - i);
        long a, b;
        if (std::sscanf(item.c_str(), "%ld-%ld", &a, &b) == 2) {
            for (long k = a; k <= b; ++k) out.insert(k);
        } else if (std::sscanf(item.c_str(), "%ld", &a) == 1) {
            out.insert(a);
        } else {
            return false;
        }
        i = end + 1;
    }
    return true;
}

class Simulator {
public:
    Simulator(const rxsim::Profile& p, const Options& o, int master)
        : p_(p), o_(o), fd_(master), model_(p, o.keep), pvt_(o.pvt) {
        if (!o_.record.empty()) record_ = std::fopen(o_.record.c_str(), "w");
    }

    // The live stream's path; false with the reason.
    bool load_pvt(std::string& error) { return pvt_.load(error); }
    void run();

private:
    void log(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
    void write_bytes(const std::vector<std::uint8_t>& b);
    void send_frame(std::uint8_t id, const std::vector<std::uint8_t>& data, bool corrupt, bool garble,
                    bool noise_inside = false);
    void send_control(std::uint8_t kind, std::uint8_t id);
    void transmit();
    void on_frame(std::uint8_t id, const std::vector<std::uint8_t>& data);
    void parse_input();
    void reset_session();
    void send_pvt_if_due();

    const rxsim::Profile& p_;
    const Options& o_;
    int fd_;
    std::FILE* record_ = nullptr;
    std::vector<std::uint8_t> in_;
    std::deque<ScriptPacket> queue_;
    bool awaiting_ack_ = false;
    int tries_ = 0;
    Clock::time_point ack_deadline_{};
    long transmissions_ = 0;
    long received_ = 0;
    // The last packet received whose ACK was dropped: its resend is only
    // acknowledged.
    bool dropped_last_ = false;
    std::uint8_t last_id_ = 0;
    std::vector<std::uint8_t> last_data_;
    bool session_ = false;
    rxsim::DeviceModel model_;
    rxsim::PvtStream pvt_;
    Clock::time_point start_ = Clock::now();
    Clock::time_point sent_at_{};  // last byte of the last packet written
};

void Simulator::log(const char* fmt, ...) {
    if (!o_.verbose) return;
    va_list ap;
    va_start(ap, fmt);
    auto ms = std::chrono::duration<double, std::milli>(Clock::now() - start_).count();
    std::fprintf(stderr, "rxsim: [%.3f] ", ms);
    std::vfprintf(stderr, fmt, ap);
    std::fputc('\n', stderr);
    va_end(ap);
}

void Simulator::write_bytes(const std::vector<std::uint8_t>& b) {
    if (!o_.pace) {
        std::size_t done = 0;
        while (done < b.size()) {
            ssize_t n = ::write(fd_, b.data() + done, b.size() - done);
            if (n > 0) done += static_cast<std::size_t>(n);
            else if (n < 0 && errno != EAGAIN && errno != EINTR) return;
            else ::usleep(1000);
        }
        return;
    }
    // 10 bits per byte at 9600 baud, against absolute deadlines so that the
    // pace does not drift with the cost of each write.
    timespec next;
    clock_gettime(CLOCK_MONOTONIC, &next);
    for (std::uint8_t c : b) {
        next.tv_nsec += 1041667;
        if (next.tv_nsec >= 1000000000) {
            next.tv_nsec -= 1000000000;
            ++next.tv_sec;
        }
        clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
        while (::write(fd_, &c, 1) != 1 && (errno == EAGAIN || errno == EINTR)) ::usleep(500);
    }
}

void Simulator::send_frame(std::uint8_t id, const std::vector<std::uint8_t>& data, bool corrupt, bool garble,
                           bool noise_inside) {
    std::vector<std::uint8_t> f = {DLE, id};
    unsigned sum = id + static_cast<unsigned>(data.size());
    auto stuffed = [&](std::uint8_t b) {
        f.push_back(b);
        if (b == DLE) f.push_back(DLE);
    };
    stuffed(static_cast<std::uint8_t>(data.size()));
    for (std::size_t i = 0; i < data.size(); ++i) {
        // Two stray bytes in the middle of the data: the frame is longer
        // than its size says, so it cannot check out.
        if (noise_inside && i == data.size() / 2) {
            f.push_back(0x5A);
            f.push_back(0xA5);
        }
        sum += data[i];
        stuffed(data[i]);
    }
    auto cs = static_cast<std::uint8_t>(-sum);
    if (corrupt) cs = static_cast<std::uint8_t>(cs == 0x55 ? 0x56 : 0x55);
    stuffed(cs);
    if (garble) {
        f.push_back(0x55);
        f.push_back(0x55);
    } else {
        f.push_back(DLE);
        f.push_back(ETX);
    }
    write_bytes(f);
}

void Simulator::send_control(std::uint8_t kind, std::uint8_t id) {
    log("send %s for %d", kind == ACK ? "ACK" : "NAK", id);
    send_frame(kind, {id, 0}, false, false);
}

// Sends the head of the queue and starts the wait for the host's ACK.
void Simulator::transmit() {
    if (queue_.empty()) {
        awaiting_ack_ = false;
        return;
    }
    if (o_.stop_after >= 0 && transmissions_ >= o_.stop_after) {
        log("stopped after %ld packets", transmissions_);
        queue_.clear();
        awaiting_ack_ = false;
        return;
    }
    if (o_.vanish_after >= 0 && transmissions_ >= o_.vanish_after) {
        log("vanished after %ld packets", transmissions_);
        std::exit(0);  // the line goes with the process
    }
    const ScriptPacket& sp = queue_.front();
    ++transmissions_;
    bool corrupt = o_.corrupt.count(transmissions_) > 0;
    bool garble = o_.garble.count(transmissions_) > 0;
    bool inside = o_.noise_inside.count(transmissions_) > 0;
    if (o_.noise.count(transmissions_)) {
        // What a long cable picks up: bytes of no frame, among them a DLE
        // ETX and a DLE that looks like the start of one.
        log("noise before transmission %ld", transmissions_);
        write_bytes({0x00, 0x55, 0xFF, 0x03, 0x10, 0x03, 0x7E, 0x10, 0x41, 0x05});
    }
    if (o_.lone_dle.count(transmissions_)) {
        log("lone DLE before transmission %ld", transmissions_);
        write_bytes({DLE});
    }
    log("send packet %d (%zu bytes), transmission %ld%s%s%s", sp.id, sp.data.size(), transmissions_,
        corrupt ? ", bad checksum" : "", garble ? ", garbled end" : "", inside ? ", noise inside" : "");
    send_frame(sp.id, sp.data, corrupt, garble, inside);
    sent_at_ = Clock::now();
    ++tries_;
    awaiting_ack_ = true;
    ack_deadline_ = Clock::now() + std::chrono::milliseconds(o_.ack_wait_ms);
}

void Simulator::on_frame(std::uint8_t id, const std::vector<std::uint8_t>& data) {
    // The record holds what the unit took: a resend it only acknowledges
    // (below) is not in it.
    bool resend = dropped_last_ && id == last_id_ && data == last_data_;
    if (record_ && !resend) rxsim::record_packet(record_, id, data);
    if (id == ACK || id == NAK) {
        if (!awaiting_ack_ || queue_.empty()) return;
        if (id == ACK && o_.lose_ack.count(transmissions_)) {
            log("host ACK for %d lost", data.empty() ? -1 : data[0]);
            return;
        }
        if (id == ACK && !data.empty() && data[0] == queue_.front().id) {
            // The turnaround: from our last byte to the host's complete ACK.
            auto us = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - sent_at_).count();
            log("host ACK for %d after %ld us", data[0], static_cast<long>(us));
            queue_.pop_front();
            tries_ = 0;
            transmit();
        } else if (id == NAK) {
            log("host NAK, resending");
            transmit();
        }
        return;
    }
    if (resend) {
        // The host sends again what we did not acknowledge: this time the
        // ACK goes, and the packet is not taken twice.
        log("received packet %d again: acknowledged", id);
        dropped_last_ = false;
        send_control(ACK, id);
        return;
    }
    ++received_;
    log("received packet %d (%zu bytes), number %ld", id, data.size(), received_);
    if (o_.nak.count(received_)) {
        send_control(NAK, 2);
        return;
    }
    if (o_.wrong_ack.count(received_)) send_control(ACK, static_cast<std::uint8_t>(id ^ 0x80));
    dropped_last_ = o_.drop_ack.count(received_) > 0;
    last_id_ = id;
    last_data_ = data;
    if (!dropped_last_) send_control(ACK, id);

    const rxsim::Script* script = model_.answer(id, data);
    if (model_.last_command() >= 0)
        log("command %d%s", model_.last_command(), script ? "" : " (no answer scripted)");
    // A010's start and stop of the live stream.
    if (model_.last_command() == 49) pvt_.start(Clock::now());
    if (model_.last_command() == 50) pvt_.stop();
    if (!script) return;
    queue_.assign(script->begin(), script->end());
    tries_ = 0;
    transmit();
}

// Takes complete frames off the input; a bad checksum is answered with a
// NAK, bytes outside a frame are dropped.
void Simulator::parse_input() {
    for (;;) {
        std::size_t n = in_.size(), i = 0;
        if (n == 0) return;
        if (in_[0] != DLE) {
            in_.erase(in_.begin());
            continue;
        }
        bool more = false, bad = false;
        auto next = [&](std::uint8_t& out) {
            if (i >= n) return more = true, false;
            out = in_[i++];
            if (out != DLE) return true;
            if (i >= n) return more = true, false;
            if (in_[i] != DLE) return bad = true, false;
            ++i;
            return true;
        };
        i = 1;
        if (i >= n) return;
        std::uint8_t id = in_[i++];
        std::uint8_t size = 0, sum = 0;
        std::vector<std::uint8_t> data;
        bool ok = next(size);
        for (unsigned k = 0; ok && k < size; ++k) {
            std::uint8_t b = 0;
            ok = next(b);
            data.push_back(b);
        }
        ok = ok && next(sum);
        if (more) return;
        if (ok && i + 2 > n) return;
        if (ok && (in_[i] != DLE || in_[i + 1] != ETX)) bad = true;
        if (!bad) {
            unsigned total = id + size + sum;
            for (std::uint8_t b : data) total += b;
            i += 2;
            in_.erase(in_.begin(), in_.begin() + static_cast<std::ptrdiff_t>(i));
            if ((total & 0xFF) != 0) {
                log("bad checksum from host");
                send_control(NAK, 2);
                continue;
            }
            on_frame(id, data);
            continue;
        }
        log("bad frame from host");
        in_.erase(in_.begin(), in_.begin() + static_cast<std::ptrdiff_t>(i));
    }
}

void Simulator::reset_session() {
    in_.clear();
    queue_.clear();
    awaiting_ack_ = false;
    tries_ = 0;
    transmissions_ = 0;
    received_ = 0;
    dropped_last_ = false;
    session_ = false;
    pvt_.stop();
}

// The next record of the live stream once it is due and the line is free.
void Simulator::send_pvt_if_due() {
    if (!pvt_.active() || awaiting_ack_ || !queue_.empty() || Clock::now() < pvt_.next_due()) return;
    rxsim::Script packets = pvt_.next_packets();
    queue_.assign(packets.begin(), packets.end());
    tries_ = 0;
    transmit();
}

void Simulator::run() {
    std::uint8_t buf[4096];
    for (;;) {
        int timeout = 100;
        if (awaiting_ack_) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(ack_deadline_ - Clock::now()).count();
            timeout = left < 0 ? 0 : static_cast<int>(left) + 1;
        } else if (pvt_.active()) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(pvt_.next_due() - Clock::now()).count();
            timeout = left < 0 ? 0 : std::min(timeout, static_cast<int>(left) + 1);
        }
        pollfd pfd{fd_, POLLIN, 0};
        int r = ::poll(&pfd, 1, timeout);
        if (r > 0 && (pfd.revents & POLLIN)) {
            ssize_t n = ::read(fd_, buf, sizeof buf);
            if (n > 0) {
                session_ = true;
                if (!o_.silent) {
                    in_.insert(in_.end(), buf, buf + n);
                    parse_input();
                }
                continue;
            }
        }
        if (r > 0 && (pfd.revents & (POLLHUP | POLLERR))) {
            // No process has the terminal open: before a session, or after
            // one. The last bytes the host wrote before closing may reach us
            // after the hang-up: wait for them before ending the session.
            ::usleep(10000);
            if (session_) {
                ssize_t n = ::read(fd_, buf, sizeof buf);
                if (n > 0) {
                    if (!o_.silent) {
                        in_.insert(in_.end(), buf, buf + n);
                        parse_input();
                    }
                    continue;
                }
            }
            if (session_) {
                log("host closed the line");
                if (o_.once) return;
                reset_session();
            }
            continue;
        }
        send_pvt_if_due();
        if (awaiting_ack_ && Clock::now() >= ack_deadline_) {
            if ((p_.resend_on_timeout || o_.lose_ack.count(transmissions_)) && tries_ < 3) {
                log("no ACK from host, resending");
                transmit();
            } else {
                log("no ACK from host, giving up");
                queue_.clear();
                awaiting_ack_ = false;
            }
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto value = [&] { return rxsim::option_value(argc, argv, i, "rxsim", usage); };
        bool ok = true;
        if (a == "--pace") o.pace = true;
        else if (a == "--silent") o.silent = true;
        else if (a == "--once") o.once = true;
        else if (a == "--keep") o.keep = true;
        else if (a == "-v") o.verbose = true;
        else if (a == "--record") o.record = value();
        else if (a == "--corrupt") ok = parse_list(value(), o.corrupt);
        else if (a == "--garble") ok = parse_list(value(), o.garble);
        else if (a == "--nak") ok = parse_list(value(), o.nak);
        else if (a == "--drop-ack") ok = parse_list(value(), o.drop_ack);
        else if (a == "--wrong-ack") ok = parse_list(value(), o.wrong_ack);
        else if (a == "--lose-ack") ok = parse_list(value(), o.lose_ack);
        else if (a == "--noise") ok = parse_list(value(), o.noise);
        else if (a == "--lone-dle") ok = parse_list(value(), o.lone_dle);
        else if (a == "--noise-inside") ok = parse_list(value(), o.noise_inside);
        else if (a == "--vanish-after") o.vanish_after = std::strtol(value(), nullptr, 10);
        else if (a == "--ack-wait") o.ack_wait_ms = std::strtol(value(), nullptr, 10);
        else if (a == "--stop-after") o.stop_after = std::strtol(value(), nullptr, 10);
        else if (rxsim::pvt_option(a, value, o.pvt, ok)) {
        } else if (a == "-h" || a == "--help") {
            std::fputs(usage, stdout);
            std::fputs(rxsim::pvt_usage, stdout);
            return 0;
        } else if (!a.empty() && a[0] != '-' && o.profile.empty()) o.profile = a;
        else ok = false;
        if (!ok) {
            std::fprintf(stderr, "rxsim: bad argument %s\n%s", a.c_str(), usage);
            return 2;
        }
    }
    if (o.profile.empty()) {
        std::fputs(usage, stderr);
        return 2;
    }
    rxsim::Profile profile;
    std::string error;
    if (!rxsim::read_profile(o.profile, profile, error)) {
        std::fprintf(stderr, "rxsim: %s: %s\n", o.profile.c_str(), error.c_str());
        return 2;
    }

    int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
        std::perror("rxsim: pseudo-terminal");
        return 1;
    }
    termios t;
    if (tcgetattr(master, &t) == 0) {
        cfmakeraw(&t);
        tcsetattr(master, TCSANOW, &t);
    }
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    signal(SIGPIPE, SIG_IGN);
    std::printf("%s\n", ptsname(master));
    std::fflush(stdout);

    Simulator sim(profile, o, master);
    if (!sim.load_pvt(error)) {
        std::fprintf(stderr, "rxsim: %s\n", error.c_str());
        return 2;
    }
    sim.run();
    return 0;
}
