// SPDX-License-Identifier: MIT
#include "core/output_file.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "core/prompt.hpp"
#include "fixtures.hpp"

namespace {

TEST(OutputFile, ReplacesTheTargetOnlyOnCommit) {
    testsupport::TempDir dir;
    dir.write("out.txt", "old contents\n");
    core::Reporter rep(stderr);
    {
        core::OutputFile out(rep, dir.file("out.txt"));
        std::fputs("new contents\n", out.stream());
        // Flushed so that the old contents below cannot be explained by text still waiting in the
        // stream's buffer.
        std::fflush(out.stream());
        EXPECT_EQ(dir.read("out.txt"), "old contents\n");
        out.commit();
    }
    EXPECT_EQ(dir.read("out.txt"), "new contents\n");
    {
        core::OutputFile out(rep, dir.file("out.txt"));
        std::fputs("abandoned\n", out.stream());
    }  // destroyed without commit, as on a fatal end
    EXPECT_EQ(dir.read("out.txt"), "new contents\n");
}

// Large outputs start their writeback on the way; every byte still lands
// in order, also around text put on the stream directly.
TEST(OutputFile, LargeOutputArrivesWhole) {
    testsupport::TempDir dir;
    core::Reporter rep(stderr);
    std::string expected;
    {
        core::OutputFile out(rep, dir.file("big.txt"));
        std::string piece;
        for (int i = 0; i < 400; ++i) {
            // With the 7 bytes of "stream\n" a round makes 65536 bytes, 26214400 in total. The
            // changing letter shows swapped pieces.
            piece.assign(65536 - 7, static_cast<char>('a' + i % 26));
            out.write(piece);
            std::fputs("stream\n", out.stream());
            expected += piece + "stream\n";
        }
        out.commit();
    }
    EXPECT_TRUE(dir.read("big.txt") == expected);
}

TEST(OutputFile, WriteErrorIsFatal) {
    testsupport::CapturedReporter err;
    {
        core::OutputFile out(err.rep, "/dev/full");
        std::fputs("data that cannot be stored\n", out.stream());
        EXPECT_THROW(out.commit(), core::FatalExit);
    }
    EXPECT_EQ(err.text(), "velmor: Fatal error\nvelmor: cannot write to /dev/full\n");
}

TEST(OutputFile, UncreatableFileCanFallBackToStandardOutput) {
    testsupport::CapturedReporter err;
    {
        core::OutputFile out(err.rep, "/nonexistent-dir/out.txt", false);
        EXPECT_TRUE(out.is_stdout());
        EXPECT_EQ(out.stream(), stdout);
    }
    EXPECT_EQ(err.text(), "velmor: cannot open /nonexistent-dir/out.txt\n");
}

// Two runs writing the same new name: the one that finishes second asks,
// and without a yes leaves the first one's file as it is.
TEST(OutputFile, NewNameThatAppearedMeanwhileIsNotReplaced) {
    struct Case {
        core::Answer answer;
        const char* kept;
        const char* err;
    } cases[] = {
        {core::Answer::no, "first\n", "velmor: Fatal error\nvelmor: out.txt appeared while writing\n"},
        {core::Answer::no_terminal, "first\n", "velmor: Fatal error\nvelmor: out.txt appeared while writing\n"},
        {core::Answer::yes, "second\n", ""},
    };
    for (const Case& c : cases) {
        testsupport::TempDir dir;
        testsupport::CapturedReporter err;
        std::string asked;
        std::string path = dir.file("out.txt");
        {
            auto second = core::open_output(err.rep, path, [&](std::string_view q) {
                asked = q;
                return c.answer;
            });
            second->write("second\n");
            dir.write("out.txt", "first\n");  // the other run commits first
            if (c.answer == core::Answer::yes)
                second->commit();
            else
                EXPECT_THROW(second->commit(), core::FatalExit) << static_cast<int>(c.answer);
        }
        EXPECT_EQ(asked, "<" + path + "> appeared while writing, overwrite? ");
        EXPECT_EQ(dir.read("out.txt"), c.kept) << static_cast<int>(c.answer);
        std::string text = err.text();
        if (*c.err) EXPECT_NE(text.find("out.txt appeared while writing\n"), std::string::npos) << text;
        else EXPECT_EQ(text, "");
        // No temporary file is left behind either way.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1) << static_cast<int>(c.answer);
    }
}

// The temporary name beside the target is longer than the target's; for
// a name at the file system's limit it is cut, not refused.
TEST(OutputFile, LongestNameHasATemporaryName) {
    testsupport::TempDir dir;
    core::Reporter rep(stderr);
    for (std::size_t length : {241, 242, 255}) {
        std::string path = dir.file(std::string(length - 4, 'n') + ".txt");
        core::OutputFile out(rep, path);
        ASSERT_FALSE(out.is_stdout()) << length;
        out.write("data\n");
        out.commit();
        EXPECT_EQ(dir.read(path.substr(path.rfind('/') + 1)), "data\n") << length;
    }
}

}  // namespace
