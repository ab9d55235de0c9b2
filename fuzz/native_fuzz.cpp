// SPDX-License-Identifier: MIT
// The native reader on any bytes.
#include "formats/native/reader.hpp"
#include "reader_fuzz.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzing::run_reader(data, size, nullptr, formats::native::read_native);
    return 0;
}
