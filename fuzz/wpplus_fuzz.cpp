// SPDX-License-Identifier: MIT
// The WP+ reader on any bytes; a datum line defines the temporary datum of
// the shipped databases, which a grid point then uses.
#include "formats/wpplus/reader.hpp"
#include "reader_fuzz.hpp"
#include "terrakit/terrakit.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static terrakit::Context tk;
    static bool ready = (fuzzing::use_shipped_databases(tk), true);
    (void)ready;
    fuzzing::run_reader(data, size, &tk, [](const formats::ReadInput& in) {
        const formats::ReadResult r = formats::wpplus::read_wpplus(in);
        // The records in the temporary datum go through the grid and back,
        // as a conversion would take them.
        if (r.ok() && tk.temporary) {
            const terrakit::Grid* utm = terrakit::tk_find_grid(tk, "UTM");
            for (const core::Waypoint* w : in.store.waypoint_list) {
                if (!(w->coord_kind & core::COORD_PROJ)) continue;
                terrakit::Neh n;
                n.N = w->grid_position().northing;
                n.E = w->grid_position().easting;
                n.grid = "UTM";
                n.zone = w->grid_position().frame->zone.str();
                terrakit::Lbh p;
                if (w->grid_position().frame->grid == "UTM") terrakit::tk_grid_to_lbh(tk, &n, &p, tk.temporary, utm);
            }
        }
        return r;
    });
    return 0;
}
