// SPDX-License-Identifier: MIT
// The round trip every writer owes its reader: what velmor writes reads
// back to the same records, within the precision of the format, and
// writing those records again gives the same bytes. Shared by the pipeline
// fuzz target and the property test over the corpora and fixtures.
#pragma once

#include <string>

#include "core/charset.hpp"
#include "core/store.hpp"
#include "terrakit/context.hpp"

namespace roundtrip {

// A scratch directory for the written files, removed with the object.
class Scratch {
public:
    Scratch();
    ~Scratch();
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
    std::string file(const std::string& name) const { return dir_ + "/" + name; }
    void clear() const;  // removes the files, keeps the directory

private:
    std::string dir_;
};

// Loads `path` as the program does; false when no reader takes it (or a
// reader refuses it), with the store cleared.
bool load(terrakit::Context& tk, core::Store& store, const std::string& path, const core::Charset* charset = nullptr);

// Every writer that can hold the store as it is writes it, its reader reads
// the file back, and the records are compared: with `grid` the writers of
// grid coordinates (native, and WP+ for UTM), else those of latitude and
// longitude in WGS 84 (native, OziExplorer, WP+, GPX), as a run pairs
// them. Names and comments, and the values a record has or has not
// (altitude, time, heart rate...), come back as each format holds them, in
// the character set given (none: ISO-8859-1) for the formats without one.
// Empty when all agree, else what differs first.
std::string check_writers(terrakit::Context& tk, core::Store& store, const Scratch& scratch, bool grid,
                          const core::Charset* charset = nullptr);

// The store into `datum` and, when not empty, `grid` (each point's zone),
// as a conversion run does; false when the conversion ends the run (the
// point is beyond the grid, say).
bool convert(terrakit::Context& tk, core::Store& store, const std::string& datum, const std::string& grid);

// A geodesy context for the source tree's databases whose fatal end throws.
void use_source_databases(terrakit::Context& tk);

}  // namespace roundtrip
