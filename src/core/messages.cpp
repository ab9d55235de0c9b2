#include "core/messages.hpp"

#include <cstdarg>
#include <vector>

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

// The line of the code table, with the argument text in place of %s.
void write_message(std::FILE* f, bool fatal, int code, std::string_view text) {
    const char* fmt = nullptr;
    switch (code) {
    case MSG_TEXT: fmt = "%.*s\a\n"; break;
    case MSG_INIT: fmt = "cannot initialize %.*s\n"; break;
    case MSG_MEMORY: fmt = "not enough memory for %.*s\a\n"; break;
    case MSG_SEND_COMMAND: fmt = "cannot send command <%.*s>\a\n"; break;
    case MSG_SWITCH: fmt = "invalid commandline switch: %.*s\a\n"; break;
    case MSG_OPEN: fmt = "cannot open %.*s\a\n"; break;
    case MSG_READ: fmt = "cannot read from %.*s\a\n"; break;
    case MSG_WRITE: fmt = "cannot write to %.*s\a\n"; break;
    case MSG_NO_WAYPOINT: fmt = "no such waypoint: %.*s\a\n"; break;
    case MSG_NO_TRACK: fmt = "no such track: %.*s\a\n"; break;
    case MSG_SERIAL_PARSE: fmt = "Error parsing serial port: %.*s\a\n"; break;
    case MSG_SYMBOL: fmt = fatal ? "Invalid symbol: %.*s\a\n" : "Invalid symbol (ignored): %.*s\a\n"; break;
    case MSG_SPAWN: fmt = "Error in spawnvp(): %.*s\a\n"; break;
    case MSG_WARNING: fmt = "WARNING: %.*s\a\n"; break;
    default: return;  // unknown codes write the prefix alone
    }
    std::fprintf(f, fmt, static_cast<int>(text.size()), text.data());
}

}  // namespace

void report_error(Reporter& rep, bool fatal, int code, std::string_view text) {
    if (code == MSG_WARNING) {
        if (rep.quiet) return;
        fatal = false;
    }
    if (rep.before_report) rep.before_report();
    std::FILE* f = rep.stream();
    if (fatal) std::fprintf(f, "%s: Fatal error\n", program_name);
    std::fprintf(f, "%s: ", program_name);
    write_message(f, fatal, code, text);
    std::fflush(f);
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
    std::fprintf(err_, "%s: %.*s in line %d ", program_name, static_cast<int>(error.size()), error.data(), line);
    std::string name(file);
    std::fprintf(err_, tail_format, name.c_str());
    std::fflush(err_);
}

void Reporter::parser_error(std::string_view error, int line, const char* tail_format, std::string_view file) {
    parser_error_line(error, line, tail_format, file);
    end_run(255);
}

}  // namespace core
