// SPDX-License-Identifier: MIT
// libFuzzer target of the GPX reader: any bytes as a GPX file. The reader
// must accept or refuse them without crashing, hanging or reading out of
// bounds.
#include <cstdint>
#include <cstdio>

#include "formats/gpx/reader.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::FILE* in = fmemopen(const_cast<std::uint8_t*>(data), size, "rb");
    if (!in) return 0;
    std::FILE* sink = std::fopen("/dev/null", "w");
    core::Reporter rep(sink);
    core::Store store;
    core::NameLimits limits;
    try {
        formats::gpx::looks_like_gpx(in);
        std::rewind(in);
        formats::gpx::read_gpx({rep, store, limits, in, "fuzz.gpx"});
    } catch (const core::FatalExit&) {
        // a fatal report: the run would end here
    }
    std::fclose(in);
    std::fclose(sink);
    return 0;
}
