// SPDX-License-Identifier: MIT
#include "core/messages.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "capture.hpp"
#include "core/store.hpp"

namespace {

using testsupport::Capture;

// Each kind of message: the line of its code; an error says it is fatal
// and marks the run failed, a fatal one ends the run besides.
TEST(Messages, KindsAndCodeLines) {
    // Selects the Reporter method that a row goes through in the switch below.
    enum Kind { note, warning, error, fatal };
    struct Case {
        Kind kind;
        // warning() takes no code, so the 100 in its row serves just to label a failure.
        int code;
        const char* line;
    } cases[] = {
        {note, 0, "velmor: free text\n"},
        {note, 7, "velmor: cannot open free text\n"},
        {note, 13, "velmor: Invalid symbol (ignored): free text\n"},
        {warning, 100, "velmor: WARNING: free text\n"},
        {error, 9, "velmor: Fatal error\nvelmor: cannot write to free text\n"},
        {fatal, 8, "velmor: Fatal error\nvelmor: cannot read from free text\n"},
        {note, 42, "velmor: \n"},  // a line of its own even without text
    };
    for (const auto& c : cases) {
        // A new Capture and Reporter for each row, so that failed starts clear and the text holds
        // this row's output alone.
        Capture cap;
        core::Reporter rep(cap.f);
        switch (c.kind) {
        case note: rep.note(c.code, "free text"); break;
        case warning: rep.warning("free text"); break;
        case error: rep.error(c.code, "free text"); break;
        case fatal: {
            try {
                rep.fatal(c.code, "free text");
                // Reached just when fatal() returns, which it must not do.
                ADD_FAILURE() << "code " << c.code << " should have ended the run";
            } catch (const core::FatalExit& e) {
                EXPECT_EQ(e.status, 255);
            }
            break;
        }
        }
        EXPECT_EQ(cap.text(), c.line) << "code " << c.code;
        EXPECT_EQ(rep.failed, c.kind == error || c.kind == fatal) << "code " << c.code;
    }
}

// With quiet set, the warning vanishes, while the note and both lines of the error still come out.
TEST(Messages, QuietDropsOnlyWarnings) {
    Capture cap;
    core::Reporter rep(cap.f);
    rep.quiet = true;
    rep.warning("dropped");
    rep.note(0, "kept");
    rep.error(0, "also kept");
    EXPECT_EQ(cap.text(), "velmor: kept\nvelmor: Fatal error\nvelmor: also kept\n");
}

// The dot and the underscore are replaced, giving two warnings, and the hyphen already present is
// left alone.
TEST(Messages, CleanNameWarnsPerReplacement) {
    Capture cap;
    core::Reporter rep(cap.f);
    EXPECT_EQ(core::clean_name(rep, "A.B_C-1"), "A-B-C-1");
    EXPECT_EQ(cap.text(), std::string() +
                              "velmor: WARNING: illegal character in name -> replaced by '-'\n"
                              "velmor: WARNING: illegal character in name -> replaced by '-'\n");
    // quiet silences the warning but not the replacement, so "x y" still becomes "x-y".
    rep.quiet = true;
    // The capture keeps the earlier text, so unchanged output is shown by comparing with this
    // copy.
    std::string before = cap.text();
    EXPECT_EQ(core::clean_name(rep, "x y"), "x-y");
    EXPECT_EQ(cap.text(), before);
}

// Unlike fatal(), parser_error() writes no "Fatal error" line, yet it too throws and sets failed.
TEST(Messages, ParserErrorLine) {
    Capture cap;
    core::Reporter rep(cap.f);
    EXPECT_THROW(rep.parser_error("parse error", 12, core::tail_config, "velmor.cfg"), core::FatalExit);
    EXPECT_EQ(cap.text(), "velmor: parse error in line 12 while processing velmor.cfg\n");
    EXPECT_TRUE(rep.failed);
}

}  // namespace

// Names from files and receivers reach messages: their control characters
// are shown, never sent to the terminal; UTF-8 stays.
TEST(Messages, ControlCharactersInTextAreEscaped) {
    // Each control byte becomes four printable characters, as tab becomes \x09, and the two bytes
    // of the UTF-8 letter pass unchanged. The file name in a parser error is treated alike, so its
    // line end cannot split the message.
    Capture cap;
    core::Reporter rep(cap.f);
    rep.note(core::MSG_NO_WAYPOINT, "A\x1b[2J\tZ\x7f\xc3\xa9");
    EXPECT_THROW(rep.parser_error("parse error", 3, core::tail_config, "in\n\x07.cfg"), core::FatalExit);
    EXPECT_EQ(cap.text(), "velmor: no such waypoint: A\\x1b[2J\\x09Z\\x7f\xc3\xa9\n"
                          "velmor: parse error in line 3 while processing in\\x0a\\x07.cfg\n");
}
