// SPDX-License-Identifier: MIT
// Asks the Y/N question of its argument and prints the answer as a number
// on standard error, for the prompt tests that drive it through a terminal.
// A signal at the question ends it as it ends velmor: by that signal, after
// the terminal is restored.
#include <cstdio>

#include "core/interrupts.hpp"
#include "core/prompt.hpp"

int main(int argc, char** argv) {
    core::Interrupts interrupts;
    core::Reporter rep;
    rep.interrupts = &interrupts;
    try {
        static const char* const names[] = {"yes", "no", "none", "no terminal", "never"};
        std::fprintf(stderr, "%s", names[static_cast<int>(core::ask_yes_no(rep, argc > 1 ? argv[1] : ""))]);
    } catch (const core::FatalExit& e) {
        std::fprintf(stderr, "ended by signal %d", e.signal);
        std::fflush(stderr);
        core::reraise(e.signal);
    }
    return 0;
}
