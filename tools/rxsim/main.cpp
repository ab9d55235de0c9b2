// SPDX-License-Identifier: MIT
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
#include <sys/prctl.h>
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
#include <thread>
#include <vector>

#include "command_line.hpp"
#include "device_model.hpp"
#include "hostile.hpp"
#include "profile.hpp"
#include "pvt_stream.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using rxsim::ScriptPacket;

// ACK and NAK are packet IDs here: they travel in complete frames with a checksum, not as single
// bytes.
constexpr std::uint8_t DLE = 0x10, ETX = 0x03, ACK = 6, NAK = 21;

void pace_until(Clock::time_point t);

const char usage[] =
    "usage: rxsim [options] PROFILE\n"
    "  --pace              send and take bytes at the line's rate (9600 baud: 1.04 ms\n"
    "                      per byte), as a real line would carry them\n"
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
    "  --baud-switch       take the host's request for another line rate (packet\n"
    "                      0x30) as Garmin's GPS 15x/18x sensors do; without it the\n"
    "                      request is acknowledged and ignored\n"
    "  --baud-answer PM    answer the rate asked for PM per mille off it (-50..50)\n"
    "  --baud-fail-above R at rates above R the line carries nothing (a poor cable)\n"
    "  --baud-max R        answer R to a request for a higher rate (9600: a unit that\n"
    "                      answers but keeps its rate)\n"
    "  --hostile MODE      after the host's first command, a receiver that does not\n"
    "                      play fair: frame-starts, ack-flood, endless (the transfer\n"
    "                      never completes) or nan (NaN floats in track points)\n"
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
    bool baud_switch = false;
    long baud_answer_permille = 0;
    long baud_fail_above = 0;  // 0: every rate works
    long baud_max = 0;         // 0: any rate asked
    rxsim::Hostile hostile = rxsim::Hostile::none;
};

// Adds to the set, so repeated numbers merge. An empty text is a valid empty list, and a comma at
// the end is accepted, but an empty item as in 1,,3 is refused. Numbers before a bad item have
// been added by then.
bool parse_list(const char* s, std::set<long>& out) {
    std::string text(s);
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t end = text.find(',', i);
        if (end == std::string::npos) end = text.size();
        std::string item = text.substr(i, end - i);
        long a, b;
        // The range is tried first, because the single-number pattern would also accept 3-5 and
        // take only the 3.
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
    // The --hostile modes: true when the mode answers the command itself.
    bool hostile_answer(const rxsim::Script& script);
    void hostile_next();
    void send_pvt_if_due();

    // The line's rate (see "line rate" below).
    long byte_ns() const { return 10'000'000'000L / rate_; }
    bool line_broken() const;
    long host_rate() const;
    void take_input(const std::uint8_t* buf, std::size_t n, bool broken);
    bool on_rate_packet(std::uint8_t id, const std::vector<std::uint8_t>& data);
    void on_answer_acked();
    void check_rate_window();
    int rate_timeout(int timeout) const;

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
    Clock::time_point reply_at_{};  // first bytes from the host after it

    // The line rate: what the unit talks at, and what it goes back to when
    // the host does not confirm a new one in time. A unit keeps its rate
    // from one host session to the next, as a real one does until it is
    // switched off.
    long rate_ = 9600;
    long old_rate_ = 9600;
    long asked_rate_ = 0;          // asked for, answered, not yet in force
    bool watch_host_rate_ = false;  // since the first request: the two ends may differ
    bool confirming_ = false;
    int pings_ = 0;
    Clock::time_point window_end_{};
    Clock::time_point input_free_{};  // when the host's bytes so far have arrived

    bool flooding_ = false;          // frame-starts, ack-flood: under way
    ScriptPacket last_record_;       // endless: what comes again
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

void Simulator::write_bytes(const std::vector<std::uint8_t>& bytes) {
    if (line_broken()) {
        log("%zu bytes lost: host at %ld baud, unit at %ld%s", bytes.size(), host_rate(), rate_,
            o_.baud_fail_above > 0 && rate_ > o_.baud_fail_above ? " (the line fails at this rate)" : "");
        return;
    }
    const std::vector<std::uint8_t>& b = bytes;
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
    // 10 bits per byte at the line's rate, against absolute deadlines so
    // that the pace does not drift with the cost of each write.
    auto next = Clock::now();
    for (std::uint8_t c : b) {
        next += std::chrono::nanoseconds(byte_ns());
        pace_until(next);
        while (::write(fd_, &c, 1) != 1 && (errno == EAGAIN || errno == EINTR)) ::usleep(500);
    }
}

// A frame is DLE, ID, size, data, checksum, DLE, ETX. The checksum brings the sum of ID, size,
// data and itself to 0 modulo 256. An ACK for packet 254 sums to 6 + 2 + 254 + 0 = 262, so the
// checksum is 250 and the total 512.
void Simulator::send_frame(std::uint8_t id, const std::vector<std::uint8_t>& data, bool corrupt, bool garble,
                           bool noise_inside) {
    std::vector<std::uint8_t> f = {DLE, id};
    unsigned sum = id + static_cast<unsigned>(data.size());
    // A DLE in the size, the data or the checksum is sent twice, so that a single one can only
    // belong to the start or the end of a frame. The doubled byte counts once in the size and the
    // sum.
    auto stuffed = [&](std::uint8_t b) {
        f.push_back(b);
        if (b == DLE) f.push_back(DLE);
    };
    stuffed(static_cast<std::uint8_t>(data.size()));
    for (std::size_t i = 0; i < data.size(); ++i) {
        // Two stray bytes in the middle of the data: the frame is longer
        // than its size says, so it cannot check out.
        if (noise_inside && i == data.size() / 2) {
            // These go neither into the sum nor into the size. A packet without data never gets
            // here and goes out unchanged.
            f.push_back(0x5A);
            f.push_back(0xA5);
        }
        sum += data[i];
        stuffed(data[i]);
    }
    auto cs = static_cast<std::uint8_t>(-sum);
    // 0x55 would be right for some packets, and then 0x56 is sent, so the checksum is wrong in
    // every case.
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

// Sent at once, past the queue: no ACK is awaited for it, and it takes no transmission number, so
// the numbers in the option lists do not shift.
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
    if (o_.hostile == rxsim::Hostile::endless) hostile_next();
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
    sent_at_ = reply_at_ = Clock::now();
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
            // Counted to the ACK's first bytes: with --pace the rest of it
            // is the line's time, not the host's.
            auto us = std::chrono::duration_cast<std::chrono::microseconds>(reply_at_ - sent_at_).count();
            log("host ACK for %d after %ld us", data[0], static_cast<long>(us));
            bool answer = queue_.front().id == 0x31;
            queue_.pop_front();
            tries_ = 0;
            if (answer) on_answer_acked();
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
    if (on_rate_packet(id, data)) return;

    const rxsim::Script* script = model_.answer(id, data);
    if (model_.last_command() >= 0)
        log("command %d%s", model_.last_command(), script ? "" : " (no answer scripted)");
    // A010's start and stop of the live stream.
    if (model_.last_command() == 49) pvt_.start(Clock::now());
    if (model_.last_command() == 50) pvt_.stop();
    if (!script) return;
    if (model_.last_command() >= 0 && hostile_answer(*script)) return;
    queue_.assign(script->begin(), script->end());
    tries_ = 0;
    transmit();
}

bool Simulator::hostile_answer(const rxsim::Script& script) {
    switch (o_.hostile) {
    case rxsim::Hostile::frame_starts:
    case rxsim::Hostile::ack_flood:
        log("hostile: flooding");
        flooding_ = true;
        return true;
    case rxsim::Hostile::nan: {
        rxsim::Script poisoned = script;
        rxsim::poison_floats(poisoned, 34);
        queue_.assign(poisoned.begin(), poisoned.end());
        tries_ = 0;
        transmit();
        return true;
    }
    case rxsim::Hostile::endless:
    case rxsim::Hostile::none: break;
    }
    return false;
}

// Keeps the transfer going: the last record again instead of its end.
void Simulator::hostile_next() {
    constexpr int xfer_cmplt = 12;
    ScriptPacket instead;
    if (rxsim::endless_instead(queue_.front(), last_record_, xfer_cmplt, instead)) queue_.push_front(instead);
    const ScriptPacket& next = queue_.front();
    if (next.id != xfer_cmplt && next.id != p_.records_packet_id()) last_record_ = next;
}

// Takes complete frames off the input; a bad checksum is answered with a
// NAK, bytes outside a frame are dropped.
void Simulator::parse_input() {
    // Nothing of an incomplete frame is removed: the function returns, and the next call starts
    // again at the frame's DLE with more bytes behind it.
    for (;;) {
        std::size_t n = in_.size(), i = 0;
        if (n == 0) return;
        if (in_[0] != DLE) {
            in_.erase(in_.begin());
            continue;
        }
        bool more = false, bad = false;
        // Reads one byte and undoes the doubling: 10 10 gives a single 0x10. On failure it sets
        // more when the input ran out, or bad when a single DLE stands where a value belongs, as
        // in 10 03 inside the data.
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
        // The ID is read as it is, without undoing a doubling, just as send_frame() writes it.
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
        // Both closing bytes must be there before they can be judged.
        if (ok && i + 2 > n) return;
        if (ok && (in_[i] != DLE || in_[i + 1] != ETX)) bad = true;
        if (!bad) {
            // The same rule as in send_frame(), with the checksum included: an intact frame gives
            // a multiple of 256.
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
        // At least the DLE, the ID and one more byte go, so the loop always moves on. The search
        // for the next DLE starts behind them. No NAK is sent here, unlike for a bad checksum.
        in_.erase(in_.begin(), in_.begin() + static_cast<std::ptrdiff_t>(i));
    }
}

// ---- line rate ----

long Simulator::host_rate() const {
    termios t;
    if (tcgetattr(fd_, &t) != 0) return 0;
    switch (cfgetospeed(&t)) {
    case B4800: return 4800;
    case B9600: return 9600;
    case B19200: return 19200;
    case B38400: return 38400;
    case B57600: return 57600;
    case B115200: return 115200;
    default: return 0;
    }
}

// True while nothing gets across: the host's end of the pseudo-terminal
// is at another rate than the unit (its termios speed tells), or the line
// fails at the unit's rate. Before any request for a rate the two ends
// are taken to agree, whatever the terminal says.
bool Simulator::line_broken() const {
    if (o_.baud_fail_above > 0 && rate_ > o_.baud_fail_above) return true;
    return watch_host_rate_ && host_rate() != rate_;
}

// Bytes from the host: dropped when the line is broken; with --pace held
// until the line would have carried them.
void Simulator::take_input(const std::uint8_t* buf, std::size_t n, bool broken) {
    auto now = Clock::now();
    if (reply_at_ == sent_at_) reply_at_ = now;
    if (broken) {
        log("%zu bytes lost: host at %ld baud, unit at %ld%s", n, host_rate(), rate_,
            o_.baud_fail_above > 0 && rate_ > o_.baud_fail_above ? " (the line fails at this rate)" : "");
        return;
    }
    if (o_.pace) {
        input_free_ = std::max(input_free_, now) + std::chrono::nanoseconds(byte_ns() * static_cast<long>(n));
        pace_until(input_free_);
    }
    in_.insert(in_.end(), buf, buf + n);
    parse_input();
}

// Sleeps to just before `t` and spins the rest: a wake-up is often late by
// tens of microseconds, a good part of a byte at 115200 baud.
void pace_until(Clock::time_point t) {
    auto early = t - std::chrono::microseconds(80);
    if (Clock::now() < early) std::this_thread::sleep_until(early);
    while (Clock::now() < t) {
    }
}

// The request for a rate (0x30), the host's pings at the new rate and the
// abort of a running transfer. True when the packet is dealt with.
bool Simulator::on_rate_packet(std::uint8_t id, const std::vector<std::uint8_t>& data) {
    bool command = id == p_.command_packet_id() && data.size() >= 2;
    int number = command ? data[0] | data[1] << 8 : -1;
    if (command && number == 0) {
        log("transfer aborted%s", queue_.empty() ? " (none running)" : "");
        queue_.clear();
        awaiting_ack_ = false;
        return true;
    }
    if (command && number == 0x3A) {
        if (confirming_ && ++pings_ == 2) {
            confirming_ = false;
            log("line at %ld baud confirmed", rate_);
        }
        return true;
    }
    if (id == 0x1C) return true;  // asynchronous output: this unit sends none
    if (id != 0x30) return false;
    watch_host_rate_ = true;
    if (!o_.baud_switch || data.size() < 4) {
        log("rate request ignored");
        return true;
    }
    if (!queue_.empty()) {
        log("rate request in a transfer ignored");
        return true;
    }
    long asked = static_cast<long>(data[0] | data[1] << 8 | data[2] << 16 | static_cast<unsigned>(data[3]) << 24);
    if (o_.baud_max > 0 && asked > o_.baud_max) asked = o_.baud_max;
    long answer = asked + asked * o_.baud_answer_permille / 1000;
    asked_rate_ = asked;
    log("rate %ld asked, %ld answered", asked, answer);
    auto a = static_cast<std::uint32_t>(answer);
    queue_.assign({ScriptPacket{0x31, {static_cast<std::uint8_t>(a), static_cast<std::uint8_t>(a >> 8),
                                       static_cast<std::uint8_t>(a >> 16), static_cast<std::uint8_t>(a >> 24)}}});
    tries_ = 0;
    transmit();
    return true;
}

// The host has the answer: the unit goes to the new rate at once, and
// waits for two pings there before it keeps it.
void Simulator::on_answer_acked() {
    if (asked_rate_ == 0) return;
    old_rate_ = rate_;
    rate_ = asked_rate_;
    asked_rate_ = 0;
    confirming_ = true;
    pings_ = 0;
    window_end_ = Clock::now() + std::chrono::seconds(2);
    log("line at %ld baud, confirmation awaited", rate_);
}

void Simulator::check_rate_window() {
    if (!confirming_ || Clock::now() < window_end_) return;
    confirming_ = false;
    log("no confirmation at %ld baud: back at %ld", rate_, old_rate_);
    rate_ = old_rate_;
    in_.clear();
}

int Simulator::rate_timeout(int timeout) const {
    if (!confirming_) return timeout;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(window_end_ - Clock::now()).count() + 1;
    return static_cast<int>(std::max<long>(0, std::min<long>(timeout, left)));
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
    flooding_ = false;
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
        if (flooding_) {
            // As much as the line takes now, never waiting for it: the
            // host may stop reading, or go.
            static const std::vector<std::uint8_t> flood = rxsim::flood_bytes(o_.hostile);
            ssize_t n = ::write(fd_, flood.data(), flood.size());
            (void)n;
            timeout = 1;
        } else if (awaiting_ack_) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(ack_deadline_ - Clock::now()).count();
            timeout = left < 0 ? 0 : static_cast<int>(left) + 1;
        } else if (pvt_.active()) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(pvt_.next_due() - Clock::now()).count();
            timeout = left < 0 ? 0 : std::min(timeout, static_cast<int>(left) + 1);
        }
        pollfd pfd{fd_, POLLIN, 0};
        int r = ::poll(&pfd, 1, rate_timeout(timeout));
        check_rate_window();
        if (r > 0 && (pfd.revents & POLLIN)) {
            // The host's rate before its bytes are taken: it changes its
            // rate only once what it wrote before has been read.
            bool broken = line_broken();
            ssize_t n = ::read(fd_, buf, sizeof buf);
            if (n > 0) {
                session_ = true;
                if (!o_.silent) take_input(buf, static_cast<std::size_t>(n), broken);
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
                log("host closed the line at %ld baud, unit at %ld", host_rate(), rate_);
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
        else if (a == "--baud-switch") o.baud_switch = true;
        else if (a == "--baud-answer") o.baud_answer_permille = std::strtol(value(), nullptr, 10);
        else if (a == "--baud-fail-above") o.baud_fail_above = std::strtol(value(), nullptr, 10);
        else if (a == "--baud-max") o.baud_max = std::strtol(value(), nullptr, 10);
        else if (a == "--hostile") ok = rxsim::parse_hostile(value(), o.hostile);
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
    // The default slack of 50 us on every timed sleep would add itself to
    // each paced frame: at 115200 baud that is half a byte.
    prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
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
