// SPDX-License-Identifier: MIT
// Output files that never leave a half-written result behind: the data goes
// to a temporary file beside the target, which replaces the target only once
// everything was written and is on disk. A symbolic link is followed to the
// file it names, which is replaced (the link stays); a replaced file keeps
// its mode and, where the user may give it, its owner.
#pragma once

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/messages.hpp"
#include "core/prompt.hpp"

namespace core {

// Asks whether an existing file may be replaced; the answers of ask_yes_no.
using AskFn = std::function<Answer(std::string_view question)>;

class OutputFile {
public:
    // Standard output when `path` is empty. Creating the temporary file
    // fails with fatal MSG_OPEN naming `path`; with `fatal_open` false the
    // failure is reported without ending the run and standard output is
    // used instead (the writers' overwrite case), and the run's exit status
    // becomes 255.
    //
    // A file that is not there yet is created by commit without replacing
    // one that appeared meanwhile (another run writing the same name): then
    // `ask` (or, when empty, the terminal) is asked "<path> appeared while
    // writing, overwrite? ", and without a yes the run ends with "<path>
    // appeared while writing", the other file untouched.
    OutputFile(Reporter& rep, const std::string& path, bool fatal_open = true, AskFn ask = {});
    ~OutputFile();  // removes the temporary file unless committed
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    std::FILE* stream() const { return f_; }
    const std::string& path() const { return path_; }
    bool is_stdout() const { return path_.empty(); }

    // Writes `text` to the stream. A signal that has arrived ends the run
    // here, so that a long write stops soon instead of at commit.
    void write(std::string_view text);

    // Flushes and closes, then renames over the target. Any write error is
    // fatal MSG_WRITE naming the target ("standard output" for stdout).
    void commit();

private:
    bool open_target();
    // Renames the temporary file to a target that was not there at the
    // start; false on an error other than the target having appeared.
    bool place_new();

    Reporter& rep_;
    std::string path_;
    std::string target_;  // path_ with symbolic links followed
    std::string temp_;
    std::FILE* f_ = nullptr;
    bool target_new_ = false;  // the target did not exist when opened
    AskFn ask_;
    bool committed_ = false;
    static constexpr std::size_t writeback_every = std::size_t{8} << 20;
    std::size_t written_ = 0;  // bytes given to write
    std::size_t sent_ = 0;     // of them, those whose writeback has started
};

// A writer's output for `path` (empty: standard output). An existing file is
// replaced only after a yes to "<path> exists, overwrite? ", asked by `ask`
// or, when that is empty, on the terminal. Otherwise the data goes to
// standard output: after a no, as the user chose; with no terminal to ask,
// with the message "<path> exists, not overwritten (no terminal to ask)" and
// the run's exit status 255. An `ask` that answers Answer::never (the user
// said never to replace a file) ends the run with "<path> exists" and
// status 255, before anything is written. A new file that cannot be created ends the run
// with `fatal_new`, else goes the way of the OutputFile constructor's
// non-fatal case; an existing one that cannot be replaced always does.
std::unique_ptr<OutputFile> open_output(Reporter& rep, const std::string& path, const AskFn& ask,
                                        bool fatal_new = false);

// For a writer of several files, before it opens any: `ask` is put the
// question of each of `paths` that exists, and one it answers never
// (--no-clobber) ends the run with "<path> exists", so that no partial set
// is left behind. The answers are kept: the returned AskFn gives them again
// when the files are opened, and asks anything else of `ask`. An empty
// `ask` (the terminal's question, asked as each file comes) stays empty.
AskFn refuse_existing(Reporter& rep, const std::vector<std::string>& paths, const AskFn& ask);

}  // namespace core
