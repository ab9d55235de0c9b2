#include <cstdio>
#include <new>

#include "app/run.hpp"

int main(int argc, char** argv) {
    int status;
    {
        app::Run r;
        try {
            status = app::run(r, argc, argv);
        } catch (const core::FatalExit& e) {
            status = e.status;
        } catch (const std::bad_alloc&) {
            // Out of memory anywhere: the fatal report of the code table,
            // after the stack (and every resource on it) has unwound.
            status = 255;
            try {
                core::report_error(r.reporter, true, core::MSG_MEMORY, "temporary block");
            } catch (const core::FatalExit&) {
            }
        }
    }  // every owner of a resource is gone here: port restored, temporaries removed
    // Data on standard output that could not be written is a failed run.
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        if (status == 0) {
            std::fprintf(stderr, "velmor: Fatal error\nvelmor: cannot write to standard output\a\n");
            status = 255;
        }
    }
    return status;
}
