// SPDX-License-Identifier: MIT
// ell.cfg on any bytes; every ellipsoid defined carries points to cartesian
// coordinates and back.
#include "database_fuzz.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    // With false no datum is loaded beforehand, since the walk below builds its own. The WGS 84
    // ellipsoid is still looked up before the text is parsed.
    fuzzing::run_database(false, [&](terrakit::Context& tk) { terrakit::tk_parse_ell(tk, text, "ell.cfg"); },
                          [](terrakit::Context& tk) {
                              for (const terrakit::Ellipsoid& e : tk.ellipsoids.pool) {
                                  // The conversions take a datum, not an ellipsoid, so the four
                                  // values are copied into a local one that is never added to
                                  // tk.datums.
                                  terrakit::Datum d;
                                  d.a = e.a;
                                  d.b = e.b;
                                  d.f = e.f;
                                  d.e2 = e.e2;
                                  // Samples are in radians: {0.14, 0.82} is about 8.0 and 47.0
                                  // degrees.
                                  for (const auto& s : fuzzing::samples) {
                                      terrakit::Lbh p, back;
                                      p.L = s[0];
                                      p.B = s[1];
                                      terrakit::Xyz x;
                                      terrakit::tk_lbh_to_xyz(tk, &p, &x, &d);
                                      terrakit::tk_xyz_to_lbh(tk, &x, &back, &d);
                                  }
                              }
                          });
    return 0;
}
