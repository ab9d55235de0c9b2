// SPDX-License-Identifier: MIT
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>

#include "app/run.hpp"
#include "core/interrupts.hpp"

namespace {

// Ends the run with the fatal report of `code`; the stack (and every
// resource on it) has unwound by the time this runs.
int late_fatal(int code, const char* text) {
    core::Reporter rep;
    rep.error(code, text);
    return 255;
}

}  // namespace

int main(int argc, char** argv) {
    // Before anything that needs cleaning up exists, and alive until all of
    // it is gone, so that a signal during cleanup finds a handler that
    // ignores it.
    core::Interrupts interrupts;
    core::KeptRecords kept;
    int status;
    try {
        app::Run r;
        r.reporter.interrupts = &interrupts;
        status = app::run(r, argc, argv);
        r.store.keep_until_exit(kept);
    } catch (const core::FatalExit& e) {
        status = e.status;
    } catch (const std::bad_alloc&) {
        // Out of memory anywhere: the fatal report of the code table.
        status = late_fatal(core::MSG_MEMORY, "temporary block");
    } catch (const std::exception& e) {
        status = late_fatal(core::MSG_TEXT, e.what());
    } catch (...) {
        status = late_fatal(core::MSG_TEXT, "unexpected error");
    }
    // Every owner of a resource is gone here: port restored, temporaries
    // removed. A run that a signal ended now ends by that signal.
    if (int sig = interrupts.caught()) {
        core::reraise(sig);
        return core::signal_status(sig);
    }
    // Data on standard output that could not be written is a failed run.
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        if (status == 0) {
            status = late_fatal(core::MSG_WRITE, "standard output");
        }
    }
    // Not a return: that would free the kept records one by one.
    std::exit(status);
}
