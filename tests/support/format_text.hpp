// SPDX-License-Identifier: MIT
// A format's reader on a text and its writer to a text, in-process, with
// the diagnostics captured: for the tests of one format's files.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "capture.hpp"
#include "core/limits.hpp"
#include "fixtures.hpp"
#include "loaded.hpp"
#include "selection.hpp"

namespace testsupport {

struct ReadText {
    core::Store store;
    core::NameLimits limits;
    std::string err;  // what the reader and the loader said
    int result = 0;   // as testsupport::loaded gives it
};

// `text` read as the file `name` of `format`.
inline void read_format_text(ReadText& r, core::Format format, formats::ReadFn read, const std::string& text,
                             const std::string& name) {
    FilePtr in = text_input(text);
    Capture err;
    core::Reporter rep(err.f);
    formats::ReadInput input{rep, r.store, r.limits, in.get(), name, nullptr};
    r.result = loaded(rep, format, read(input), name);
    r.err = err.text();
}

// The whole file `write` makes of every record of `store`, which must be
// written without a message.
inline std::string write_format_text(const core::Store& store, core::Format format, formats::WriteFn write,
                                     const std::string& name) {
    TempDir dir;
    CapturedReporter rep;
    formats::WriteOptions o;
    o.file = dir.file(name);
    EXPECT_EQ(write(rep.rep, store, selection(rep.rep, store, format), o), formats::WriteStatus::written);
    EXPECT_EQ(rep.text(), "");
    return dir.read(name);
}

}  // namespace testsupport
