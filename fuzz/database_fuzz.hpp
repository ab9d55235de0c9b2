// SPDX-License-Identifier: MIT
// The database targets: a parse of any bytes ends normally or with a
// message, and whatever it defines serves the conversions without a hang:
// each record is used on a few points.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "reader_fuzz.hpp"
#include "terrakit/terrakit.hpp"

namespace fuzzing {

// A context with the shipped ellipsoids and, with `datums`, datums loaded
// (WGS 84 for the conversions); the text fuzzed is parsed into it on top.
inline void shipped(terrakit::Context& tk, fuzzing::Said& said, bool datums) {
    use_shipped_databases(tk);
    tk.err = said.f;
    terrakit::tk_find_ellipsoid(tk, "WGS84");
    if (datums) terrakit::tk_find_datum(tk, "WGS84");
}

// Runs `use` after `parse`; an end of the run must have said why.
template <typename Parse, typename Use>
void run_database(bool datums, Parse parse, Use use) {
    Said said;
    terrakit::Context tk;
    try {
        shipped(tk, said, datums);
        parse(tk);
        use(tk);
    } catch (const terrakit::FatalError&) {
        if (!said.anything()) {
            std::fprintf(stderr, "the database ended the run without a message\n");
            std::abort();
        }
    }
}

// Sample positions, radians: inland, near a pole, across the date line.
inline constexpr terrakit::real samples[][2] = {{0.14, 0.82}, {-3.0, -1.5}, {3.14, 0.0}, {0.0, 1.57}};

}  // namespace fuzzing
