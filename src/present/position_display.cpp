// SPDX-License-Identifier: MIT
#include "present/position_display.hpp"

#include <cstdio>
#include <string>

#include "core/text.hpp"
#include "present/coord_text.hpp"
#include "terrakit/terrakit.hpp"

namespace present {

// Turns a WGS 84 position into text for the style's stream. The conversion entry point takes
// degrees, works in radians, shifts the datum if needed, then hands the result either to the
// latitude/longitude printer or, after projection, to the grid printer. Both printers return 0,
// which it passes on.
int show_position_datum(const core::OutputStyle& style, const terrakit::Lbh& position, std::string_view datum) {
    // Both lines in the longitude layout, so that they have the same width.
    std::string lon = format_latlon(style, position.L * 180 / terrakit::PI, true);
    std::string lat = format_latlon(style, position.B * 180 / terrakit::PI, true);
    // A string_view need not end in a zero byte, so its length goes along as the precision.
    std::fprintf(style.stream(), "Current Position (%.*s):\nLatitude  %s\nLongitude %s\n",
                 static_cast<int>(datum.size()), datum.data(), lat.c_str(), lon.c_str());
    return 0;
}

int show_position_grid(core::Reporter& rep, const core::OutputStyle& style, const terrakit::Neh* position,
                       std::string_view datum) {
    // The null check must come before the header line, which already reads the grid name.
    if (!position) rep.fatal(core::MSG_TEXT, "internal error, cannot print pneh if NULL");
    std::FILE* out = style.stream();
    std::fprintf(out, "Current Position (%.*s) in %s:\n", static_cast<int>(datum.size()), datum.data(),
                 position->grid.c_str());
    // Metres to kilometres, sign always shown: 5412345.678 prints as "+5412.346", padded to 11
    // columns.
    std::fprintf(out, "N:           %+*.*Lf\n", 11, 3, position->N / 1000);
    // The zone fills 8 columns, so E lines up with N unless the zone is longer.
    if (!position->zone.empty())
        std::fprintf(out, "E:  %8s %+*.*Lf\n", position->zone.c_str(), 11, 3, position->E / 1000);
    else
        std::fprintf(out, "E:           %+*.*Lf\n", 11, 3, position->E / 1000);
    return 0;
}

int show_converted_position(terrakit::Context& tk, core::Reporter& rep, const core::OutputStyle& style, double lat, double lon,
                            const std::string& datum, const std::optional<std::string>& grid,
                            const std::optional<std::string>& zone) {
    terrakit::Lbh deg, p;
    deg.L = lon;
    deg.B = lat;
    terrakit::tk_lbh_deg2rad(tk, &deg, &p);
    // The shift works in place: from here on p is in the requested datum, still in radians.
    if (!core::equal_nocase(datum, "WGS84"))
        terrakit::tk_datum_shift(tk, &p, &p, terrakit::tk_find_datum(tk, "WGS84"), terrakit::tk_find_datum(tk, datum));
    if (!grid) return show_position_datum(style, p, datum);
    const terrakit::Datum* d = terrakit::tk_find_datum(tk, datum);
    const terrakit::Grid* g = terrakit::tk_find_grid(tk, *grid);
    terrakit::Neh n;
    if (zone)
        terrakit::tk_lbh_to_grid_zone(tk, &p, &n, d, g, *zone);
    else
        terrakit::tk_lbh_to_grid(tk, &p, &n, d, g);
    return show_position_grid(rep, style, &n, datum);
}

}  // namespace present
