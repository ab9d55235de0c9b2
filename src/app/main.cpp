#include <cstdio>

#include "app/run.hpp"

int main(int argc, char** argv) {
    int status;
    {
        app::Run r;
        try {
            status = app::run(r, argc, argv);
        } catch (const core::FatalExit& e) {
            status = e.status;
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
