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

// 0 when the whole file was read. -1 after the GPX error line
// ("GPX error in line L column C: ...") when it is malformed or not GPX;
// format_seen is Format::gpx either way.
int read_gpx(const ReadInput& in);

}  // namespace formats::gpx
