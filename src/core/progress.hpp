// SPDX-License-Identifier: MIT
// The progress line of a long transfer, on a terminal only: records done of
// the total, the percentage, and the time left at the line's speed. It is
// rewritten in place and cleared before any message and at the end.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace core {

// Bytes per second of the receiver's line: 9600 baud, ten bits a byte.
inline constexpr std::int64_t line_bytes_per_second = 960;

// The wire bytes of one packet of `data_length` bytes and its
// acknowledgement (DLE stuffing left out): DLE, id, size, data, checksum,
// DLE, ETX, then the 8-byte ACK frame.
inline constexpr std::int64_t packet_wire_bytes(std::int64_t data_length) { return data_length + 6 + 8; }

class Progress {
public:
    // Shows nothing unless `out` is a terminal. The line is rewritten at
    // most every `interval_ms`.
    explicit Progress(std::FILE* out, int interval_ms = 250);
    ~Progress() { finish(); }
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    // A transfer of `total` records begins (0: the count is not known). The
    // time left assumes that the records still to come are, on average, as
    // long as those done so far.
    void start(int total);
    // One record done that took `bytes` on the wire.
    void record(std::int64_t bytes);
    // Clears the line, if one is shown.
    void finish();
    // The line's speed for the time left; 0 for a line whose speed is not
    // the limit (USB), which shows no time left.
    void set_rate(std::int64_t bytes_per_second) { rate_ = bytes_per_second; }

    // The text of the line for the state so far, without the carriage return.
    std::string text() const;

private:
    std::FILE* out_ = nullptr;  // nullptr: not a terminal
    int interval_ms_;
    int total_ = 0;
    int done_ = 0;
    std::int64_t done_bytes_ = 0;
    std::int64_t next_ms_ = 0;
    int shown_width_ = 0;
    std::int64_t rate_ = line_bytes_per_second;
};

}  // namespace core
