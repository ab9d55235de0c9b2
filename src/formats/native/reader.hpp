// The native data file reader.
#pragma once

#include "formats/reader.hpp"

namespace formats::native {

// Reads the whole file into the store. Returns 0 when it was accepted, -1
// when the reader gave up (the file is not native: nothing was reported) or
// failed after recognising it (the error line was written; the run must
// end with 255).
int read_native(const ReadInput& in);

}  // namespace formats::native
