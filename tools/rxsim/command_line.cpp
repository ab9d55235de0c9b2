// SPDX-License-Identifier: MIT
#include "command_line.hpp"

#include <cstdio>
#include <cstdlib>

namespace rxsim {

// Advances the caller's own i, taken by reference, so an argument loop does not read the value as
// an option.
const char* option_value(int argc, char** argv, int& i, const char* program, const char* usage) {
    if (i + 1 >= argc) {
        std::fprintf(stderr, "%s: %s needs a value\n%s", program, argv[i], usage);
        std::exit(2);
    }
    return argv[++i];
}

}  // namespace rxsim
