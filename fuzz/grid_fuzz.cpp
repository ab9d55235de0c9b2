// SPDX-License-Identifier: MIT
// grid.cfg on any bytes; every zone of every grid defined projects points
// and inverts the projection, in WGS 84.
#include "database_fuzz.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    // The grids need a datum to be used with, hence true: WGS 84 is loaded before the text is
    // parsed.
    fuzzing::run_database(true, [&](terrakit::Context& tk) { terrakit::tk_parse_grid(tk, text, "grid.cfg"); },
                          [](terrakit::Context& tk) {
                              const terrakit::Datum* wgs = terrakit::tk_find_datum(tk, "WGS84");
                              for (const terrakit::Grid& g : tk.grids.pool) {
                                  for (const terrakit::Zone& z : g.zones) {
                                      // Each zone gets all four samples, wherever it lies, so a
                                      // grid of three zones makes twelve round trips.
                                      for (const auto& s : fuzzing::samples) {
                                          terrakit::Lbh p, back;
                                          p.L = s[0];
                                          p.B = s[1];
                                          terrakit::Neh n;
                                          // The zone is forced by name, not left to follow from
                                          // the point.
                                          terrakit::tk_lbh_to_grid_zone(tk, &p, &n, wgs, &g, z.name);
                                          // The inverse is passed the grid but no zone name; the
                                          // forward step's result reaches it through n alone.
                                          terrakit::tk_grid_to_lbh(tk, &n, &back, wgs, &g);
                                      }
                                  }
                              }
                          });
    return 0;
}
