// The Y/N question, asked and answered on the controlling terminal.
#pragma once

#include <string_view>

#include "core/messages.hpp"

namespace core {

// Answers of ask_yes_no besides 1 (yes) and 0 (no).
inline constexpr int answer_none = -1;         // 100 keys that were neither
inline constexpr int answer_no_terminal = -2;  // no terminal to ask on
inline constexpr int answer_never = -3;        // never replace (--no-clobber): not asked

// Discards pending keys, prints "velmor: ", `question` and " (Y/N)" on the controlling
// terminal ("(Y/N)" alone for an empty question; never on standard output,
// which may carry data), then reads up to 100 keys without echo from it.
// Returns 1 for y/Y, 0 for n/N, answer_none after 100 other keys, and
// answer_no_terminal at once when there is no terminal (cron, CI). A line
// end follows the answer. A signal meanwhile ends the run, with the terminal
// restored.
int ask_yes_no(const Reporter& rep, std::string_view question);

}  // namespace core
