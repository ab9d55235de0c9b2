// SPDX-License-Identifier: MIT
#include "core/prompt.hpp"

#include <gtest/gtest.h>

#include <signal.h>

#include <string>

#include "process.hpp"

namespace {

testsupport::RunResult ask(const std::string& question, const std::string& keys, bool terminal = true) {
    testsupport::RunOptions o;
    o.with_terminal = terminal;
    o.tty_input = keys;
    o.tty_input_when = "(Y/N)";
    o.timeout_ms = 10000;
    return testsupport::run_process(PROMPT_HELPER, {question}, o);
}

TEST(Prompt, AnswersFromSingleKeysOnTheTerminal) {
    struct Case {
        const char* keys;
        const char* answer;
    } cases[] = {
        {"y", "yes"}, {"Y", "yes"}, {"n", "no"}, {"N", "no"},
        {"x\r\n q1y", "yes"},        // other keys are passed over, no Enter needed
        {"nY", "no"},               // the first answer counts
    };
    for (const auto& c : cases) {
        auto r = ask("Power down GARMIN. Are you sure? ", c.keys);
        EXPECT_FALSE(r.timed_out) << c.keys;
        EXPECT_EQ(r.err, c.answer) << c.keys;
        // Question and line end on the terminal, keys not echoed, nothing on
        // standard output, and the terminal left as it was.
        EXPECT_EQ(r.tty_output, "velmor: Power down GARMIN. Are you sure?  (Y/N)\r\n") << c.keys;
        EXPECT_EQ(r.out, "") << c.keys;
        EXPECT_EQ(r.tty_settings_after, r.tty_settings_before) << c.keys;
    }
}

TEST(Prompt, GivesUpAfterAHundredOtherKeys) {
    auto r = ask("", std::string(99, 'x') + "y");
    EXPECT_EQ(r.err, "yes");
    EXPECT_EQ(r.tty_output, "velmor: (Y/N)\r\n");
    r = ask("", std::string(100, 'x') + "y");
    EXPECT_EQ(r.err, "none");
}

TEST(Prompt, NoTerminalIsToldApartAndWritesNothing) {
    auto r = ask("Overwrite? ", "", false);
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.err, "no terminal");
    EXPECT_EQ(r.out, "");
}

// Ctrl-C typed at the question (the terminal turns it into SIGINT), and
// the other two signals sent to it: the terminal gets its echo back and the
// process ends by the signal.
TEST(Prompt, SignalAtTheQuestionRestoresTheTerminal) {
    struct Case {
        int sig;
        const char* keys;
    } cases[] = {{SIGINT, "\x03"}, {SIGTERM, ""}, {SIGHUP, ""}};
    for (const auto& c : cases) {
        testsupport::RunOptions o;
        o.with_terminal = true;
        o.timeout_ms = 10000;
        bool sent = false;
        o.watch = [&](const testsupport::Child& child) {
            if (sent || child.so_far.tty_output.find("(Y/N)") == std::string::npos) return;
            sent = true;
            if (*c.keys) child.type(c.keys);
            else kill(child.pid, c.sig);
        };
        auto r = testsupport::run_process(PROMPT_HELPER, {"Sure? "}, o);
        EXPECT_FALSE(r.timed_out) << c.sig;
        EXPECT_EQ(r.status, 128 + c.sig) << c.sig;
        EXPECT_EQ(r.err, "ended by signal " + std::to_string(c.sig)) << c.sig;
        EXPECT_EQ(r.tty_settings_after, r.tty_settings_before) << c.sig;
    }
}

}  // namespace
