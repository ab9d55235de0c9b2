// SPDX-License-Identifier: MIT
// The progress line: what it says, on a terminal only, and its clearing.
#include "core/progress.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "terminal.hpp"

namespace {

using testsupport::Terminal;

TEST(Progress, LineSaysDoneTotalPercentAndTimeLeft) {
    std::FILE* none = nullptr;
    struct Case {
        int total;
        std::vector<std::int64_t> records;
        const char* text;
    } cases[] = {
        // The records so far stand for the rest: 3 of 10 took 960 bytes, so
        // 7 more take 2240 bytes, 2.33 s at 960 bytes a second, rounded up.
        {10, {320, 320, 320}, "3 of 10 records (30%), 0:03 left"},
        {10, {100, 200, 660}, "3 of 10 records (30%), 0:03 left"},
        {10, {}, "0 of 10 records (0%)"},
        {100, {960}, "1 of 100 records (1%), 1:39 left"},
        // Past an hour; and more records than announced.
        {4000, {1000}, "1 of 4000 records (0%), 1:09:26 left"},
        {2, {14, 14, 14}, "3 of 2 records (100%), 0:00 left"},
        // No announced count.
        {0, {14, 14}, "2 records"},
        {0, {14}, "1 record"},
    };
    for (const auto& c : cases) {
        core::Progress p(none);
        p.start(c.total);
        for (auto b : c.records) p.record(b);
        EXPECT_EQ(p.text(), c.text);
    }
}

// Over USB the line is not what limits a transfer: no time left is guessed.
TEST(Progress, LineWithoutARateShowsNoTimeLeft) {
    core::Progress p(nullptr);
    p.set_rate(0);
    p.start(10);
    for (int i = 0; i < 3; ++i) p.record(320);
    EXPECT_EQ(p.text(), "3 of 10 records (30%)");
}

TEST(Progress, RewrittenInPlaceOnATerminalAndCleared) {
    Terminal t;
    ASSERT_NE(t.tty, nullptr);
    {
        core::Progress p(t.tty, 0);
        p.start(0);
        for (int i = 0; i < 3; ++i) p.record(14);
        p.finish();
        p.start(2);
        p.record(14);
    }  // the end clears the line too
    EXPECT_EQ(t.shown(),
              "\rvelmor: 1 record\rvelmor: 2 records\rvelmor: 3 records\r" + std::string(17, ' ') + "\r"
              "\rvelmor: 1 of 2 records (50%), 0:01 left\r" + std::string(39, ' ') + "\r");
}

TEST(Progress, ThrottledAndSilentOffATerminal) {
    Terminal t;
    ASSERT_NE(t.tty, nullptr);
    {
        core::Progress p(t.tty);  // the default interval: nothing this soon
        p.start(5);
        p.record(14);
    }
    EXPECT_EQ(t.shown(), "");

    std::FILE* pipe_like = std::tmpfile();
    {
        core::Progress p(pipe_like, 0);
        p.start(5);
        p.record(14);
        p.finish();
    }
    EXPECT_EQ(std::ftell(pipe_like), 0);
    std::fclose(pipe_like);
}

}  // namespace
