#include "core/messages.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "capture.hpp"
#include "core/store.hpp"

namespace {

using testsupport::Capture;

TEST(Messages, CodeTableLines) {
    struct Case {
        int code;
        bool fatal;
        const char* line;
    } cases[] = {
        {0, false, "velmor: free text\n"},
        {1, false, "velmor: cannot initialize free text\n"},
        {7, false, "velmor: cannot open free text\n"},
        {13, false, "velmor: Invalid symbol (ignored): free text\n"},
        {13, true, "velmor: Fatal error\nvelmor: Invalid symbol: free text\n"},
        {100, false, "velmor: WARNING: free text\n"},
        {100, true, "velmor: WARNING: free text\n"},
        {42, false, "velmor: \n"},  // a line of its own even without text
    };
    for (const auto& c : cases) {
        Capture cap;
        core::Reporter rep(cap.f);
        try {
            core::report_error(rep, c.fatal, c.code, "free text");
            EXPECT_FALSE(c.fatal && c.code != 100) << "code " << c.code << " should have ended the run";
        } catch (const core::FatalExit& e) {
            EXPECT_TRUE(c.fatal) << "code " << c.code;
            EXPECT_EQ(e.status, 255);
        }
        EXPECT_EQ(cap.text(), c.line) << "code " << c.code;
    }
}

TEST(Messages, QuietDropsOnlyWarnings) {
    Capture cap;
    core::Reporter rep(cap.f);
    rep.quiet = true;
    core::report_error(rep, true, 100, "dropped");
    core::report_error(rep, false, 0, "kept");
    EXPECT_EQ(cap.text(), "velmor: kept\n");
}

TEST(Messages, CleanNameWarnsPerReplacement) {
    Capture cap;
    core::Reporter rep(cap.f);
    EXPECT_EQ(core::clean_name(rep, "A.B_C-1"), "A-B-C-1");
    EXPECT_EQ(cap.text(), std::string() +
                              "velmor: WARNING: illegal character in name -> replaced by '-'\n"
                              "velmor: WARNING: illegal character in name -> replaced by '-'\n");
    rep.quiet = true;
    std::string before = cap.text();
    EXPECT_EQ(core::clean_name(rep, "x y"), "x-y");
    EXPECT_EQ(cap.text(), before);
}

TEST(Messages, ParserErrorLine) {
    Capture cap;
    core::Reporter rep(cap.f);
    EXPECT_THROW(rep.parser_error("parse error", 12, core::tail_native, "in.txt"), core::FatalExit);
    EXPECT_EQ(cap.text(), "velmor: parse error in line 12 while processing VELMOR file in.txt\n");
}

}  // namespace

// Names from files and receivers reach messages: their control characters
// are shown, never sent to the terminal; UTF-8 stays.
TEST(Messages, ControlCharactersInTextAreEscaped) {
    Capture cap;
    core::Reporter rep(cap.f);
    rep.report(false, core::MSG_NO_WAYPOINT, "A\x1b[2J\tZ\x7f\xc3\xa9");
    EXPECT_THROW(rep.parser_error("parse error", 3, core::tail_ozi, "in\n\x07.plt"), core::FatalExit);
    EXPECT_EQ(cap.text(), "velmor: no such waypoint: A\\x1b[2J\\x09Z\\x7f\xc3\xa9\n"
                          "velmor: parse error in line 3 while processing OziExplorer file in\\x0a\\x07.plt\n");
}
