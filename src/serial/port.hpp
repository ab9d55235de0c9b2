// The serial port: one device opened raw at 9600 8N1, bytes in and out with
// time-outs, and the optional transfer log of every byte that crosses it.
//
// Waits block in poll() against a monotonic deadline, so a long time-out
// costs no CPU. The original line settings come back when the Port is
// destroyed, which also happens when a fatal report unwinds the run.
#pragma once

#include <termios.h>

#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/messages.hpp"

namespace serial {

inline constexpr int rx_timeout_normal = 7;  // seconds
inline constexpr int rx_timeout_short = 1;   // while the product request waits
inline constexpr int tx_timeout = 7;

// Device path of a configured port name: "com1".."com4" and "aux" (any letter
// case) map to /dev/ttyS0..3 and /dev/ttyS0; a name containing '/' is a
// device path as it stands (USB adapters, the simulator's pseudo-terminal).
// nullopt for any other name.
std::optional<std::string> device_path(std::string_view port_name);

// "logfile.txt" in the current directory, created on first use and only
// when logging is on, with mode 0600. A failed creation in a byte operation
// is tried again at the next byte; one in `text` stops all further text
// logging.
class TransferLog {
public:
    explicit TransferLog(bool enabled, std::string path = "logfile.txt");
    ~TransferLog();
    TransferLog(const TransferLog&) = delete;
    TransferLog& operator=(const TransferLog&) = delete;

    bool enabled() const { return enabled_; }
    void sent(int byte);      // "-> 0x%02x[ %c]"
    void received(int byte);  // "<- 0x%02x[ %c]"
    void eof();               // "<- EOF", then flush
    // The text, then "\n" when end_line, else " ". -1 for absent text or a
    // log that cannot be created.
    int text(const char* s, bool end_line);
    void flush();
    // Creates the log when logging is on; true when it is open. A symbolic
    // link in its place is not followed: the log is then not created.
    bool ensure_open();
    // True when logging is on and a symbolic link stands at the log's path.
    bool is_link() const;
    const std::string& path() const { return path_; }

private:
    bool create();
    void byte_line(const char* dir, int byte);

    bool enabled_;
    std::string path_;
    std::FILE* f_ = nullptr;
    bool text_failed_ = false;
};

class Port {
public:
    // Opens `port_name` (absent: fatal "no com port specified"; unknown:
    // fatal "no such com port"; device that cannot be opened or configured:
    // fatal MSG_INIT with the name). Takes exclusive access, sets raw 9600 8N1
    // without flow control and discards pending input.
    Port(core::Reporter& rep, TransferLog& log, const char* port_name);
    ~Port();
    Port(const Port&) = delete;
    Port& operator=(const Port&) = delete;

    // The next byte (0..255), or -1 after rx_timeout seconds of silence.
    int getc();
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

    TransferLog& log() { return log_; }
    core::Reporter& reporter() { return rep_; }

private:
    // poll() for `events` on the line; the revents, 0 after the time-out.
    // Ends the run when a signal arrives meanwhile.
    int wait(short events, int timeout_ms);
    bool fill(int timeout_ms);

    core::Reporter& rep_;
    TransferLog& log_;
    int fd_ = -1;
    termios saved_{};
    bool restore_ = false;
    int rx_timeout_ms_ = rx_timeout_normal * 1000;
    // Bytes read from the device but not yet taken: one read() brings a
    // whole burst, so a frame costs few system calls.
    std::uint8_t buf_[4096];
    std::size_t head_ = 0, tail_ = 0;
};

}  // namespace serial
