// SPDX-License-Identifier: MIT
#include "app/convert.hpp"

#include <cmath>

#include "formats/writable.hpp"
#include "terrakit/terrakit.hpp"

namespace app {

using core::COORD_LATLON;
using core::COORD_PROJ;
using core::GridFrame;
using core::GridPosition;
using core::MSG_TEXT;
using core::Name;
using core::PointList;
using core::Reporter;
using core::Waypoint;

namespace {

using terrakit::Datum;
using terrakit::Grid;
using terrakit::Lbh;
using terrakit::Neh;

bool finite(long double v) { return std::isfinite(static_cast<double>(v)); }

// A conversion that gives a value no file can hold (a point far outside the
// range of its grid, say) ends the run naming the record, before anything
// is written.
void check_finite(Reporter& rep, const Waypoint& w, long double x, long double y, long double z) {
    if (finite(x) && finite(y) && finite(z)) return;
    rep.fatal(MSG_TEXT, "conversion of " + formats::point_label(w) + " gives no finite coordinates");
}

// A point the geodesy library could not convert ends the run. A longitude
// outside every zone keeps the library's own words.
void check_converted(Reporter& rep, const Waypoint& w, terrakit::PointStatus status, std::string_view grid,
                     std::string_view zone) {
    using terrakit::PointStatus;
    switch (status) {
    case PointStatus::converted: return;
    case PointStatus::outside_grid:
        rep.write_line("fatal error");
        rep.write_line("out of grid range", true);
        rep.failed = true;
        core::end_run(255);
    case PointStatus::no_such_zone:
        rep.fatal(MSG_TEXT, "conversion of " + formats::point_label(w) + ": grid " + std::string(grid) + " has no zone <" +
                                std::string(zone) + ">");
    case PointStatus::not_projectable:
        rep.fatal(MSG_TEXT, "conversion of " + formats::point_label(w) + ": the projection of grid " + std::string(grid) +
                                " has no such point");
    }
}

// Names that the conversion writes are quoted when they do not begin with
// a letter.
bool quoted(std::string_view name) {
    unsigned char c = name.empty() ? 0 : static_cast<unsigned char>(name[0]);
    return !((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'));
}

// The conversion of one list: targets looked up once, and the databases'
// records of the names met on the way remembered by their interned name,
// so that a million points cost no name lookups.
struct Converter {
    terrakit::Context& tk;
    Reporter& rep;
    core::Store& store;
    core::NamePool& names;
    const Datum* target;
    Name target_name;
    bool target_quoted;
    const Grid* grid = nullptr;
    Name grid_name;
    bool grid_quoted = false;
    const std::optional<std::string>& zone;

    Name datum_key;
    const Datum* datum_rec = nullptr;
    Name grid_key;
    const Grid* grid_rec = nullptr;
    // The zone and band a projection gave last, and their frame.
    const terrakit::Zone* point_zone = nullptr;
    char point_band = 0;
    const GridFrame* point_frame = nullptr;

    const Datum* datum_of(const Name& n) {
        if (!datum_rec || !(n == datum_key)) {
            datum_rec = terrakit::tk_find_datum(tk, n.str());
            datum_key = n;
        }
        return datum_rec;
    }
    const Grid* grid_of(const Name& n) {
        if (!grid_rec || !(n == grid_key)) {
            grid_rec = terrakit::tk_find_grid(tk, n.str());
            grid_key = n;
        }
        return grid_rec;
    }

    // Latitude/longitude (radians) in the target datum from the record's
    // grid coordinates.
    void grid_to_target(const Waypoint& w, Lbh& out) {
        const GridPosition& g = w.grid_position();
        const GridFrame& f = *g.frame;
        const Datum* from = datum_of(f.datum);
        check_converted(rep, w,
                        terrakit::tk_grid_point_to_lbh(tk, g.northing, g.easting, g.alt, f.zone.view(), out, from,
                                                       grid_of(f.grid)),
                        f.grid.view(), f.zone.view());
        if (!(f.datum == target_name)) terrakit::tk_datum_shift(tk, &out, &out, from, target);
    }

    // Latitude/longitude (radians) in the target datum from the record's
    // own latitude/longitude.
    void latlon_to_target(const Waypoint& w, Lbh& out) {
        Lbh deg;
        deg.L = w.lon;
        deg.B = w.lat;
        deg.H = w.alt;
        terrakit::tk_lbh_deg2rad(tk, &deg, &out);
        if (!(w.datum == target_name)) terrakit::tk_datum_shift(tk, &out, &out, datum_of(w.datum), target);
    }

    // A record in the target grid and datum stays as it is when its zone is
    // the one the conversion would choose; projecting it again would only
    // add the inverse searches' rounding.
    bool already_in_target(const Waypoint& w) {
        const GridFrame& f = *w.grid_position().frame;
        if (!(f.datum == target_name) || !(f.grid == grid_name)) return false;
        if (zone) return terrakit::tk_zone_matches(*grid, *zone, f.zone.view());
        if (f.zone.empty()) return true;
        Lbh p;
        grid_to_target(w, p);
        Neh chosen;
        terrakit::tk_lbh_to_grid(tk, &p, &chosen, target, grid);
        return chosen.zone == f.zone.view();
    }

    // A run of points in one zone and band makes its zone text and finds
    // its frame once.
    const GridFrame* frame_of(const terrakit::GridPoint& n) {
        if (point_frame && n.zone == point_zone && n.band == point_band) return point_frame;
        const std::string text = terrakit::tk_zone_text(n);
        GridFrame f;
        f.datum = target_name;
        f.datum_quoted = target_quoted;
        f.grid = grid_name;
        f.grid_quoted = grid_quoted;
        f.zone = names.intern(text);
        f.zone_quoted = !text.empty() && quoted(text);
        point_zone = n.zone;
        point_band = n.band;
        point_frame = names.frame(f);
        return point_frame;
    }

    void project(Waypoint& w, const Lbh& p) {
        terrakit::GridPoint n;
        check_converted(rep, w, terrakit::tk_lbh_to_grid_point(tk, p, target, grid, zone ? &*zone : nullptr, n),
                        grid->name, zone ? *zone : std::string());
        check_finite(rep, w, n.N, n.E, n.H);
        check_returns(w, p, n);
        const GridFrame* frame = frame_of(n);
        GridPosition& g = store.make_grid_position(w);
        g.easting = static_cast<double>(n.E);
        g.northing = static_cast<double>(n.N);
        g.alt = static_cast<double>(n.H);
        g.frame = frame;
    }

    // Grid coordinates that would read back as another point are refused,
    // naming the record: a zone forced on a point far outside it folds the
    // point over, as does a grid whose one zone lies far away. A zone the
    // conversion chose from several holds the point: the cheap test does.
    void check_returns(const Waypoint& w, const Lbh& p, const terrakit::GridPoint& n) {
        const bool chosen = !zone && grid->zones.size() > 1;
        if (terrakit::tk_grid_point_returns(tk, p, target, grid, n, !chosen)) return;
        std::string which = "a point without a name";
        if (!w.name.empty()) which = core::format("<%s>", w.name.str().c_str());
        rep.fatal(MSG_TEXT, core::format("%s cannot be given in zone %s of grid %s (at %.6f %.6f): its grid "
                                         "coordinates would read back as another point",
                                         which.c_str(), terrakit::tk_zone_text(n).c_str(), grid->name.c_str(),
                                         static_cast<double>(p.B * 180 / 3.14159265358979323846L),
                                         static_cast<double>(p.L * 180 / 3.14159265358979323846L)));
    }

    void store_latlon(Waypoint& w, const Lbh& radians) {
        Lbh deg;
        terrakit::tk_lbh_rad2deg(tk, &radians, &deg);
        check_finite(rep, w, deg.L, deg.B, deg.H);
        w.lon = static_cast<double>(deg.L);
        w.lat = static_cast<double>(deg.B);
        if (w.has_alt) w.alt = static_cast<double>(deg.H);  // no altitude stays none
        w.datum = target_name;
        w.datum_quoted = target_quoted;
    }

    void to_grid(Waypoint& w) {
        Lbh p;
        if (w.coord_kind & COORD_PROJ) {
            if (already_in_target(w)) return;
            grid_to_target(w, p);
        } else if (w.coord_kind & COORD_LATLON) {
            latlon_to_target(w, p);
        } else {
            rep.note(MSG_TEXT, "invalid waypoint mode (1)");
            return;
        }
        project(w, p);
    }

    void to_latlon(Waypoint& w) {
        Lbh p;
        if (w.coord_kind & COORD_LATLON) {
            if (w.datum == target_name) return;
            latlon_to_target(w, p);
        } else if (w.coord_kind & COORD_PROJ) {
            grid_to_target(w, p);
            w.coord_kind |= COORD_LATLON;
        } else {
            rep.note(MSG_TEXT, "invalid waypoint mode (2)");
            return;
        }
        store_latlon(w, p);
    }
};

}  // namespace

void convert_list(terrakit::Context& tk, Reporter& rep, core::Store& store, const PointList& points, const std::string& datum,
                  const std::optional<std::string>& grid, const std::optional<std::string>& zone) {
    core::NamePool& names = store.names;
    Converter c{tk, rep, store, names, terrakit::tk_find_datum(tk, datum), names.intern(datum), quoted(datum), nullptr, Name(),
                false, zone, Name(), nullptr, Name(), nullptr, nullptr, 0, nullptr};
    if (grid) {
        c.grid = terrakit::tk_find_grid(tk, *grid);
        c.grid_name = names.intern(*grid);
        c.grid_quoted = quoted(*grid);
    }
    for (Waypoint* w : points) {
        rep.check_interrupt();  // a grid conversion of a long track takes a while
        if (c.grid)
            c.to_grid(*w);
        else
            c.to_latlon(*w);
    }
}

}  // namespace app
