// What every file reader gets from the loader.
#pragma once

#include <cstdio>
#include <functional>
#include <string>

#include "core/messages.hpp"
#include "core/store.hpp"
#include "protocol/capabilities.hpp"

namespace formats {

// The datum database's own name for a datum name read from a file ("WGS 84"
// gives "WGS84"); a name the database lacks ends the run there.
using DatumLookup = std::function<std::string(const std::string& name)>;

struct ReadInput {
    core::Reporter& rep;
    core::Store& store;
    const protocol::Capabilities& caps;  // name limits of the receiver, if any
    std::FILE* in;
    std::string file_name;  // for the error line
    DatumLookup resolve_datum = {};  // unset: datum names are kept as read
};

// Readers return 0 when the file was read. On -1 the loader looks at
// store.flags.format_seen: a reader that had recognised the file has printed
// its error line and the run ends; otherwise the next reader is tried.

}  // namespace formats
