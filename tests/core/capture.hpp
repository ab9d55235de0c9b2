// A FILE* whose contents a test can read back.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

namespace testsupport {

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
    std::string text() {
        fflush(f);
        return std::string(buf, len);
    }
};

}  // namespace testsupport
