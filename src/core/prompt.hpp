// The Y/N question, answered with single keys on the controlling terminal.
#pragma once

#include <string_view>

namespace core {

// Discards pending keys, prints `question` and " (Y/N)" on standard output
// ("(Y/N)" alone for an empty question), then reads up to 100 keys without
// echo from /dev/tty. Returns 1 for y/Y, 0 for n/N, -1 after 100 other keys
// or when there is no terminal to ask. A line end follows the answer.
int ask_yes_no(std::string_view question);

}  // namespace core
