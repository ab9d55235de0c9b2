// Loading steps the three databases share.
#pragma once

#include <optional>
#include <string>

#include "terrakit/context.hpp"

namespace terrakit {

// The found path; a database that was not found ends the run (the
// TK_FILE_NOT_FOUND message has been written).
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

// A lookup: the database loaded on first use, one level of alias, then the
// record of that name (the last definition); a missing name is fatal.
template <typename Record, typename Parse>
const Record* find_record(Context& ctx, Database<Record>& db, const std::optional<std::string>& (*find_path)(Context&),
                          Parse parse, const std::string& name, int missing_code) {
    if (db.empty()) {
        std::string path = database_file(ctx, find_path(ctx));
        tk_guard_memory(ctx, [&] { parse(ctx, tk_read_database(ctx, path), path); });
    }
    const std::string& resolved = resolve_alias(db, name);
    auto it = db.by_name.find(resolved);
    if (it == db.by_name.end()) tk_fatal(ctx, missing_code, resolved);
    return it->second;
}

}  // namespace terrakit
