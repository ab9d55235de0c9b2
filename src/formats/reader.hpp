// What every file reader gets from the loader.
#pragma once

#include <cstdio>
#include <string>

#include "core/messages.hpp"
#include "core/store.hpp"
#include "core/charset.hpp"
#include "core/charset.hpp"
#include "core/limits.hpp"

namespace terrakit {
struct Context;
}

namespace formats {

struct ReadInput {
    core::Reporter& rep;
    core::Store& store;
    const core::NameLimits& limits;  // of the receiver, if any
    std::FILE* in;
    std::string file_name;  // for the error line
    terrakit::Context* geodesy = nullptr;  // datums named or defined by a file
    // The character set of files that do not name their own; none:
    // ISO-8859-1.
    const core::Charset* charset = nullptr;
};

// Readers return 0 when the file was read. On -1 the loader looks at
// store.flags.format_seen: a reader that had recognised the file has printed
// its error line and the run ends; otherwise the next reader is tried.

}  // namespace formats
