#include "core/prompt.hpp"

#include <gtest/gtest.h>

#include <string>

#include "process.hpp"

namespace {

testsupport::RunResult ask(const std::string& question, const std::string& keys, bool terminal = true) {
    testsupport::RunOptions o;
    o.with_terminal = terminal;
    o.tty_input = keys;
    o.timeout_ms = 10000;
    return testsupport::run_process(PROMPT_HELPER, {question}, o);
}

TEST(Prompt, AnswersFromSingleKeys) {
    struct Case {
        const char* keys;
        const char* answer;
    } cases[] = {
        {"y", "1"}, {"Y", "1"}, {"n", "0"}, {"N", "0"},
        {"x\r\n q1y", "1"},        // other keys are passed over, no Enter needed
        {"nY", "0"},               // the first answer counts
    };
    for (const auto& c : cases) {
        auto r = ask("Power down GARMIN. Are you sure? ", c.keys);
        EXPECT_FALSE(r.timed_out) << c.keys;
        EXPECT_EQ(r.err, c.answer) << c.keys;
        EXPECT_EQ(r.out, "Power down GARMIN. Are you sure?  (Y/N)\n") << c.keys;
        // Keys are not echoed.
        EXPECT_EQ(r.tty_output.find_first_of("yYnNxq"), std::string::npos) << r.tty_output;
    }
}

TEST(Prompt, GivesUpAfterAHundredOtherKeys) {
    auto r = ask("", std::string(99, 'x') + "y");
    EXPECT_EQ(r.err, "1");
    EXPECT_EQ(r.out, "(Y/N)\n");
    r = ask("", std::string(100, 'x') + "y");
    EXPECT_EQ(r.err, "-1");
}

TEST(Prompt, NoTerminalIsNotAYes) {
    auto r = ask("Overwrite? ", "", false);
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.err, "-1");
    EXPECT_EQ(r.out, "Overwrite?  (Y/N)\n");
}

}  // namespace
