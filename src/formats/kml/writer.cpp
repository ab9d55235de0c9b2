// SPDX-License-Identifier: MIT
#include "formats/kml/writer.hpp"

#include <charconv>
#include <cmath>
#include <memory>
#include <set>

#include "core/file_values.hpp"
#include "core/local_time.hpp"
#include "core/output_file.hpp"
#include "formats/kml/fields.hpp"

namespace formats::kml {

namespace {

// Writes the shortest digits that read back as the same double, without an exponent: 1e-7 becomes
// "0.0000001". The largest double has 309 digits before the point and the smallest ones need about
// 324 places after it, so 400 characters hold any finite value.
void put_number(std::string& out, double v) {
    char buf[400];
    out.append(buf, std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed).ptr);
}

// The per-point values of a track, as gx:SimpleArrayData of the schema.
struct TrackValue {
    std::string_view name;
    std::string_view type;
    // Has to be asked before value, which for the optional fields reads them without a test.
    bool (*has)(const core::Waypoint&);
    double (*value)(const core::Waypoint&);
};

// The names are a contract with the reader, which compares them literally when it closes a
// Placemark; a name changed here alone would make it drop the values. The same rows also give the
// Schema its fields, so a new row is declared and written without further code.
constexpr TrackValue track_values[] = {
    {"heart_rate", "int", [](const core::Waypoint& p) { return p.has_heart_rate; },
     [](const core::Waypoint& p) { return static_cast<double>(p.heart_rate); }},
    {"cadence", "int", [](const core::Waypoint& p) { return p.has_cadence; },
     [](const core::Waypoint& p) { return static_cast<double>(p.cadence); }},
    {"temperature", "float", [](const core::Waypoint& p) { return p.details().temperature.has_value(); },
     [](const core::Waypoint& p) { return *p.details().temperature; }},
    {"depth", "float", [](const core::Waypoint& p) { return p.details().depth.has_value(); },
     [](const core::Waypoint& p) { return *p.details().depth; }},
    {"distance", "float", [](const core::Waypoint& p) { return p.details().distance.has_value(); },
     [](const core::Waypoint& p) { return *p.details().distance; }},
};

// Builds the document as text in out_ and passes it to the file in pieces of 64 KiB or more, so
// memory use does not grow with the number of points. run() drives it once, from the header to the
// commit.
class Writer {
public:
    Writer(core::Reporter& rep, const Selection& sel, const WriteOptions& req) : rep_(rep), sel_(sel), req_(req) {}
    void run();

private:
    // Called after whole points or Placemarks. The file gets a plain run of bytes, so it does not
    // matter that a flush may fall inside an open element.
    void flush_if_full() {
        if (out_.size() >= 1 << 16) flush();
    }
    void flush() {
        file_->write(out_);
        out_.clear();
    }
    // Only the text is escaped. The tag goes out as it is and must be a fixed name, never data;
    // the same holds for the names given to data().
    void element(std::string_view tag, std::string_view text) {
        out_ += '<';
        out_ += tag;
        out_ += '>';
        replaced_ += put_xml_text(out_, text);
        out_ += "</";
        out_ += tag;
        out_ += '>';
    }
    void data(std::string_view name, std::string_view text) {
        out_ += "<Data name=\"";
        out_ += name;
        out_ += "\"><value>";
        replaced_ += put_xml_text(out_, text);
        out_ += "</value></Data>";
    }
    void data(std::string_view name, double v) {
        out_ += "<Data name=\"";
        out_ += name;
        out_ += "\"><value>";
        put_number(out_, v);
        out_ += "</value></Data>";
    }
    // Longitude first, as KML has it. The separator is a comma within coordinates and a blank
    // within gx:coord. Without an altitude the tuple has just two values, which the reader takes
    // as no altitude, not as 0.
    void coordinates(const core::Waypoint& w, char between) {
        core::put_coordinate(out_, plain_longitude(w.lon), 180);
        out_ += between;
        core::put_coordinate(out_, w.lat, 90);
        if (w.has_alt) {
            out_ += between;
            put_number(out_, w.alt);
        }
    }
    void styles();
    void waypoint(const core::Waypoint& w);
    void line(const core::Route& r, bool track);
    void line_string(const core::PointList& pts, std::size_t from, std::size_t to);
    void gx_track(const core::PointList& pts, std::size_t from, std::size_t to, bool track);

    core::Reporter& rep_;
    const Selection& sel_;
    const WriteOptions& req_;
    std::unique_ptr<core::OutputFile> file_;
    std::string out_;
    std::size_t replaced_ = 0;
    Numbers route_numbers_{1};  // as the reader will number them
    Numbers track_numbers_{0};
};

// One style per icon and per line colour in use, shared by the Placemarks.
void Writer::styles() {
    // Sets, so that an index used by many lines or waypoints gives one style and no id appears
    // twice.
    std::set<int> icons, colors;
    // waypoint() makes the same test before it writes its styleUrl; the two must stay alike, or a
    // Placemark would refer to a style that is not there. kml_color() ties the line styles to
    // line() in the same way.
    for (const core::Waypoint* w : sel_.waypoint_list)
        if (!icon_of(w->symbol).empty()) icons.insert(w->symbol);
    for (const core::Route* r : sel_.route_list) colors.insert(r->color);
    for (const core::Track* t : sel_.track_list) colors.insert(t->color);
    for (int s : icons) {
        out_ += "<Style id=\"sym" + std::to_string(s) + "\"><IconStyle><Icon><href>";
        out_ += icon_of(s);
        out_ += "</href></Icon></IconStyle></Style>\n";
    }
    for (int c : colors) {
        if (kml_color(c).empty()) continue;
        out_ += "<Style id=\"color" + std::to_string(c) + "\"><LineStyle><color>" + kml_color(c) +
                "</color><width>3</width></LineStyle></Style>\n";
    }
    // Written even when no track has such values; gx_track() refers to it by this id.
    out_ += "<Schema id=\"";
    out_ += track_schema;
    out_ += "\">";
    for (const TrackValue& v : track_values) {
        out_ += "<gx:SimpleArrayField name=\"";
        out_ += v.name;
        out_ += "\" type=\"";
        out_ += v.type;
        out_ += "\"/>";
    }
    out_ += "</Schema>\n";
}

// Placemark children in the order KML 2.2 has them: name, description,
// TimeStamp, styleUrl, ExtendedData, the geometry.
void Writer::waypoint(const core::Waypoint& w) {
    out_ += "<Placemark>";
    if (!w.name.empty()) element("name", w.name.view());
    if (!w.comment.empty()) element("description", w.comment.view());
    if (w.has_time) {
        out_ += "<TimeStamp><when>";
        core::put_iso_time(out_, w.time);
        out_ += "</when></TimeStamp>";
    }
    if (!icon_of(w.symbol).empty()) out_ += "<styleUrl>#sym" + std::to_string(w.symbol) + "</styleUrl>";
    out_ += "<ExtendedData>";
    // Written for every waypoint, since many symbols have no icon and the reader takes the symbol
    // from this field, not from the style.
    data("sym", symbol_text(w.symbol));
    if (!w.details().description.empty()) data("desc", w.details().description.view());
    // The value 2 is left out, and the reader then keeps the display that a new waypoint has.
    if (w.display != 2) data("display", display_text(w.display));
    if (w.color > 0) data("color", kml_color(w.color));
    const core::WaypointExtra& x = w.details();
    if (x.proximity) data("proximity", *x.proximity);
    if (x.depth) data("depth", *x.depth);
    if (x.temperature) data("temperature", *x.temperature);
    if (x.ete) data("ete", *x.ete);
    if (x.category) data("category", x.category);
    auto field = [&](std::string_view k, const core::Text& v) {
        // An empty text is left out; the reader treats a missing field as nothing to set.
        if (!v.empty()) data(k, v.view());
    };
    field("address", x.address);
    field("city", x.city);
    field("state", x.state);
    field("country", x.country);
    field("facility", x.facility);
    out_ += "</ExtendedData><Point><coordinates>";
    coordinates(w, ',');
    out_ += "</coordinates></Point></Placemark>\n";
    // Once per Placemark is enough here, as a waypoint is a single point.
    flush_if_full();
}

// Writes the points of [from, to). The blank goes between tuples only, because the reader ends a
// tuple at any white space.
void Writer::line_string(const core::PointList& pts, std::size_t from, std::size_t to) {
    out_ += "<LineString><tessellate>1</tessellate><coordinates>";
    for (std::size_t i = from; i < to; ++i) {
        if (i > from) out_ += ' ';
        coordinates(*pts[i], ',');
        flush_if_full();
    }
    out_ += "</coordinates></LineString>";
}

// gx:Track: every when, then every coord, then the values per point; an
// empty when for a point without a time keeps the pairs in step. A route's
// points are positions alone, as in its LineString.
void Writer::gx_track(const core::PointList& pts, std::size_t from, std::size_t to, bool track) {
    out_ += "<gx:Track>";
    for (std::size_t i = from; i < to; ++i) {
        out_ += "<when>";
        if (track && pts[i]->has_time) core::put_iso_time(out_, pts[i]->time);
        out_ += "</when>";
        flush_if_full();
    }
    for (std::size_t i = from; i < to; ++i) {
        out_ += "<gx:coord>";
        coordinates(*pts[i], ' ');
        out_ += "</gx:coord>";
        flush_if_full();
    }
    bool open = false;
    for (const TrackValue& v : track_values) {
        // A route comes here when it has a single point, and then carries positions only.
        if (!track) break;
        bool any = false;
        for (std::size_t i = from; i < to && !any; ++i) any = v.has(*pts[i]);
        // An array that no point of this segment has is left out as a whole. One that any point
        // has is written for all of them: depth on the second of three points alone gives an empty
        // value, the depth and another empty value, so entry i still belongs to point i.
        if (!any) continue;
        if (!open) {
            out_ += "<ExtendedData><SchemaData schemaUrl=\"#";
            out_ += track_schema;
            out_ += "\">";
            open = true;
        }
        out_ += "<gx:SimpleArrayData name=\"";
        out_ += v.name;
        out_ += "\">";
        for (std::size_t i = from; i < to; ++i) {
            out_ += "<gx:value>";
            if (v.has(*pts[i])) put_number(out_, v.value(*pts[i]));
            out_ += "</gx:value>";
            flush_if_full();
        }
        out_ += "</gx:SimpleArrayData>";
    }
    if (open) out_ += "</SchemaData></ExtendedData>";
    out_ += "</gx:Track>";
}

// Writes one route or track as one Placemark. It first finds the segments, then picks a single
// kind of geometry for all of them, then writes each segment as a part.
void Writer::line(const core::Route& r, bool track) {
    const core::PointList& pts = r.points;
    // Segments of tracks, as [begin, end) of the point list.
    std::vector<std::size_t> starts;
    bool timed = false, short_part = false;
    for (std::size_t i = 0; i < pts.size(); ++i) {
        // The first point opens a segment whether or not it is marked. Five track points with
        // marks on the first and fourth give starts 0 and 3.
        if (i == 0 || (track && pts[i]->new_segment)) starts.push_back(i);
        // Times and the values per point have their place in a gx:Track.
        timed |= track && pts[i]->has_time;
        for (const TrackValue& v : track_values) timed |= track && v.has(*pts[i]);
    }
    // The end of the list closes the last segment: 0, 3, 5 stands for [0, 3) and [3, 5). Without
    // points only this 0 is there, which makes no parts, and the Placemark has no geometry.
    starts.push_back(pts.size());
    for (std::size_t s = 0; s + 1 < starts.size(); ++s) short_part |= starts[s + 1] - starts[s] < 2;
    // A LineString needs two points; a gx:Track holds one.
    const bool as_track = timed || short_part;
    out_ += "<Placemark>";
    if (!r.name.empty()) element("name", r.name.view());
    if (!kml_color(r.color).empty()) out_ += "<styleUrl>#color" + std::to_string(r.color) + "</styleUrl>";
    out_ += "<ExtendedData>";
    // Tells the reader what the line was. Without it a route would come back as a track.
    data("kind", track ? "track" : "route");
    data("number", (track ? track_numbers_ : route_numbers_).assign(r.number));
    out_ += "</ExtendedData>";
    const std::size_t parts = starts.size() - 1;
    // The reader looks at neither wrapper; it gathers the parts by their own elements.
    if (parts > 1) out_ += as_track ? "<gx:MultiTrack>" : "<MultiGeometry>";
    for (std::size_t s = 0; s < parts; ++s) {
        if (as_track)
            gx_track(pts, starts[s], starts[s + 1], track);
        else
            line_string(pts, starts[s], starts[s + 1]);
    }
    if (parts > 1) out_ += as_track ? "</gx:MultiTrack>" : "</MultiGeometry>";
    out_ += "</Placemark>\n";
    flush_if_full();
}

void Writer::run() {
    check_positions_and_times(rep_, sel_);

    // Without a file name in the options the name handed on is empty; otherwise it has the .kml
    // extension.
    file_ = core::open_output(rep_, req_.file ? output_name(*req_.file) : std::string(), req_.ask);
    out_.reserve(1 << 17);
    out_ += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<kml xmlns=\"";
    out_ += ns_kml22;
    out_ += "\" xmlns:gx=\"";
    out_ += ns_gx;
    out_ += "\">\n<Document><name>velmor</name>\n";
    // Has to come before the folders: the reader looks up a line's colour when its Placemark
    // closes and knows only the styles it has met by then.
    styles();
    auto folder = [&](std::string_view name, auto&& body) {
        out_ += "<Folder><name>";
        out_ += name;
        out_ += "</name>\n";
        body();
        out_ += "</Folder>\n";
    };
    // An empty list gives no folder at all.
    if (!sel_.waypoint_list.empty())
        folder(folder_waypoints, [&] {
            for (const core::Waypoint* w : sel_.waypoint_list) waypoint(*w);
        });
    if (!sel_.route_list.empty())
        folder(folder_routes, [&] {
            for (const core::Route* r : sel_.route_list) line(*r, false);
        });
    if (!sel_.track_list.empty())
        folder(folder_tracks, [&] {
            for (const core::Track* t : sel_.track_list) line(*t, true);
        });
    out_ += "</Document>\n</kml>\n";
    // Whatever is still below the 64 KiB mark sits in out_, so this must come before the commit.
    flush();
    file_->commit();
    // Comes last because the count runs over all texts; one warning covers the whole file.
    if (replaced_ > 0) rep_.warning(std::to_string(replaced_) + " characters that XML cannot carry replaced by '?'");
}

}  // namespace

std::string output_name(const std::string& base) { return with_extension(base, ".kml"); }

WriteStatus write_kml(core::Reporter& rep, const core::Store&, const Selection& sel, const WriteOptions& options) {
    Writer(rep, sel, options).run();
    return WriteStatus::written;
}

}  // namespace formats::kml
