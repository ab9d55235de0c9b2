// SPDX-License-Identifier: MIT
// The velmor.cfg reader on any bytes: an error ends the run with a message.
#include "core/config.hpp"
#include "reader_fuzz.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::FILE* in = fuzzing::as_file(data, size);
    fuzzing::Said said;
    core::Reporter rep(said.f);
    core::Config cfg;
    try {
        core::read_config(rep, in, "velmor.cfg", cfg);
    } catch (const core::FatalExit&) {
        if (!said.anything()) {
            std::fprintf(stderr, "the configuration ended the run without a message\n");
            std::abort();
        }
    }
    std::fclose(in);
    return 0;
}
