// SPDX-License-Identifier: MIT
// A reader reached past the table, and writes past the Reporter.
#include "formats/ozi/reader.hpp"
#include "formats/ozi/dates.hpp"

void f() {
    std::fprintf(stderr, "lost\n");
    // a comment may name stderr
    ::write(STDERR_FILENO, "x", 1);
}
