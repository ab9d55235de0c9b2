// Helpers of the WP+ tests: a captured diagnostics stream, the reader run
// on a text, the writer run into a file.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "core/messages.hpp"
#include "core/store.hpp"
#include "formats/wpplus/reader.hpp"
#include "formats/wpplus/writer.hpp"
#include "process.hpp"

namespace wpptest {

// Diagnostics go to memory; text() gives what was written so far.
class Captured {
public:
    Captured() : f_(open_memstream(&buf_, &len_)), rep(f_) {}
    ~Captured() {
        std::fclose(f_);
        std::free(buf_);
    }
    std::string text() {
        std::fflush(f_);
        return std::string(buf_, len_);
    }

private:
    char* buf_ = nullptr;
    std::size_t len_ = 0;
    std::FILE* f_;

public:
    core::Reporter rep;
};

struct DatumCall {
    long double da, df, dx, dy, dz;
};

struct ReadResult {
    int status = 0;
    std::string err;
    std::vector<DatumCall> datums;
};

inline ReadResult read_text(core::Store& store, const std::string& text) {
    Captured cap;
    ReadResult res;
    // fmemopen refuses a size of 0.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> in(
        text.empty() ? std::fopen("/dev/null", "r") : fmemopen(const_cast<char*>(text.data()), text.size(), "r"),
        std::fclose);
    protocol::Capabilities caps;
    formats::ReadInput input{cap.rep, store, caps, in.get(), "test.wpp"};
    formats::wpplus::TemporaryDatum define = [&](long double da, long double df, long double dx, long double dy,
                                                 long double dz) { res.datums.push_back({da, df, dx, dy, dz}); };
    res.status = formats::wpplus::read_wpplus(input, define);
    res.err = cap.text();
    return res;
}

struct WriteResult {
    std::string out;
    std::string err;
};

inline WriteResult write_text(core::Store& store, formats::wpplus::WriteRequest req) {
    testsupport::TempDir dir;
    Captured cap;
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

// Zurich is an hour ahead of UTC in winter and two in summer.
inline bool in_zurich() {
    const char* tz = std::getenv("TZ");
    return tz && std::string(tz) == "Europe/Zurich";
}

}  // namespace wpptest
