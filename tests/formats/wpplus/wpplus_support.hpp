// Helpers of the WP+ tests: the reader run on a text, the writer run into a
// file.
#pragma once

#include <string>
#include <vector>

#include "core/store.hpp"
#include "fixtures.hpp"
#include "formats/wpplus/reader.hpp"
#include "formats/wpplus/writer.hpp"

namespace wpptest {

// The arguments of one temporary datum definition, as the reader passed them after its own
// scaling.
struct DatumCall {
    long double da, df, dx, dy, dz;
};

struct ReadResult {
    int status = 0;
    std::string err;
    std::vector<DatumCall> datums;
};

// Reads the text from a stream named test.wpp, the name that appears in error messages. The datum
// callback just notes its arguments, so no terrakit context is needed. A FatalExit passes through
// to the caller, and the result is then lost.
inline ReadResult read_text(core::Store& store, const std::string& text) {
    testsupport::CapturedReporter cap;
    ReadResult res;
    testsupport::FilePtr in = testsupport::text_input(text);
    core::NameLimits limits;
    formats::ReadInput input{cap.rep, store, limits, in.get(), "test.wpp"};
    formats::wpplus::TemporaryDatum define = [&](long double da, long double df, long double dx, long double dy,
                                                 long double dz) {
        res.datums.push_back({da, df, dx, dy, dz});
        return std::string();
    };
    res.status = formats::wpplus::read_wpplus(input, define);
    res.err = cap.text();
    return res;
}

struct WriteResult {
    std::string out;
    std::string err;
};

// Takes the request by value because it replaces the file name with one in a temporary directory.
// The text is read back before that directory goes out of scope.
inline WriteResult write_text(core::Store& store, formats::wpplus::WriteRequest req) {
    testsupport::TempDir dir;
    testsupport::CapturedReporter cap;
    req.file = dir.file("out.wpp");
    formats::wpplus::write_wpplus(cap.rep, store, req);
    return {dir.read("out.wpp"), cap.text()};
}

inline formats::wpplus::WriteRequest all(int form = formats::wpplus::form_latlon) {
    formats::wpplus::WriteRequest r;
    r.waypoints = r.routes = r.tracks = 1;
    r.form = form;
    return r;
}

}  // namespace wpptest
