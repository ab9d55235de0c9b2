// Output files that never leave a half-written result behind: the data goes
// to a temporary file beside the target, which replaces the target only once
// everything was written and flushed.
#pragma once

#include <cstdio>
#include <string>

#include "core/messages.hpp"

namespace core {

class OutputFile {
public:
    // Standard output when `path` is empty. Creating the temporary file
    // fails with fatal code 7 naming `path`; with `fatal_open` false the
    // failure is reported without ending the run and standard output is
    // used instead (the writers' overwrite case).
    OutputFile(Reporter& rep, const std::string& path, bool fatal_open = true);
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
