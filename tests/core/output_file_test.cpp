#include "core/output_file.hpp"

#include <gtest/gtest.h>

#include "process.hpp"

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

TEST(OutputFile, WriteErrorIsFatal) {
    char* buf = nullptr;
    size_t len = 0;
    FILE* err = open_memstream(&buf, &len);
    core::Reporter rep(err);
    {
        core::OutputFile out(rep, "/dev/full");
        std::fputs("data that cannot be stored\n", out.stream());
        EXPECT_THROW(out.commit(), core::FatalExit);
    }
    fclose(err);
    EXPECT_EQ(std::string(buf, len), "velmor: Fatal error\nvelmor: cannot write to /dev/full\a\n");
    free(buf);
}

TEST(OutputFile, UncreatableFileCanFallBackToStandardOutput) {
    char* buf = nullptr;
    size_t len = 0;
    FILE* err = open_memstream(&buf, &len);
    core::Reporter rep(err);
    {
        core::OutputFile out(rep, "/nonexistent-dir/out.txt", false);
        EXPECT_TRUE(out.is_stdout());
        EXPECT_EQ(out.stream(), stdout);
    }
    fclose(err);
    EXPECT_EQ(std::string(buf, len), "velmor: cannot open /nonexistent-dir/out.txt\a\n");
    free(buf);
}

}  // namespace
