// SPDX-License-Identifier: MIT
#include "formats/geojson/writer.hpp"

#include <charconv>
#include <cmath>
#include <memory>

#include "core/file_values.hpp"
#include "core/local_time.hpp"
#include "core/output_file.hpp"
#include "formats/geojson/fields.hpp"

namespace formats::geojson {

namespace {

// The bounding box: the smaller of the spans around the prime meridian and
// around the antimeridian, the latter written west > east as RFC 7946 asks
// for a box that crosses it.
struct Bounds {
    // Each start value lies outside the range of real coordinates, so the first add() replaces all
    // of them. Until then south 91 > north -91, which is what empty() tests.
    double south = 91, north = -91;
    double west = 181, east = -181;     // in [-180, 180)
    double west360 = 361, east360 = -1; // in [0, 360)
    void add(double lat, double lon) {
        south = std::fmin(south, lat);
        north = std::fmax(north, lat);
        west = std::fmin(west, lon);
        east = std::fmax(east, lon);
        // The same longitude on a scale from 0 to 360: -170 becomes 190, so points at 170 and -170
        // lie 20 degrees apart here, but 340 on the plain scale.
        double l = lon < 0 ? lon + 360 : lon;
        west360 = std::fmin(west360, l);
        east360 = std::fmax(east360, l);
    }
    bool empty() const { return south > north; }
};

// The per-point values a line carries beside its coordinates, each written
// only when some point of the line has it.
constexpr unsigned col_time = 1u << 0, col_name = 1u << 1, col_cmt = 1u << 2, col_sym = 1u << 3,
                   col_hr = 1u << 4, col_cad = 1u << 5, col_temp = 1u << 6, col_depth = 1u << 7,
                   col_prox = 1u << 8, col_dist = 1u << 9, col_segment = 1u << 10,
                   col_desc = 1u << 11;

// Builds the JSON text in out_ and passes it to file_ piece by piece, so a long track never has to
// be in memory as text. One object writes one file: the separators, the line numbers and the count
// of replaced bytes run on through the whole collection, so run() is meant to be called once. The
// reporter, selection and options are held by reference and must outlive it.
class Writer {
public:
    Writer(core::Reporter& rep, const Selection& sel, const WriteOptions& req) : rep_(rep), sel_(sel), req_(req) {}
    void run();

private:
    // Called after each feature and each point of a line, which keeps the buffer near 64 KiB. The
    // text may be cut anywhere, even inside an array, since the pieces follow each other in the
    // file.
    void flush_if_full() {
        if (out_.size() >= 1 << 16) flush();
    }
    // Needs file_, which run() opens before anything is appended.
    void flush() {
        file_->write(out_);
        out_.clear();
    }
    // The comma comes first, so some member must already stand in the object; that is why "kind"
    // is written by hand ahead of the others. The key goes out as it is and must need no escaping.
    void key(std::string_view k) {
        out_ += ",\"";
        out_ += k;
        out_ += "\":";
    }
    // The bytes that had to be replaced in the value are added up for the one warning at the end
    // of run().
    void text(std::string_view k, std::string_view v) {
        key(k);
        replaced_ += put_json_string(out_, v);
    }
    void number(std::string_view k, double v) {
        key(k);
        put_json_number(out_, v);
    }
    void position(const core::Waypoint& w);
    void point_properties(const core::Waypoint& w, bool route_point);
    void waypoint(const core::Waypoint& w);
    void line(const core::Route& r, bool track);
    void column(std::string_view name, const core::Route& r, bool multi, bool (*has)(const core::Waypoint&),
                void (*put)(Writer&, const core::Waypoint&));
    void bbox(const Bounds& b);

    core::Reporter& rep_;
    const Selection& sel_;
    const WriteOptions& req_;
    std::unique_ptr<core::OutputFile> file_;
    std::string out_;
    // Holds for the whole collection, while first_column_ is set anew for each line.
    bool first_feature_ = true;
    bool first_column_ = true;
    Numbers route_numbers_{1};  // as the reader will number them
    Numbers track_numbers_{0};
    std::size_t replaced_ = 0;
};

// Longitude comes before latitude, as GeoJSON orders them. The altitude is a third element that is
// left out when unknown, so positions of one line can differ in length.
void Writer::position(const core::Waypoint& w) {
    out_ += '[';
    core::put_coordinate(out_, plain_longitude(w.lon), 180);
    out_ += ',';
    core::put_coordinate(out_, w.lat, 90);
    if (w.has_alt) {
        out_ += ',';
        put_json_number(out_, w.alt);
    }
    out_ += ']';
}

// The fields of a waypoint as properties, each only when it has a value.
void Writer::point_properties(const core::Waypoint& w, bool route_point) {
    if (!w.name.empty()) text("name", w.name.view());
    if (!w.comment.empty()) text("cmt", w.comment.view());
    if (!w.details().description.empty()) text("desc", w.details().description.view());
    if (w.has_time) {
        key("time");
        out_ += '"';
        core::put_iso_time(out_, w.time);
        out_ += '"';
    }
    if (route_point) return;
    // Written for each waypoint, whatever its symbol, unlike the fields around it.
    text("sym", symbol_text(w.symbol));
    // The value 2 is not written, so a waypoint without "display" has 2.
    if (w.display != 2) text("display", display_text(w.display));
    if (!color_text(w.color).empty()) text("color", color_text(w.color));
    const core::WaypointExtra& x = w.details();
    // Tests whether a value is there, not what it is: a depth of 0 is written.
    auto measure = [&](std::string_view k, const std::optional<double>& v) {
        if (v) number(k, *v);
    };
    measure("proximity", x.proximity);
    measure("depth", x.depth);
    measure("temperature", x.temperature);
    if (x.ete) number("ete", *x.ete);
    // Plain numbers, where 0 counts as no value and is left out.
    if (x.category) number("category", x.category);
    if (x.subclass) number("subclass", x.subclass);
    auto field = [&](std::string_view k, const core::Text& v) {
        if (!v.empty()) text(k, v.view());
    };
    field("link_ident", x.link_ident);
    field("address", x.address);
    field("city", x.city);
    field("state", x.state);
    field("country", x.country);
    field("cross_road", x.cross_road);
    field("facility", x.facility);
}

void Writer::waypoint(const core::Waypoint& w) {
    // The separator goes before a feature, not after it, so the last one leaves no trailing comma,
    // which JSON forbids.
    out_ += first_feature_ ? "\n" : ",\n";
    first_feature_ = false;
    out_ += "{\"type\":\"Feature\",\"geometry\":{\"type\":\"Point\",\"coordinates\":";
    position(w);
    out_ += "},\"properties\":{\"kind\":\"waypoint\"";
    point_properties(w, false);
    out_ += "}}";
    flush_if_full();
}

// One array per segment of a MultiLineString, else one array: the value of
// every point in order, null where a point has none.
void Writer::column(std::string_view name, const core::Route& r, bool multi, bool (*has)(const core::Waypoint&),
                    void (*put)(Writer&, const core::Waypoint&)) {
    // The first column of a line has no comma before it.
    if (!first_column_) out_ += ',';
    first_column_ = false;
    out_ += '"';
    out_ += name;
    out_ += "\":";
    // With multi, the outer bracket holds the segments and the inner one the first segment. Four
    // points in two segments with a time on the first only give [["...",null],[null,null]].
    out_ += multi ? "[[" : "[";
    bool first = true;
    for (std::size_t i = 0; i < r.points.size(); ++i) {
        const core::Waypoint& p = *r.points[i];
        // The first point may carry the flag too, but must not open a second array, or an empty
        // one would stand before it. line() splits the coordinates by the same rule; the two have
        // to agree for values and positions to match by index.
        if (multi && i > 0 && p.new_segment) {
            out_ += "],[";
            first = true;
        }
        if (!first) out_ += ',';
        first = false;
        if (has(p))
            put(*this, p);
        else
            out_ += "null";
        flush_if_full();
    }
    out_ += multi ? "]]" : "]";
}

// Goes over the points once to choose the geometry and the columns, then writes the coordinates,
// and then goes over them again for each column.
void Writer::line(const core::Route& r, bool track) {
    bool multi = false;
    bool short_segment = false;  // one that no LineString can hold
    unsigned columns = 0;
    std::size_t segment = 0;
    for (std::size_t i = 0; i < r.points.size(); ++i) {
        const core::Waypoint& p = *r.points[i];
        // Only tracks are split; the flag on a route point has no effect here.
        if (track && i > 0 && p.new_segment) {
            multi = true;
            // Judges the segment that has just ended. The last one has no successor and is judged
            // after the loop, as is a line without points, whose count is still 0.
            short_segment |= segment < 2;
            segment = 0;
        }
        ++segment;
        const core::WaypointExtra& x = p.details();
        columns |= (p.has_time ? col_time : 0u) | (!p.name.empty() ? col_name : 0u) |
                   (!p.comment.empty() ? col_cmt : 0u) | (!x.description.empty() ? col_desc : 0u) | (p.has_heart_rate ? col_hr : 0u) |
                   (p.has_cadence ? col_cad : 0u) | (x.temperature ? col_temp : 0u) | (x.depth ? col_depth : 0u) |
                   (x.proximity ? col_prox : 0u) | (x.distance ? col_dist : 0u);
        // Route points always carry their symbol; track points do not.
        if (!track) columns |= col_sym;
    }
    short_segment |= segment < 2;
    // A line of fewer than two points is a MultiPoint of its kind, whose
    // segments, if any, a column marks; a line of none has no geometry.
    const bool points_only = short_segment;
    // Has to come before multi is cleared below. A track with segments of 3 and 1 points becomes
    // one MultiPoint of 4 positions, whose "new_segment" column ends in false, false, true.
    if (points_only && multi) columns |= col_segment;
    multi &= !points_only;
    out_ += first_feature_ ? "\n" : ",\n";
    first_feature_ = false;
    // No point has set a column either, so such a feature has no "coordinateProperties".
    if (r.points.empty()) {
        out_ += "{\"type\":\"Feature\",\"geometry\":null";
    } else {
        out_ += "{\"type\":\"Feature\",\"geometry\":{\"type\":\"";
        out_ += points_only ? "MultiPoint" : multi ? "MultiLineString" : "LineString";
        out_ += "\",\"coordinates\":[";
        if (multi) out_ += '[';
        for (std::size_t i = 0; i < r.points.size(); ++i) {
            const core::Waypoint& p = *r.points[i];
            // For a MultiPoint multi is false by now, so its positions stay in one flat array even
            // where a segment starts.
            if (i > 0) out_ += multi && p.new_segment ? "],[" : ",";
            position(p);
            flush_if_full();
        }
        if (multi) out_ += ']';
        out_ += "]}";
    }
    out_ += ",\"properties\":{\"kind\":\"";
    out_ += track ? kind_track : kind_route;
    out_ += '"';
    if (!r.name.empty()) text("name", r.name.view());
    // Routes and tracks draw from separate counters, so a route and a track can have the same
    // number. The result depends on the order of the calls, which is the order of the features in
    // the file.
    number("number", (track ? track_numbers_ : route_numbers_).assign(r.number));
    if (!color_text(r.color).empty()) text("color", color_text(r.color));
    if (columns) {
        out_ += ",\"coordinateProperties\":{";
        first_column_ = true;
        // Writes a column only if its bit was set in the pass over the points. The lambdas capture
        // nothing, so that they convert to plain function pointers; the Writer therefore comes to
        // them as an argument.
        auto col = [&](unsigned c, std::string_view name, bool (*has)(const core::Waypoint&),
                       void (*put)(Writer&, const core::Waypoint&)) {
            if (columns & c) column(name, r, multi, has, put);
        };
        using W = const core::Waypoint&;
        col(col_time, times_key, [](W p) { return p.has_time; }, [](Writer& w, W p) {
            w.out_ += '"';
            core::put_iso_time(w.out_, p.time);
            w.out_ += '"';
        });
        col(col_name, "name", [](W p) { return !p.name.empty(); },
            [](Writer& w, W p) { w.replaced_ += put_json_string(w.out_, p.name.view()); });
        col(col_cmt, "cmt", [](W p) { return !p.comment.empty(); },
            [](Writer& w, W p) { w.replaced_ += put_json_string(w.out_, p.comment.view()); });
        col(col_desc, "desc", [](W p) { return !p.details().description.empty(); },
            [](Writer& w, W p) { w.replaced_ += put_json_string(w.out_, p.details().description.view()); });
        col(col_sym, "sym", [](W) { return true; }, [](Writer& w, W p) { put_json_string(w.out_, symbol_text(p.symbol)); });
        col(col_hr, "heart_rate", [](W p) { return p.has_heart_rate; }, [](Writer& w, W p) { put_json_number(w.out_, p.heart_rate); });
        col(col_cad, "cadence", [](W p) { return p.has_cadence; }, [](Writer& w, W p) { put_json_number(w.out_, p.cadence); });
        col(col_temp, "temperature", [](W p) { return p.details().temperature.has_value(); },
            [](Writer& w, W p) { put_json_number(w.out_, *p.details().temperature); });
        col(col_depth, "depth", [](W p) { return p.details().depth.has_value(); },
            [](Writer& w, W p) { put_json_number(w.out_, *p.details().depth); });
        col(col_prox, "proximity", [](W p) { return p.details().proximity.has_value(); },
            [](Writer& w, W p) { put_json_number(w.out_, *p.details().proximity); });
        col(col_dist, "distance", [](W p) { return p.details().distance.has_value(); },
            [](Writer& w, W p) { put_json_number(w.out_, *p.details().distance); });
        // True or false for each point, never null, because the flag always has a value.
        col(col_segment, "new_segment", [](W) { return true; },
            [](Writer& w, W p) { w.out_ += p.new_segment ? "true" : "false"; });
        out_ += '}';
    }
    out_ += "}}";
    flush_if_full();
}

void Writer::bbox(const Bounds& b) {
    double west = b.west, east = b.east;
    // Across the antimeridian when that span is the smaller one.
    if (b.east360 - b.west360 < b.east - b.west) {
        // Back to the range from -180 up to 180. Points at 170 and -170 have spans of 340 and 20,
        // so the box runs from 170 to 190, written as west 170 and east -170. When the spans are
        // equal, the plain values stay.
        west = b.west360 >= 180 ? b.west360 - 360 : b.west360;
        east = b.east360 >= 180 ? b.east360 - 360 : b.east360;
    }
    out_ += ",\"bbox\":[";
    core::put_coordinate(out_, west, 180);
    out_ += ',';
    core::put_coordinate(out_, b.south, 90);
    out_ += ',';
    core::put_coordinate(out_, east, 180);
    out_ += ',';
    core::put_coordinate(out_, b.north, 90);
    out_ += ']';
}

// The box stands before the features in the file, and text already flushed can't be changed, so
// all points are visited once before the first byte is written.
void Writer::run() {
    check_positions_and_times(rep_, sel_);
    Bounds b;
    // Uses the same plain_longitude() as position(), so the box fits the coordinates as written.
    auto add = [&](const core::Waypoint& w) { b.add(w.lat, plain_longitude(w.lon)); };
    for (const core::Waypoint* w : sel_.waypoint_list) add(*w);
    for (const core::Route* r : sel_.route_list)
        for (const core::Waypoint* w : r->points) add(*w);
    for (const core::Track* t : sel_.track_list)
        for (const core::Waypoint* p : t->points) add(*p);

    file_ = core::open_output(rep_, req_.file ? output_name(*req_.file) : std::string(), req_.ask);
    // Twice the flush limit, so that a piece added just below the limit seldom makes the buffer
    // grow.
    out_.reserve(1 << 17);
    out_ += "{\"type\":\"FeatureCollection\"";
    // Without a single point the bounds are still the start values, so the member is left out.
    if (!b.empty()) bbox(b);
    out_ += ",\"features\":[";
    for (const core::Waypoint* w : sel_.waypoint_list) waypoint(*w);
    for (const core::Route* r : sel_.route_list)
        line(*r, false);
    for (const core::Track* t : sel_.track_list)
        line(*t, true);
    out_ += "\n]}\n";
    // What is left in the buffer has to reach the file before commit().
    flush();
    file_->commit();
    if (replaced_ > 0) rep_.warning(std::to_string(replaced_) + " bytes that are no UTF-8 replaced by U+FFFD");
}

}  // namespace

std::string output_name(const std::string& base) { return with_extension(base, ".geojson"); }

// The selection already holds all that is written, so the store is not used.
WriteStatus write_geojson(core::Reporter& rep, const core::Store&, const Selection& sel, const WriteOptions& options) {
    Writer(rep, sel, options).run();
    return WriteStatus::written;
}

}  // namespace formats::geojson
