// SPDX-License-Identifier: MIT
#include "core/progress.hpp"

#include <unistd.h>

#include <chrono>

#include "core/messages.hpp"

namespace core {

namespace {

std::int64_t now_ms() {
    using namespace std::chrono;
    // The steady clock does not jump when the system time is set, so redraws keep their spacing.
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// "m:ss", or "h:mm:ss" from an hour on.
std::string duration_text(std::int64_t seconds) {
    char buf[32];
    if (seconds >= 3600)
        std::snprintf(buf, sizeof buf, "%lld:%02lld:%02lld", static_cast<long long>(seconds / 3600),
                      static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60));
    else
        std::snprintf(buf, sizeof buf, "%lld:%02lld", static_cast<long long>(seconds / 60),
                      static_cast<long long>(seconds % 60));
    return buf;
}

}  // namespace

Progress::Progress(std::FILE* out, int interval_ms) : interval_ms_(interval_ms) {
    if (out && isatty(fileno(out))) out_ = out;
}

void Progress::start(int total) {
    total_ = total > 0 ? total : 0;
    done_ = 0;
    done_bytes_ = 0;
    // The first line waits a full interval, so a quick job draws nothing.
    next_ms_ = now_ms() + interval_ms_;
}

void Progress::record(std::int64_t bytes) {
    ++done_;
    done_bytes_ += bytes;
    if (!out_) return;
    std::int64_t now = now_ms();
    if (now < next_ms_) return;
    next_ms_ = now + interval_ms_;
    // Prefixed as every line of the message stream is, so that a log of a
    // terminal session tells it from other programs' output.
    std::string line = message_line(text());
    // Padded to the widest line so far, so that a shorter one leaves nothing
    // of the last behind.
    if (static_cast<int>(line.size()) > shown_width_) shown_width_ = static_cast<int>(line.size());
    std::fprintf(out_, "\r%-*s", shown_width_, line.c_str());
    std::fflush(out_);
}

void Progress::finish() {
    if (!out_ || shown_width_ == 0) return;
    // Spaces cover the widest line drawn, and the second return leaves the cursor at column one
    // for later output.
    std::fprintf(out_, "\r%*s\r", shown_width_, "");
    std::fflush(out_);
    shown_width_ = 0;
}

std::string Progress::text() const {
    if (total_ == 0) return std::to_string(done_) + (done_ == 1 ? " record" : " records");
    // A receiver may send more than it announced: never past 100 %.
    int remaining = done_ < total_ ? total_ - done_ : 0;
    // Assumes the remaining records average the size of those done: 600 bytes after 3 of 10 gives
    // 600 * 7 / 3 = 1400. At rate 960 that rounds up to 2 seconds.
    std::int64_t remaining_bytes = done_ > 0 ? done_bytes_ * remaining / done_ : 0;
    std::int64_t seconds = rate_ > 0 ? (remaining_bytes + rate_ - 1) / rate_ : 0;
    // Rounds down, so 299 of 300 shows 99%; the product is 64-bit to avoid overflow.
    int percent = static_cast<int>(static_cast<std::int64_t>(total_ - remaining) * 100 / total_);
    std::string line = std::to_string(done_) + " of " + std::to_string(total_) + " records (" +
                       std::to_string(percent) + "%)";
    if (done_ > 0 && rate_ > 0) line += ", " + duration_text(seconds) + " left";
    return line;
}

}  // namespace core
