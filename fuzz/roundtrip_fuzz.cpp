// SPDX-License-Identifier: MIT
// Generated stores through every writer and its reader, in ISO-8859-1 and
// in UTF-8: each written file must read back to the same records, with
// their texts and their present and absent values as the format holds
// them, and write the same bytes again.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "core/charset.hpp"
#include "roundtrip.hpp"
#include "store_generator.hpp"
#include "terrakit/context.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static roundtrip::Scratch scratch;
    static terrakit::Context tk;
    static bool ready = (roundtrip::use_source_databases(tk), true);
    (void)ready;
    const core::Charset latin1 = core::Charset::latin1();
    const core::Charset utf8 = core::Charset::utf8();
    for (const core::Charset* cs : {&latin1, &utf8}) {
        core::Store store;
        roundtrip::generate_store(store, data, size);
        std::string problem = roundtrip::check_writers(tk, store, scratch, false, cs);
        if (problem.empty()) continue;
        std::fprintf(stderr, "round trip in %s: %s\n", cs->name().c_str(), problem.c_str());
        std::abort();
    }
    return 0;
}
