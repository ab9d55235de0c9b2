// SPDX-License-Identifier: MIT
// datum.cfg on any bytes (its ellipsoids from the shipped ell.cfg); every
// datum defined shifts points to WGS 84 and back.
#include "database_fuzz.hpp"

// A fatal error from the parse or from a shift is an accepted end, provided a message was written
// first; run_database aborts on a silent one.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    // With true the WGS 84 datum is loaded before the text is parsed, so it is there even for
    // empty input.
    fuzzing::run_database(true, [&](terrakit::Context& tk) { terrakit::tk_parse_datum(tk, text, "datum.cfg"); },
                          [](terrakit::Context& tk) {
                              const terrakit::Datum* wgs = terrakit::tk_find_datum(tk, "WGS84");
                              for (const terrakit::Datum& d : tk.datums.pool) {
                                  for (const auto& s : fuzzing::samples) {
                                      terrakit::Lbh p, there, back;
                                      p.L = s[0];
                                      p.B = s[1];
                                      terrakit::tk_datum_shift(tk, &p, &there, &d, wgs);
                                      // Starts from the first shift's result. Nothing compares
                                      // back with p, so lost precision goes unreported here.
                                      terrakit::tk_datum_shift(tk, &there, &back, wgs, &d);
                                  }
                              }
                          });
    return 0;
}
