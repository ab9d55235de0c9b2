// SPDX-License-Identifier: MIT
// Streams a test can read back or feed: diagnostics into memory, standard
// output into a file, a text as an input file.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

namespace testsupport {

// A FILE* whose contents a test can read back.
struct Capture {
    char* buf = nullptr;
    size_t len = 0;
    FILE* f = open_memstream(&buf, &len);
    Capture() = default;
    Capture(const Capture&) = delete;
    Capture& operator=(const Capture&) = delete;
    ~Capture() {
        if (f) fclose(f);
        free(buf);
    }
    // Everything written so far.
    std::string text() {
        fflush(f);
        return std::string(buf, len);
    }
    // What was written since the last take().
    std::string take() {
        fflush(f);
        std::string s(buf + taken, len - taken);
        taken = len;
        return s;
    }
    size_t taken = 0;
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
    ~StdoutCapture() {
        restore();
        std::fclose(tmp_);
    }
    StdoutCapture(const StdoutCapture&) = delete;
    StdoutCapture& operator=(const StdoutCapture&) = delete;
    // What was written; standard output goes back to where it was.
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

using FilePtr = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

// `text` as a file open for reading, at its start; an empty text is an
// empty file.
inline FilePtr text_input(std::string_view text) {
    FilePtr f(std::tmpfile(), std::fclose);
    std::fwrite(text.data(), 1, text.size(), f.get());
    std::rewind(f.get());
    return f;
}

}  // namespace testsupport
