// SPDX-License-Identifier: MIT
// The Y/N question, asked and answered on the controlling terminal.
#pragma once

#include <string_view>

#include "core/messages.hpp"

namespace core {

enum class Answer {
    yes,
    no,
    none,         // 100 keys that were neither
    no_terminal,  // no terminal to ask on
    never,        // never replace (--no-clobber): not asked
};

// Discards pending keys, prints "velmor: ", `question` and " (Y/N)" on the controlling
// terminal ("(Y/N)" alone for an empty question; never on standard output,
// which may carry data), then reads up to 100 keys without echo from it.
// Returns yes for y/Y, no for n/N, none after 100 other keys, and
// no_terminal at once when there is no terminal (cron, CI). A line
// end follows the answer. A signal meanwhile ends the run, with the terminal
// restored.
Answer ask_yes_no(const Reporter& rep, std::string_view question);

}  // namespace core
