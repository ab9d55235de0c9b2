// SPDX-License-Identifier: MIT
// Helpers of the WP+ tests: the reader run on a text, the writer run into a
// file.
#pragma once

#include <string>
#include <vector>

#include "core/store.hpp"
#include "loaded.hpp"
#include "fixtures.hpp"
#include "formats/wpplus/reader.hpp"
#include "formats/wpplus/writer.hpp"
#include "selection.hpp"

namespace wpptest {

// The five arguments of one call of the temporary datum callback, in the order in which the reader
// passes them.
struct DatumCall {
    long double da, df, dx, dy, dz;
};

// The outcome of one read. recognised is false when the reader answers not_this_format, so a file
// that is recognised but fails to load can be told from a foreign one.
struct ReadResult {
    int status = 0;  // 0 read, -1 not
    bool recognised = false;
    std::string err;
    std::vector<DatumCall> datums;
};

inline ReadResult read_text(core::Store& store, const std::string& text) {
    testsupport::CapturedReporter cap;
    ReadResult res;
    testsupport::FilePtr in = testsupport::text_input(text);
    core::NameLimits limits;
    formats::ReadInput input{cap.rep, store, limits, in.get(), "test.wpp"};
    // Records the arguments in res instead of defining a datum. It holds res by reference, so it
    // is good only during this function.
    formats::wpplus::TemporaryDatum define = [&](long double da, long double df, long double dx, long double dy,
                                                 long double dz) {
        res.datums.push_back({da, df, dx, dy, dz});
        return std::string();
    };
    const formats::ReadResult r = formats::wpplus::read_wpplus(input, define);
    res.recognised = r.status != formats::ReadResult::Status::not_this_format;
    res.status = testsupport::loaded(cap.rep, core::Format::wpplus, r, "test.wpp");
    // Taken last, because both the reader and loaded are given this reporter and their messages
    // belong in err.
    res.err = cap.text();
    return res;
}

struct WriteResult {
    std::string out;
    std::string err;
    formats::WriteStatus status = formats::WriteStatus::written;
};

using testsupport::WriteRequest;

inline formats::WriteStatus write(core::Reporter& rep, const core::Store& store, const WriteRequest& req) {
    return testsupport::write_selected(formats::wpplus::write_wpplus, core::Format::wpplus, rep, store, req);
}

// Takes the request by value, since file is replaced by a path in a directory of its own. The
// file's text is fetched in the return statement, while dir still exists.
inline WriteResult write_text(const core::Store& store, WriteRequest req) {
    testsupport::TempDir dir;
    testsupport::CapturedReporter cap;
    req.file = dir.file("out.wpp");
    const formats::WriteStatus status = write(cap.rep, store, req);
    return {dir.read_or_empty("out.wpp"), cap.text(), status};
}

// Every kind selected.
inline WriteRequest all(formats::CoordForm form = formats::CoordForm::latlon) {
    WriteRequest r;
    r.select.waypoints = r.select.routes = r.select.tracks = true;
    r.form = form;
    return r;
}

}  // namespace wpptest
