// SPDX-License-Identifier: MIT
// The whole conversion path: the input through the loader (every reader in
// turn), into WGS 84 and then into one of the shipped grids, and through
// every writer that can hold the result; each written file must read back
// to the same records and write the same bytes again.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "roundtrip.hpp"
#include "terrakit/context.hpp"

namespace {

struct Target {
    const char* datum;
    const char* grid;
};

// The datum and grid pairs of the shipped databases.
constexpr Target targets[] = {
    {"WGS84", "UTM"}, {"OSGB36", "BNG"}, {"Ireland1965", "IrishGrid"}, {"CH1903", "LV03"}, {"DHDN", "GK"}, {"ED50", "UTM"},
};

void check(terrakit::Context& tk, core::Store& store, const roundtrip::Scratch& scratch, bool grid,
           const char* stage) {
    std::string problem = roundtrip::check_writers(tk, store, scratch, grid);
    if (problem.empty()) return;
    std::fprintf(stderr, "round trip after %s: %s\n", stage, problem.c_str());
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static roundtrip::Scratch input_dir;
    static roundtrip::Scratch scratch;
    static terrakit::Context tk;
    static bool ready = (roundtrip::use_source_databases(tk), true);
    (void)ready;

    std::string input = input_dir.file("input");
    {
        std::ofstream out(input, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    // The target follows from the content, so that any file of a corpus
    // serves as it is.
    unsigned sum = 0;
    for (std::size_t i = 0; i < size; ++i) sum += data[i];
    const Target& t = targets[sum % (sizeof targets / sizeof targets[0])];

    core::Store store;
    if (!roundtrip::load(tk, store, input)) return 0;
    if (!roundtrip::convert(tk, store, "WGS84", "")) return 0;
    check(tk, store, scratch, false, "the conversion to WGS 84");
    if (!roundtrip::convert(tk, store, t.datum, t.grid)) return 0;
    check(tk, store, scratch, true, std::string("the conversion to ").append(t.grid).c_str());
    return 0;
}
