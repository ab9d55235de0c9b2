// The project's shared reference files (published schemas, fact tables),
// which live beside the checkout rather than in it.
#pragma once

#include <sys/stat.h>

#include <string>

#include "process.hpp"

namespace testsupport {

// "<dir>/shared" for the nearest ancestor of the source tree that has one
// (a CI clone has it as ../shared); empty when there is none.
inline std::string shared_dir() {
    std::string dir = source_dir();
    while (!dir.empty()) {
        std::size_t slash = dir.rfind('/');
        if (slash == std::string::npos) break;
        dir.resize(slash);
        std::string candidate = (dir.empty() ? std::string() : dir) + "/shared";
        struct stat st;
        if (stat((candidate + "/schemas").c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return candidate;
    }
    return {};
}

}  // namespace testsupport
