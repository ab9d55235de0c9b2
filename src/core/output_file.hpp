// Output files that never leave a half-written result behind: the data goes
// to a temporary file beside the target, which replaces the target only once
// everything was written and flushed.
#pragma once

#include <cstdio>
#include <string>

#include "core/messages.hpp"

namespace core {

// What a target that cannot be created leads to.
enum class OnOpenFailure {
    fatal,            // fatal code 7 naming the target
    standard_output,  // code 7 as a warning, and the data goes to standard output
};

class OutputFile {
public:
    // Standard output when `path` is empty. Creating the temporary file
    // fails with code 7 naming `path`, fatal unless told otherwise.
    OutputFile(Reporter& rep, const std::string& path, OnOpenFailure on_failure = OnOpenFailure::fatal);
    ~OutputFile();  // removes the temporary file unless committed
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    std::FILE* stream() const { return f_; }
    const std::string& path() const { return path_; }
    bool is_stdout() const { return path_.empty(); }

    // Flushes and closes, then renames over the target. Any write error is
    // fatal code 9 naming the target ("standard output" for stdout).
    void commit();

private:
    bool open_target();

    Reporter& rep_;
    std::string path_;
    std::string temp_;
    std::FILE* f_ = nullptr;
    bool committed_ = false;
};

}  // namespace core
