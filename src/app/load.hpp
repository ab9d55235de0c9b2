// SPDX-License-Identifier: MIT
// Input loading: the optional C preprocessor pass, then the file readers in
// turn until one recognises the file.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/charset.hpp"
#include "core/messages.hpp"
#include "core/store.hpp"
#include "core/limits.hpp"
#include "app/file_formats.hpp"

namespace terrakit {
struct Context;
}

namespace app {

// A temporary file, removed when the object goes (also on a fatal end).
class TempFile {
public:
    TempFile() = default;
    explicit TempFile(std::string path) : path_(std::move(path)) {}
    ~TempFile() { remove(); }
    TempFile(TempFile&& o) noexcept : path_(std::move(o.path_)) { o.path_.clear(); }
    TempFile& operator=(TempFile&& o) noexcept;
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    bool empty() const { return path_.empty(); }
    const std::string& path() const { return path_; }
    void remove();

private:
    std::string path_;
};

// The directory of temporary files: TMPDIR, TEMP or TMP, else /tmp.
std::string temp_dir();

// A new, empty file "<dir>/<prefix>XXXXXX" made by mkstemp (created
// exclusively, mode 0600). Empty when it cannot be made.
TempFile temp_name(std::string_view prefix);

// Runs the preprocessor command `cpp` (words; empty: none) with the input
// and a new temporary output file as its last two arguments, without a
// shell. Returns the output, or an empty TempFile when there is no
// preprocessor or it failed ("error running CPP, resume with original
// file"), in which case the original file is to be read.
TempFile preprocess(core::Reporter& rep, const std::vector<std::string>& cpp, const std::string& name);

// The message of a file that its reader recognised and cannot read, with
// the place and the reason; the run fails.
void report_malformed(core::Reporter& rep, const FileFormat& f, const formats::ParseError& e, std::string_view file);

// With --lines-as-routes: the lines a GeoJSON or KML file gave as tracks
// become routes, numbered after the file's own, their segments joined.
void lines_as_routes(core::Store& store, core::Format read);

// Loads `name` into the store; returns the format that read it. A file no
// reader recognises ends the run ("cannot identify data file format"), as
// does one that a reader recognises and rejects.
// `geodesy` resolves the datums that files name or define; `file_time` is
// the clock of OziExplorer and WP+ times.
core::Format load_input(core::Reporter& rep, core::Store& store, const core::NameLimits& limits, const std::vector<std::string>& cpp,
               const std::string& name, terrakit::Context* geodesy = nullptr,
               const core::Charset* charset = nullptr, core::TimeBasis file_time = core::TimeBasis::standard);

}  // namespace app
