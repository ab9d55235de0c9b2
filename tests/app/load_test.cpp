// SPDX-License-Identifier: MIT
#include "app/load.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "capture.hpp"
#include "process.hpp"

namespace {

// A reporter into a string, and TMPDIR pointed at a fresh directory so
// that leftover temporary files show.
struct Load : ::testing::Test {
    testsupport::TempDir dir;
    // Separate from dir, so that the input files do not count as leftovers.
    testsupport::TempDir tmp;
    testsupport::Capture cap;
    core::Reporter rep{cap.f};
    core::Store store;
    core::NameLimits limits;
    // Copied before the constructor's body changes the variable, since member initialisers run
    // first. Unset and empty both become an empty string, and the destructor then unsets the
    // variable.
    std::string saved_tmpdir = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "";

    Load() { setenv("TMPDIR", tmp.path().c_str(), 1); }
    // The body runs before the members are destroyed, so TMPDIR no longer names tmp when that
    // directory goes.
    ~Load() override {
        if (saved_tmpdir.empty())
            unsetenv("TMPDIR");
        else
            setenv("TMPDIR", saved_tmpdir.c_str(), 1);
    }
    // What was reported since the last call.
    std::string messages() { return cap.take(); }
    bool tmp_is_empty() const { return std::filesystem::is_empty(tmp.path()); }
    // cpp is a command, the program first and then its arguments; left empty, no preprocessor is
    // asked for. Records go into the fixture's one store, so a test that loads repeatedly has to
    // clear it to count a single load.
    core::Format load(const std::string& file, std::vector<std::string> cpp = {}) {
        return app::load_input(rep, store, limits, cpp, dir.file(file));
    }
};

const char* const kNative = "BEGIN ROUTE 1 R\n1deg 2deg 0 WGS84 A C;\nEND ROUTE\n";

TEST_F(Load, MissingFileIsAnErrorWithTheReason) {
    EXPECT_THROW(load("missing.txt"), core::FatalExit);
    EXPECT_EQ(messages(),
              "velmor: Fatal error\nvelmor: cannot open " + dir.file("missing.txt") + ": No such file or directory\n");
    EXPECT_TRUE(store.route_list.empty() && store.waypoint_list.empty() && store.track_list.empty());
    // Before any preprocessor runs: its message would only hide the reason.
    EXPECT_THROW(load("missing.txt", {"cat"}), core::FatalExit);
    EXPECT_EQ(messages(),
              "velmor: Fatal error\nvelmor: cannot open " + dir.file("missing.txt") + ": No such file or directory\n");
    EXPECT_TRUE(tmp_is_empty());
}

TEST_F(Load, NativeFileIsRead) {
    dir.write("in.txt", kNative);
    EXPECT_EQ(load("in.txt"), core::Format::native);
    ASSERT_EQ(store.route_list.size(), 1u);
}

TEST_F(Load, ErrorAfterValidRecordsEndsTheRun) {
    std::string text;
    for (int i = 0; i < 19; ++i) text += "1deg 2deg 0 WGS84 W" + std::to_string(i) + " C;\n";
    dir.write("in.txt", text + "1deg 2deg 0 WGS84 BAD;\n");
    EXPECT_THROW(load("in.txt"), core::FatalExit);
    EXPECT_EQ(messages(), "velmor: parse error in line 20 while processing VELMOR file " + dir.file("in.txt") + "\n");
}

TEST_F(Load, UnknownFormatIsFatal) {
    dir.write("in.json", "[\"no\", \"format\", \"of\", \"ours\"]\n");
    EXPECT_THROW(load("in.json"), core::FatalExit);
    EXPECT_EQ(messages(), "velmor: Fatal error\nvelmor: cannot identify data file format\n");
}

// GPX is known by its content, whatever the file's name, and never goes
// through the preprocessor.
TEST_F(Load, GpxIsRecognisedByContentWithoutThePreprocessor) {
    // A byte order mark and a space precede the root element and there is no XML declaration, so
    // recognition has to cope with all of that.
    dir.write("trip.dat", "\xEF\xBB\xBF <gpx xmlns=\"http://www.topografix.com/GPX/1/1\" version=\"1.1\">"
                          "<wpt lat=\"1\" lon=\"2\"><name>A</name></wpt></gpx>");
    EXPECT_EQ(load("trip.dat", {"velmor-no-such-preprocessor"}), core::Format::gpx);
    // Trying a command that does not exist would have left the "error running CPP" message, so
    // silence shows that it was not tried.
    EXPECT_EQ(messages(), "");
    ASSERT_EQ(store.waypoint_list.size(), 1u);
    EXPECT_TRUE(tmp_is_empty());

    dir.write("bad.gpx", "<?xml version=\"1.0\"?>\n<gpx version=\"1.1\">\n<wpt/>\n</gpx>\n");
    EXPECT_THROW(load("bad.gpx"), core::FatalExit);
    EXPECT_EQ(messages(), "velmor: GPX error in line 3 column 1: <wpt> without lat while processing GPX file " +
                              dir.file("bad.gpx") + "\n");
}

TEST_F(Load, UnreadableFileIsFatal) {
    dir.write("in.txt", kNative);
    std::filesystem::permissions(dir.file("in.txt"), std::filesystem::perms::none);
    // Tries the open itself, because what matters is whether the mode stops this process. Where it
    // does not, the expected error cannot occur.
    if (std::FILE* probe = std::fopen(dir.file("in.txt").c_str(), "r")) {  // running as root
        std::fclose(probe);
        GTEST_SKIP() << "running as root: file permissions are not enforced";
    }
    EXPECT_THROW(load("in.txt"), core::FatalExit);
    EXPECT_EQ(messages(), "velmor: Fatal error\nvelmor: cannot open " + dir.file("in.txt") + ": Permission denied\n");
}

TEST_F(Load, DirectoryIsFatal) {
    std::filesystem::create_directory(dir.file("sub"));  // opens, but reading fails
    EXPECT_THROW(load("sub"), core::FatalExit);
    // The reason comes from the failed read, but the message has the same form as for a failed
    // open.
    EXPECT_EQ(messages(), "velmor: Fatal error\nvelmor: cannot open " + dir.file("sub") + ": Is a directory\n");
}

TEST_F(Load, PreprocessorOutputIsReadAndRemoved) {
    dir.write("in.txt", kNative);
    // `cp IN OUT` is the smallest preprocessor: it writes its output file.
    EXPECT_EQ(load("in.txt", {"cp"}), core::Format::native);
    EXPECT_EQ(messages(), "");
    EXPECT_EQ(store.route_list.size(), 1u);
    // The copy must be gone by the time load_input returns, not just at the end of the program.
    EXPECT_TRUE(tmp_is_empty());
}

TEST_F(Load, RealPreprocessorExpandsMacros) {
    if (std::system("command -v cpp >/dev/null 2>&1") != 0) GTEST_SKIP() << "no cpp on PATH";
    dir.write("in.txt",
              "#define HERE 47deg 8deg 400 WGS84\n"
              "HERE HOME BASE;\n");
    // The option -P keeps cpp's line markers out of the text that the reader gets.
    EXPECT_EQ(load("in.txt", {"cpp", "-P"}), core::Format::native) << messages();
    ASSERT_EQ(store.waypoint_list.size(), 1u);
    // The height is written only in the macro, so finding it in the record proves the expansion.
    EXPECT_DOUBLE_EQ(store.waypoint_list[0]->alt, 400);
    EXPECT_TRUE(tmp_is_empty());
}

TEST_F(Load, FailingPreprocessorFallsBackToTheFile) {
    dir.write("in.txt", kNative);
    // The first command cannot be started, while the second starts and returns a failure status.
    // Both must lead to the same message and to the original file.
    for (std::vector<std::string> cpp : {std::vector<std::string>{"velmor-no-such-preprocessor"},
                                         std::vector<std::string>{"false"}}) {
        // Without this the second pass would find the first one's route and count two.
        store.clear();
        EXPECT_EQ(load("in.txt", cpp), core::Format::native) << cpp[0];
        EXPECT_EQ(messages(), "velmor: error running CPP, resume with original file\n") << cpp[0];
        EXPECT_EQ(store.route_list.size(), 1u) << cpp[0];
        EXPECT_TRUE(tmp_is_empty()) << cpp[0];
    }
}

TEST_F(Load, PreprocessorOutputIsRemovedOnFatalEnds) {
    // The first line is valid and the second names an unknown waypoint, so the run ends while the
    // preprocessor's output is being read. The file then has to be removed on the way out of an
    // exception.
    dir.write("in.txt", "1deg 2deg 0 WGS84 A C;\nnowhere;\n");
    EXPECT_THROW(load("in.txt", {"cp"}), core::FatalExit);
    EXPECT_NE(messages().find("no such waypoint: nowhere"), std::string::npos);
    EXPECT_TRUE(tmp_is_empty());
}

TEST(TempName, DirectoryFromTheEnvironment) {
    testsupport::TempDir a, b;
    // A null pointer stands for an unset variable, and dir is the directory expected. TMPDIR comes
    // before TEMP, TEMP before TMP, and /tmp serves when none is set.
    struct Case {
        const char* tmpdir;
        const char* temp;
        const char* tmp;
        std::string dir;
    } cases[] = {
        {a.path().c_str(), b.path().c_str(), b.path().c_str(), a.path()},
        {nullptr, a.path().c_str(), b.path().c_str(), a.path()},
        {nullptr, nullptr, b.path().c_str(), b.path()},
        {nullptr, nullptr, nullptr, "/tmp"},
    };
    // This test does not use the Load fixture, so it restores the environment itself. The values
    // are copied into strings because setenv may invalidate what getenv returned.
    std::vector<std::pair<const char*, std::string>> saved;
    for (const char* v : {"TMPDIR", "TEMP", "TMP"})
        if (const char* s = std::getenv(v)) saved.emplace_back(v, s);
    for (const auto& c : cases) {
        auto set = [](const char* var, const char* v) { v ? setenv(var, v, 1) : unsetenv(var); };
        set("TMPDIR", c.tmpdir);
        set("TEMP", c.temp);
        set("TMP", c.tmp);
        app::TempFile t = app::temp_name("vm");
        ASSERT_FALSE(t.empty());
        EXPECT_EQ(t.path().substr(0, c.dir.size() + 3), c.dir + "/vm");
        // The 9 are the slash, the two letters of the prefix and six more characters: under /tmp
        // the path has 4 + 9 = 13.
        EXPECT_EQ(t.path().size(), c.dir.size() + 9);
        EXPECT_TRUE(std::filesystem::exists(t.path()));
        // Copied first, so that the check after remove() does not depend on what the object still
        // holds.
        std::string path = t.path();
        t.remove();
        EXPECT_FALSE(std::filesystem::exists(path));
    }
    // Unsets all three first, as saved lists only those that had a value; the others must end up
    // unset again.
    for (const char* v : {"TMPDIR", "TEMP", "TMP"}) unsetenv(v);
    for (const auto& [k, v] : saved) setenv(k, v.c_str(), 1);
}

}  // namespace
