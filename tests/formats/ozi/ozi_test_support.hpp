// Helpers of the OziExplorer tests: in-process reading with captured
// diagnostics, captured standard output, and the time zone in effect.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/store.hpp"
#include "formats/ozi/reader.hpp"
#include "process.hpp"
#include "protocol/capabilities.hpp"
#include "terrakit/context.hpp"

namespace ozitest {

// The suites run under TZ=UTC and TZ=Europe/Zurich (standard time UTC+1).
inline bool in_zurich() {
    const char* tz = std::getenv("TZ");
    return tz && std::string(tz) == "Europe/Zurich";
}
// Offset of local standard time from UTC in seconds.
inline long standard_offset() { return in_zurich() ? 3600 : 0; }

// Diagnostics into a string.
class Captured {
public:
    Captured() : f_(open_memstream(&buf_, &len_)) {}
    ~Captured() {
        std::fclose(f_);
        std::free(buf_);
    }
    std::FILE* stream() { return f_; }
    std::string text() {
        std::fflush(f_);
        return std::string(buf_, len_);
    }

private:
    char* buf_ = nullptr;
    std::size_t len_ = 0;
    std::FILE* f_;
};

// Standard output of the process into a file while the object lives.
class StdoutCapture {
public:
    StdoutCapture() {
        std::fflush(stdout);
        tmp_ = std::tmpfile();
        saved_ = dup(1);
        dup2(fileno(tmp_), 1);
    }
    ~StdoutCapture() { restore(); std::fclose(tmp_); }
    std::string text() {
        restore();
        std::string out;
        std::rewind(tmp_);
        char buf[4096];
        std::size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, tmp_)) > 0) out.append(buf, n);
        return out;
    }

private:
    void restore() {
        if (saved_ < 0) return;
        std::fflush(stdout);
        dup2(saved_, 1);
        close(saved_);
        saved_ = -1;
    }
    std::FILE* tmp_;
    int saved_ = -1;
};

// The geodesy library with the databases of the source tree.
inline terrakit::Context& geodesy() {
    static terrakit::Context ctx;
    static bool ready = [] {
        std::string dir = testsupport::source_dir() + "/data/";
        ctx.progname = "velmor";
        ctx.ell_path = dir + "ell.cfg";
        ctx.datum_path = dir + "datum.cfg";
        ctx.grid_path = dir + "grid.cfg";
        ctx.on_fatal = [](int status) { throw core::FatalExit{status}; };
        return true;
    }();
    (void)ready;
    return ctx;
}

// One file read into a store.
struct ReadResult {
    core::Store store;
    protocol::Capabilities caps;
    std::string err;
    int result = 0;  // of read_ozi, or 255 after a fatal end
};

inline void read_text(ReadResult& r, const std::string& text, const std::string& file_name = "test.wpt") {
    std::FILE* in = std::tmpfile();
    std::fwrite(text.data(), 1, text.size(), in);
    std::rewind(in);
    Captured err;
    core::Reporter rep(err.stream());
    geodesy().err = err.stream();
    formats::ReadInput input{rep, r.store, r.caps, in, file_name, &geodesy()};
    try {
        r.result = formats::ozi::read_ozi(input);
    } catch (const core::FatalExit& e) {
        r.result = e.status;  // the datum database ended the run
    }
    geodesy().err = stderr;
    std::fclose(in);
    r.err = err.text();
}

}  // namespace ozitest
