#include "core/messages.hpp"

#include <unistd.h>

#include <cstdarg>
#include <vector>

#include "numtext/printable.hpp"

namespace core {

void end_run(int status) { throw FatalExit{status}; }

std::string format(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    va_list ap2;
    va_copy(ap2, ap);
    int n = std::vsnprintf(nullptr, 0, fmt, ap);
    va_end(ap);
    std::string out;
    if (n > 0) {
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

bool code_line(bool fatal, int code, CodeLine& line) {
    switch (code) {
    case MSG_TEXT: line = {"", "", true}; break;
    case MSG_INIT: line = {"cannot initialize ", "", false}; break;
    case MSG_MEMORY: line = {"not enough memory for ", "", true}; break;
    case MSG_SEND_COMMAND: line = {"cannot send command <", ">", true}; break;
    case MSG_SWITCH: line = {"invalid commandline switch: ", "", true}; break;
    case MSG_OPEN: line = {"cannot open ", "", true}; break;
    case MSG_READ: line = {"cannot read from ", "", true}; break;
    case MSG_WRITE: line = {"cannot write to ", "", true}; break;
    case MSG_NO_WAYPOINT: line = {"no such waypoint: ", "", true}; break;
    case MSG_NO_TRACK: line = {"no such track: ", "", true}; break;
    case MSG_SERIAL_PARSE: line = {"Error parsing serial port: ", "", true}; break;
    case MSG_SYMBOL: line = {fatal ? "Invalid symbol: " : "Invalid symbol (ignored): ", "", true}; break;
    case MSG_SPAWN: line = {"Error in spawnvp(): ", "", true}; break;
    case MSG_WARNING: line = {"WARNING: ", "", true}; break;
    default: return false;  // unknown codes write the prefix alone
    }
    return true;
}

}  // namespace

void Reporter::write_line(std::string_view text, bool bell) {
    std::string line(program_name);
    line += ": ";
    // Names from files and receivers are in messages: a control character
    // written raw would act on the terminal.
    line += numtext::printable(text);
    if (bell && isatty(fileno(err_)) == 1) line += '\a';
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), err_);
    std::fflush(err_);
}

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

void report_error(Reporter& rep, bool fatal, int code, std::string_view text) {
    if (code == MSG_WARNING) {
        if (rep.quiet) return;
        fatal = false;
    }
    if (rep.before_report) rep.before_report();
    if (fatal) rep.write_line("Fatal error");
    CodeLine line;
    if (code_line(fatal, code, line)) {
        std::string body(line.before);
        body += text;
        body += line.after;
        rep.write_line(body, line.bell);
    } else {
        rep.write_line("");
    }
    if (fatal) end_run(255);
}

int Reporter::interrupt_fd() const { return interrupts && on_signal != OnSignal::hold ? interrupts->fd() : -1; }

void Reporter::end_by_signal() const {
    int sig = interrupts->caught();
    throw FatalExit{signal_status(sig), sig};
}

void Reporter::report(bool fatal, int code, std::string_view text) { report_error(*this, fatal, code, text); }

void Reporter::fatal(int code, std::string_view text) {
    report_error(*this, true, code, text);
    end_run(255);  // not reached: a fatal report always ends the run
}

void Reporter::parser_error_line(std::string_view error, int line, const char* tail_format,
                                 std::string_view file) {
    // Escaped first: a line end or bell in a file name is no line of its own.
    std::string shown = numtext::printable(error);
    std::string text = format("%.*s in line %d ", static_cast<int>(shown.size()), shown.data(), line);
    std::string name = numtext::printable(file);
    text += format(tail_format, name.c_str());
    write_text(text);
}

void Reporter::parser_error(std::string_view error, int line, const char* tail_format, std::string_view file) {
    parser_error_line(error, line, tail_format, file);
    end_run(255);
}

}  // namespace core
