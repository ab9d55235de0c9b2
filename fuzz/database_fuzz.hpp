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

// A context with the shipped databases loaded; `fresh` forgets the one
// being fuzzed.
inline void shipped(terrakit::Context& tk, fuzzing::Said& said) {
    std::string dir = VELMOR_SOURCE_DIR "/data/";
    tk.ell_path = dir + "ell.cfg";
    tk.datum_path = dir + "datum.cfg";
    tk.grid_path = dir + "grid.cfg";
    tk.progname = "velmor";
    tk.eps_ch = tk.eps_tm = 1e-8L;
    tk.err = said.f;
    terrakit::tk_find_grid(tk, "UTM");
    terrakit::tk_find_datum(tk, "WGS84");
    terrakit::tk_find_ellipsoid(tk, "WGS84");
}

// Runs `use` after `parse`; an end of the run must have said why.
template <typename Parse, typename Use>
void run_database(Parse parse, Use use) {
    Said said;
    terrakit::Context tk;
    try {
        shipped(tk, said);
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
