// Asks the Y/N question of its argument and prints the answer as a number
// on standard error, for the prompt tests that drive it through a terminal.
#include <cstdio>

#include "core/prompt.hpp"

int main(int argc, char** argv) {
    int answer = core::ask_yes_no(argc > 1 ? argv[1] : "");
    std::fprintf(stderr, "%d", answer);
    return 0;
}
