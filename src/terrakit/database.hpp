// Loading steps the three databases share.
#pragma once

#include <optional>
#include <string>

#include "terrakit/context.hpp"

namespace terrakit {

// The found path; a database that was not found ends the run (the code-20
// message has been written).
inline std::string database_file(Context& ctx, const std::optional<std::string>& path) {
    if (!path) tk_end(ctx, 255);
    return *path;
}

// One level of alias: the target is not resolved again.
template <typename Record>
const std::string& resolve_alias(const Database<Record>& db, const std::string& name) {
    auto it = db.aliases.find(name);
    return it == db.aliases.end() ? name : it->second;
}

}  // namespace terrakit
