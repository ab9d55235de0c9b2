// SPDX-License-Identifier: MIT
// Helpers of the OziExplorer tests: in-process reading with captured
// diagnostics, and the time zone in effect.
#pragma once

#include <cstdio>
#include <string>

#include "core/store.hpp"
#include "fixtures.hpp"
#include "loaded.hpp"
#include "formats/ozi/reader.hpp"
#include "core/limits.hpp"
#include "terrakit/context.hpp"

namespace ozitest {

using testsupport::in_zurich;

// Offset of local time from UTC in seconds, in winter or in summer.
// The files keep local standard time: Zurich's is an hour ahead, summer
// or winter.
inline long zurich_offset() { return in_zurich() ? 3600 : 0; }

// The geodesy library with the databases of the source tree.
inline terrakit::Context& geodesy() {
    static terrakit::Context ctx;
    static bool ready = [] {
        ctx.progname = "velmor";
        testsupport::use_source_databases(ctx);
        ctx.on_fatal = [](terrakit::Failure) { throw core::FatalExit{255}; };
        return true;
    }();
    (void)ready;
    return ctx;
}

// One file read into a store.
struct ReadResult {
    core::Store store;
    core::NameLimits limits;
    std::string err;
    int result = 0;  // 0 read, -1 not, or 255 after a fatal end
    bool recognised = false;
    core::TimeBasis file_time = core::TimeBasis::standard;
};

inline void read_text(ReadResult& r, const std::string& text, const std::string& file_name = "test.wpt") {
    testsupport::FilePtr in = testsupport::text_input(text);
    testsupport::Capture err;
    core::Reporter rep(err.f);
    geodesy().err = err.f;
    formats::ReadInput input{rep, r.store, r.limits, in.get(), file_name, &geodesy(), nullptr, r.file_time};
    try {
        const formats::ReadResult read = formats::ozi::read_ozi(input);
        r.recognised = read.status != formats::ReadResult::Status::not_this_format;
        r.result = testsupport::loaded(rep, core::Format::ozi, read, file_name);
    } catch (const core::FatalExit& e) {
        r.result = e.status;  // the datum database ended the run
    }
    geodesy().err = stderr;
    r.err = err.text();
}

}  // namespace ozitest
