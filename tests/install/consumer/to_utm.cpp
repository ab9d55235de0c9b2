// SPDX-License-Identifier: MIT
// Converts one WGS 84 position into UTM with the installed databases.
#include <terrakit/terrakit.hpp>

#include <cstdio>

int main() {
    terrakit::Context ctx;
    ctx.data_dirs = {DATABASE_DIR};  // from the package: the CMake one or pkg-config's

    const terrakit::Datum* wgs84 = terrakit::tk_find_datum(ctx, "WGS84");
    const terrakit::Grid* utm = terrakit::tk_find_grid(ctx, "UTM");
    terrakit::Lbh zermatt;
    zermatt.L = 7.75L * terrakit::PI / 180;
    zermatt.B = 46.0L * terrakit::PI / 180;
    terrakit::Neh out;
    terrakit::tk_lbh_to_grid(ctx, &zermatt, &out, wgs84, utm);
    std::printf("%s %s %.3Lf %.3Lf\n", out.grid.c_str(), out.zone.c_str(), out.N, out.E);
    return 0;
}
