// SPDX-License-Identifier: MIT
// Diagnostics: the one reporter and the fatal end of a run.
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <string_view>

#include "core/interrupts.hpp"

namespace core {

inline constexpr const char* program_name = "velmor";

// Thrown to end the run. main catches it, lets every destructor on the way
// run (serial line restored, temporary files removed) and exits with
// `status`, or, for a run ended by a signal, by that signal. Nothing else
// may catch it.
struct FatalExit {
    int status = 255;
    int signal = 0;
};

// A line of the message stream as it is shown: "velmor: " and the text,
// control characters made visible (names from files and receivers are in
// messages: written raw they would act on the terminal).
std::string message_line(std::string_view text);

// Ends the run with exit status 255 through FatalExit.
[[noreturn]] void end_run(int status = 255);

// The fixed forms of the messages: the text of a message is put into the
// form of its code.
enum MessageCode {
    MSG_TEXT = 0,
    MSG_MEMORY = 2,
    MSG_OPEN = 7,
    MSG_READ = 8,
    MSG_WRITE = 9,
    MSG_NO_WAYPOINT = 10,
    MSG_NO_TRACK = 11,
    MSG_SERIAL_PARSE = 12,
    MSG_SYMBOL = 13,
    MSG_WARNING = 100,
};

// Where diagnostics go and whether warnings are wanted. Owned by main.
class Reporter {
public:
    explicit Reporter(std::FILE* err = stderr) : err_(err) {}

    bool quiet = false;  // -i: warnings (MSG_WARNING) are dropped
    // Set by every error: the run may go on, but its exit status is 255 (a
    // refused upload, an output file that could not be written).
    bool failed = false;
    // Runs before a report is written: a display that holds the line (the
    // transfer progress) clears it, so the report starts a line of its own.
    std::function<void()> before_report;
    // The run's signal events (owned by main); none in tests that make a
    // Reporter of their own.
    const Interrupts* interrupts = nullptr;

    // What a signal that has arrived does to the waits and checks below.
    // `end_run`: it ends the run at once (every job but one). `wake`: the
    // waits return as if they had passed, so that a loop that must finish
    // its work (the live stream, which stops the receiver's stream first)
    // sees it and ends itself. `hold`: the waits do not see it, while that
    // work is done; the run then ends by it through check_interrupt().
    enum class OnSignal { end_run, wake, hold };
    OnSignal on_signal = OnSignal::end_run;

    // For wait loops to poll beside their own descriptors: readable once a
    // signal has arrived; -1 without interrupts, and while held.
    int interrupt_fd() const;
    // A signal has arrived.
    bool interrupted() const { return interrupts && interrupts->caught() != 0; }
    // Ends the run, as a fatal report does, once a signal has arrived
    // (under `end_run`; the other modes leave that to their loop).
    void check_interrupt() const {
        if (on_signal == OnSignal::end_run && interrupted()) end_by_signal();
    }

    // The message stream when it is a terminal, for a display that redraws
    // its line there (the transfer progress); else null.
    std::FILE* terminal() const;
    void set_stream(std::FILE* err) { err_ = err; }

    // The one way a line reaches the message stream: "velmor: ", the text,
    // the bell when asked for and the stream is a terminal (never into a
    // pipe or a log), the line end.
    void write_line(std::string_view text, bool bell = false);
    // Text as the printf formats of the messages hold it: each line written
    // by write_line, a bell character in it taken as the request for the
    // bell; blank lines are dropped.
    void write_text(std::string_view text);
    // Bytes as they stand: what another program wrote, a reader's echo.
    void echo(std::string_view bytes);

    // The three kinds of message. An error says the job failed ("Fatal
    // error" and the message) and marks the run failed; the caller returns
    // its failure. A warning is dropped with -i. A note tells the user
    // something the job did not do and is never dropped.
    void error(int code, std::string_view text);
    void warning(std::string_view text);
    void note(int code, std::string_view text);
    // An error that ends the run at once.
    [[noreturn]] void fatal(int code, std::string_view text);

    // "velmor: <error> in line <n> " followed by the tail, a printf format
    // with one %s for the file name. Then the run ends.
    [[noreturn]] void parser_error(std::string_view error, int line, const char* tail_format,
                                   std::string_view file);

private:
    [[noreturn]] void end_by_signal() const;

    std::FILE* err_;
};

// The tail of the configuration's parse error line.
inline constexpr const char* tail_config = "while processing %s\a\n";

// printf into a std::string.
std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

}  // namespace core
