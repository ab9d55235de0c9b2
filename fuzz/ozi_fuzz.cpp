// SPDX-License-Identifier: MIT
// The OziExplorer reader (waypoint, route and track point files) on any
// bytes; datum lines are looked up in the shipped databases.
#include "formats/ozi/reader.hpp"
#include "reader_fuzz.hpp"
#include "terrakit/terrakit.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static terrakit::Context tk;
    static bool ready = (fuzzing::use_shipped_databases(tk), true);
    (void)ready;
    fuzzing::run_reader(data, size, &tk, formats::ozi::read_ozi);
    return 0;
}
