// SPDX-License-Identifier: MIT
// Loading steps the three databases share.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "terrakit/context.hpp"

namespace terrakit {

// The found path; a database that was not found ends the run (the
// TK_FILE_NOT_FOUND message has been written).
inline std::string database_file(Context& ctx, const std::optional<std::string>& path) {
    if (!path) tk_end(ctx);
    return *path;
}

// One level of alias: the target is not resolved again.
template <typename Record>
const std::string& resolve_alias(const Database<Record>& db, const std::string& name) {
    auto it = db.aliases.find(name);
    return it == db.aliases.end() ? name : it->second;
}

// The database read on first use; a missing file ends the run.
template <typename Record, typename Parse>
void load_database(Context& ctx, Database<Record>& db, const std::optional<std::string>& (*find_path)(Context&),
                   Parse parse) {
    if (!db.empty()) return;
    std::string path = database_file(ctx, find_path(ctx));
    tk_guard_memory(ctx, [&] { parse(ctx, tk_read_database(ctx, path), path); });
}

// Whether two names are the same ignoring the case of ASCII letters.
inline bool same_name_nocase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (x >= 'a' && x <= 'z') x = static_cast<unsigned char>(x - 'a' + 'A');
        if (y >= 'a' && y <= 'z') y = static_cast<unsigned char>(y - 'a' + 'A');
        if (x != y) return false;
    }
    return true;
}

// The database's own spelling of `name`: the name or alias itself, else the
// first definition, then the first alias, that differs from it in case
// only; empty when there is none.
template <typename Record>
std::string own_spelling(const Database<Record>& db, const std::string& name) {
    if (db.by_name.count(name) || db.aliases.count(name)) return name;
    for (const Record& r : db.pool)
        if (same_name_nocase(r.name, name)) return r.name;
    std::string found;
    for (const auto& [alias, target] : db.aliases)
        if (same_name_nocase(alias, name) && (found.empty() || alias < found)) found = alias;
    return found;
}

// A lookup: the database loaded on first use, the name matched ignoring
// case, one level of alias, then the record of that name (the last
// definition); a missing name is fatal.
template <typename Record, typename Parse>
const Record* find_record(Context& ctx, Database<Record>& db, const std::optional<std::string>& (*find_path)(Context&),
                          Parse parse, const std::string& name, int missing_code) {
    load_database(ctx, db, find_path, parse);
    auto exact = db.by_name.find(resolve_alias(db, name));
    if (exact != db.by_name.end()) return exact->second;
    std::string own = own_spelling(db, name);
    if (own.empty()) own = name;
    const std::string& resolved = resolve_alias(db, own);
    auto it = db.by_name.find(resolved);
    if (it == db.by_name.end()) tk_fatal(ctx, missing_code, resolved);
    return it->second;
}

}  // namespace terrakit
