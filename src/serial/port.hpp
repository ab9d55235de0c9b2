// SPDX-License-Identifier: MIT
// The serial port: one device opened raw at 9600 8N1 (the rate may change
// later, see serial/speed_switch.hpp), bytes in and out with time-outs, and
// the optional transfer log of every byte that crosses it.
//
// Every wait is one poll loop against a monotonic deadline, so a long
// time-out costs no CPU; besides the device it watches the run's signal
// events (the Reporter's interrupt descriptor). A device that goes away ends the
// run with "receiver disconnected". The original line settings come back
// when the Port is destroyed, which also happens when a fatal report
// unwinds the run.
#pragma once

#include <termios.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/device_access.hpp"
#include "core/messages.hpp"
#include "core/settings.hpp"
#include "core/transfer_log.hpp"

namespace serial {

using Clock = std::chrono::steady_clock;

inline constexpr int rx_timeout_normal = 7;  // seconds
inline constexpr int rx_timeout_short = 1;   // while the product request waits
inline constexpr int tx_timeout = 7;

// Device path of a configured port name: "com1".."com4" and "aux" (any letter
// case) map to /dev/ttyS0..3 and /dev/ttyS0; a name containing '/' is a
// device path as it stands (USB adapters, the simulator's pseudo-terminal).
// nullopt for any other name.
std::optional<std::string> device_path(std::string_view port_name);

using TransferLog = core::TransferLog;

// The line rates the port can be set to, and the one every receiver starts at.
inline constexpr auto& standard_rates = core::line_rates;
inline constexpr int base_rate = core::line_rates[0];

// The standard rate that a receiver's own rate `baud` can talk to: a UART
// copes with a few per cent between the two ends, and a receiver whose
// clock cannot make a rate exactly names one up to about 5% off it. 0 when
// no standard rate is that close.
int nearest_standard_rate(long baud);

// Thrown instead of the fatal report while the port is closing (see
// Port::begin_closing): the run is ending already, and whoever puts the
// line back in order can only give up.
struct LineLost {};

// "PATH (NAME)" for a configured name that stands for a device, the path
// alone when the name is the path.
std::string port_label(const std::string& name, const std::string& path);

// "cannot open LABEL: REASON" for the errno of a failed open of the device
// `path` (configured as `name`), the reason saying what to do about it.
std::string open_failure(const std::string& name, const std::string& path, int err);

class Port {
public:
    // Opens `port_name` (absent: fatal "no com port specified"; unknown:
    // fatal "no such com port"; a device that cannot be opened or
    // configured: fatal "cannot open NAME: REASON", the reason saying what
    // to do). Takes exclusive access, sets raw 9600 8N1 without flow control
    // and discards pending input.
    Port(core::Reporter& rep, TransferLog& log, const char* port_name);
    ~Port();
    Port(const Port&) = delete;
    Port& operator=(const Port&) = delete;

    // The next byte (0..255), or -1 after rx_timeout seconds of silence.
    int getc() { return read_byte(Clock::now() + std::chrono::milliseconds(rx_timeout_ms_)); }
    // The next byte, or -1 when none arrived before `deadline`.
    int read_byte(Clock::time_point deadline);
    // The byte written, or -1 for a value outside 0..255 (with the warning
    // "invalid output for com port") or a transmitter busy beyond tx_timeout.
    int putc(int c);
    // Writes the bytes in as few system calls as the line takes them, each
    // logged as putc logs it; returns how many went out before the
    // transmitter stayed busy beyond tx_timeout (all of them normally).
    std::size_t put_block(std::span<const std::uint8_t> bytes);

    void set_short_timeout() { rx_timeout_ms_ = rx_timeout_short * 1000; }
    void set_normal_timeout() { rx_timeout_ms_ = rx_timeout_normal * 1000; }
    // Finer than the two settings above, for tests of the quiet periods.
    void set_rx_timeout_ms(int ms) { rx_timeout_ms_ = ms; }
    int rx_timeout_ms() const { return rx_timeout_ms_; }

    // True once the device went away ("receiver disconnected").
    bool gone() const { return gone_; }
    // The line's rate in baud; set_rate() changes it (a rate of
    // standard_rates only) after the bytes already written have left, and
    // drops whatever was received at the old rate.
    int rate() const { return rate_; }
    // Bytes taken from the line since it was opened.
    std::uint64_t bytes_read() const { return bytes_read_; }
    bool set_rate(int baud);
    // Waits (at most a second) until the bytes written have left the port.
    void drain();
    // Waits `ms` milliseconds; a signal ends the run as in every wait.
    void pause(int ms);
    // Drops the bytes received so far.
    void discard_input();

    // From here on every wait ends by `deadline` at the latest and no
    // longer looks at the signal events; a wait after `deadline` and a line
    // that fails throw LineLost instead of the fatal report: for the last
    // exchanges of a run that is already ending (a signal or a fatal error).
    void begin_closing(Clock::time_point deadline);
    bool closing() const { return closing_; }
    // The fatal "send error (n)" of a frame step that could not go out.
    [[noreturn]] void send_failed(int step);

    TransferLog& log() { return log_; }
    core::Reporter& reporter() { return rep_; }
    const std::string& name() const { return name_; }
    // The device path, with the configured name when that differs.
    const std::string& label() const { return label_; }

private:
    // Polls the device for `events` and the run's signal descriptor until
    // `deadline`; true when the device is ready. A signal ends the run at
    // once instead of after the time-out.
    bool wait(short events, Clock::time_point deadline);
    bool fill(Clock::time_point deadline);
    [[noreturn]] void open_failed(int err);
    [[noreturn]] void disconnected();

    core::Reporter& rep_;
    TransferLog& log_;
    std::string name_;
    std::string path_;
    std::string label_;
    int fd_ = -1;
    termios saved_{};
    bool restore_ = false;
    bool gone_ = false;
    int rx_timeout_ms_ = rx_timeout_normal * 1000;
    int rate_ = base_rate;
    std::uint64_t bytes_read_ = 0;
    bool closing_ = false;
    Clock::time_point closing_deadline_{};
    // Bytes read from the device but not yet taken: one read() brings a
    // whole burst, so a frame costs few system calls.
    std::uint8_t buf_[4096];
    std::size_t head_ = 0, tail_ = 0;
};

}  // namespace serial
