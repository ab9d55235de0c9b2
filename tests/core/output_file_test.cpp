#include "core/output_file.hpp"

#include <gtest/gtest.h>

#include "fixtures.hpp"

namespace {

TEST(OutputFile, ReplacesTheTargetOnlyOnCommit) {
    testsupport::TempDir dir;
    dir.write("out.txt", "old contents\n");
    core::Reporter rep(stderr);
    {
        core::OutputFile out(rep, dir.file("out.txt"));
        std::fputs("new contents\n", out.stream());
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

}  // namespace
