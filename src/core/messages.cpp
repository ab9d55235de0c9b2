// SPDX-License-Identifier: MIT
#include "core/messages.hpp"

#include <unistd.h>

#include <cstdarg>
#include <vector>

#include "numtext/printable.hpp"

namespace core {

// Turns diagnostics into lines on one stdio stream, and the fatal ones into a FatalExit that
// unwinds the run. Errors, warnings and notes pass through write_message, which wraps the text in
// the form of its code and hands it to write_line for prefix, escaping and flush. Parser errors
// are formatted first and split by write_text, which also ends in write_line. Both fatal paths set
// `failed` before they throw.
void end_run(int status) { throw FatalExit{status}; }

std::string format(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    va_list ap2;
    va_copy(ap2, ap);
    // Measures only. This pass uses up `ap`, so the second one needs the copy taken before it.
    int n = std::vsnprintf(nullptr, 0, fmt, ap);
    va_end(ap);
    std::string out;
    if (n > 0) {
        // One byte more for the terminating NUL, cut off again below: for "abc" n is 3, the size
        // goes to 4 and back to 3.
        out.resize(static_cast<std::size_t>(n) + 1);
        std::vsnprintf(out.data(), out.size(), fmt, ap2);
        out.resize(static_cast<std::size_t>(n));
    }
    va_end(ap2);
    return out;
}

namespace {

// The line of the code table around the argument text, and whether it
// rings the bell.
struct CodeLine {
    const char* before;
    const char* after;
    bool bell;
};

// On false `line` is left unset, so the caller may read it only after true.
bool code_line(int code, CodeLine& line) {
    switch (code) {
    case MSG_TEXT: line = {"", "", true}; break;
    case MSG_MEMORY: line = {"not enough memory for ", "", true}; break;
    case MSG_OPEN: line = {"cannot open ", "", true}; break;
    case MSG_READ: line = {"cannot read from ", "", true}; break;
    case MSG_WRITE: line = {"cannot write to ", "", true}; break;
    case MSG_NO_WAYPOINT: line = {"no such waypoint: ", "", true}; break;
    case MSG_NO_TRACK: line = {"no such track: ", "", true}; break;
    case MSG_SERIAL_PARSE: line = {"Error parsing serial port: ", "", true}; break;
    case MSG_SYMBOL: line = {"Invalid symbol (ignored): ", "", true}; break;
    case MSG_WARNING: line = {"WARNING: ", "", true}; break;
    default: return false;  // unknown codes write the prefix alone
    }
    return true;
}

}  // namespace

std::string message_line(std::string_view text) {
    std::string line(program_name);
    line += ": ";
    line += numtext::printable(text);
    return line;
}

void Reporter::write_line(std::string_view text, bool bell) {
    std::string line = message_line(text);
    // Added after message_line, which would make the bell visible instead of ringing it.
    if (bell && isatty(fileno(err_)) == 1) line += '\a';
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), err_);
    std::fflush(err_);
}

std::FILE* Reporter::terminal() const { return isatty(fileno(err_)) == 1 ? err_ : nullptr; }

void Reporter::echo(std::string_view bytes) {
    std::fwrite(bytes.data(), 1, bytes.size(), err_);
    std::fflush(err_);
}

// "a\a\n\nb" gives the line "a" with the bell and "b" without; a piece holding nothing but a bell
// is dropped, bell included.
void Reporter::write_text(std::string_view text) {
    while (!text.empty()) {
        std::size_t end = text.find('\n');
        std::string_view piece = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        std::string line;
        bool bell = false;
        for (char c : piece) {
            if (c == '\a') bell = true;
            else line += c;
        }
        if (!line.empty()) write_line(line, bell);
    }
}

namespace {

// The line of `code` with `text`, after the display that holds the line
// has let go of it.
void write_message(Reporter& rep, int code, std::string_view text) {
    if (rep.before_report) rep.before_report();
    CodeLine line;
    if (code_line(code, line)) {
        std::string body(line.before);
        body += text;
        body += line.after;
        rep.write_line(body, line.bell);
    } else {
        rep.write_line("");
    }
}

}  // namespace

// poll skips a negative descriptor, so a wait loop can pass the result on unchecked.
int Reporter::interrupt_fd() const { return interrupts && on_signal != OnSignal::hold ? interrupts->fd() : -1; }

// Needs `interrupts` set and a signal caught, which check_interrupt tests first. SIGINT (2) gives
// status 130.
void Reporter::end_by_signal() const {
    int sig = interrupts->caught();
    throw FatalExit{signal_status(sig), sig};
}

void Reporter::error(int code, std::string_view text) {
    // Has to precede the "Fatal error" line; write_message runs the hook again, so it must bear
    // repeated calls.
    if (before_report) before_report();
    write_line("Fatal error");
    write_message(*this, code, text);
    failed = true;
}

void Reporter::warning(std::string_view text) {
    if (!quiet) write_message(*this, MSG_WARNING, text);
}

void Reporter::note(int code, std::string_view text) { write_message(*this, code, text); }

void Reporter::fatal(int code, std::string_view text) {
    error(code, text);
    end_run(255);
}

void Reporter::parser_error(std::string_view error, int line, const char* tail_format, std::string_view file) {
    // Escaped first: a line end or bell in a file name is no line of its own.
    std::string shown = numtext::printable(error);
    std::string text = format("%.*s in line %d ", static_cast<int>(shown.size()), shown.data(), line);
    std::string name = numtext::printable(file);
    // The tail's own bell and line end join after the escaping, so write_text still acts on them.
    text += format(tail_format, name.c_str());
    write_text(text);
    failed = true;
    end_run(255);
}

}  // namespace core
