// SPDX-License-Identifier: MIT
// Helpers of the GPX tests: reading a text in-process with captured
// diagnostics, writing a store to text, and the schema check.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string_view>

#include <string>

#include "core/store.hpp"
#include "fixtures.hpp"
#include "formats/gpx/reader.hpp"
#include "formats/gpx/writer.hpp"
#include "core/limits.hpp"
#include "data_files.hpp"
#include "loaded.hpp"
#include "selection.hpp"

namespace gpxtest {

struct ReadResult {
    core::Store store;
    core::NameLimits limits;
    std::string err;
    int result = 0;
};

inline void read_text(ReadResult& r, const std::string& text, const std::string& file_name = "test.gpx") {
    testsupport::FilePtr in = testsupport::text_input(text);
    testsupport::Capture err;
    core::Reporter rep(err.f);
    formats::ReadInput input{rep, r.store, r.limits, in.get(), file_name, nullptr};
    r.result = testsupport::loaded(rep, core::Format::gpx, formats::gpx::read_gpx(input), file_name);
    r.err = err.text();
}

using testsupport::WriteRequest;

// The tests' documents have no metadata time unless they set one.
inline formats::WriteStatus write(core::Reporter& rep, const core::Store& store, WriteRequest req) {
    if (!req.now) req.now = 0;
    return testsupport::write_selected(formats::gpx::write_gpx, core::Format::gpx, rep, store, req);
}

// The whole file the writer makes of `store`.
inline std::string write_text(const core::Store& store, WriteRequest req = {}, const std::string& warnings = "") {
    testsupport::TempDir dir;
    req.file = dir.file("out.gpx");
    testsupport::CapturedReporter rep;
    EXPECT_EQ(write(rep.rep, store, req), formats::WriteStatus::written);
    EXPECT_EQ(rep.text(), warnings);
    return dir.read("out.gpx");
}

// A minimal document around `body`, in the GPX 1.1 namespace.
inline std::string document(const std::string& body) {
    return "<?xml version=\"1.0\"?>\n<gpx version=\"1.1\" creator=\"t\" xmlns=\"http://www.topografix.com/GPX/1/1\" "
           "xmlns:gpxx=\"http://www.garmin.com/xmlschemas/GpxExtensions/v3\" "
           "xmlns:gpxtpx=\"http://www.garmin.com/xmlschemas/TrackPointExtension/v2\">\n" +
           body + "\n</gpx>\n";
}

// xmllint's verdict on `text` against GPX 1.1 with the Garmin extensions
// bound: empty when valid, else its messages.
inline std::string schema_errors(const std::string& text) {
    std::string xmllint = "/usr/bin/xmllint";
    if (const char* path = std::getenv("PATH")) {
        std::string_view rest(path);
        while (!rest.empty()) {
            std::string_view entry = rest.substr(0, rest.find(':'));
            std::string candidate = std::string(entry) + "/xmllint";
            if (access(candidate.c_str(), X_OK) == 0) {
                xmllint = candidate;
                break;
            }
            rest.remove_prefix(entry.size() < rest.size() ? entry.size() + 1 : rest.size());
        }
    }
    testsupport::TempDir dir;
    dir.write("check.gpx", text);
    auto r = testsupport::run_process(xmllint, {"--noout", "--schema", testsupport::data_dir() + "/schemas/gpx-1.1-garmin.xsd",
                                                  dir.file("check.gpx")});
    if (r.status == 0) return {};
    return "status " + std::to_string(r.status) + ": " + r.err;
}

#define EXPECT_SCHEMA_VALID(text)                                                                         \
    do {                                                                                                  \
        std::string errors_ = gpxtest::schema_errors(text);                                               \
        EXPECT_EQ(errors_, "") << (text);                                                                 \
    } while (0)

}  // namespace gpxtest
