// SPDX-License-Identifier: MIT
// The transfer log: every byte that crosses the receiver's line and the
// protocol entries the receiver announces, when the user asks for it.
#pragma once

#include <cstdio>
#include <string>

namespace core {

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
    // link, FIFO or device in its place is not written: the log is then not
    // created.
    bool ensure_open();
    // With logging on, why the log's path cannot take it ("a symbolic link,
    // not followed", "not a regular file"); null when it can.
    const char* unusable() const;
    const std::string& path() const { return path_; }

private:
    bool create();
    void byte_line(const char* dir, int byte);

    bool enabled_;
    std::string path_;
    std::FILE* f_ = nullptr;
    bool text_failed_ = false;
};

}  // namespace core
