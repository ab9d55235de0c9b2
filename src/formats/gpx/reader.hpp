// SPDX-License-Identifier: MIT
// GPX 1.0 and 1.1 files, with Garmin's extensions, into the store. A
// streaming reader: records are made as their elements close, so memory is
// that of the store, whatever the size of the file.
#pragma once

#include <cstdio>
#include <string_view>

#include "formats/reader.hpp"

namespace formats::gpx {

// True when the start of the stream looks like XML (a declaration, or a
// <gpx> start tag, after an optional byte order mark and white space).
// Reads from the current position; the caller rewinds or reopens.
bool looks_like_gpx(std::FILE* in);

// Reads the whole file; a file that is malformed XML or no GPX is
// malformed (the loader has picked the reader by the file's start).
ReadResult read_gpx(const ReadInput& in);

}  // namespace formats::gpx
