// SPDX-License-Identifier: MIT
#include "formats/geojson/reader.hpp"

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <simdjson.h>
#include <optional>
#include <string>
#include <unordered_set>

#include "core/file_values.hpp"
#include "formats/geojson/fields.hpp"

namespace formats::geojson {

namespace {

// A value of the parsed document: a view into simdjson's tape, copied
// freely.
class Json {
public:
    Json() = default;
    explicit Json(simdjson::dom::element e) : e_(e) {}
    bool is_object() const { return e_.is_object(); }
    bool is_array() const { return e_.is_array(); }
    bool is_null() const { return e_.is_null(); }
    bool is_string() const { return e_.is_string(); }
    bool is_number() const { return e_.is_number(); }
    bool is_boolean() const { return e_.is_bool(); }
    // boolean(), text() and the array loops below skip the type check, so the matching is_...()
    // must have been true first.
    bool boolean() const { return e_.get_bool().value_unsafe(); }
    std::string_view text() const { return e_.get_string().value_unsafe(); }
    double number() const {
        // Integers are converted too. A failed read gives NaN, which number_of() drops as not
        // finite.
        double d;
        return e_.get_double().get(d) == simdjson::SUCCESS ? d : std::numeric_limits<double>::quiet_NaN();
    }
    std::size_t size() const { return is_array() ? e_.get_array().value_unsafe().size() : 0; }
    // Array members in order; the document keeps them, not the iterator.
    struct Iterator {
        simdjson::dom::array::iterator it;
        Json operator*() const { return Json(*it); }
        Iterator& operator++() {
            ++it;
            return *this;
        }
        bool operator!=(const Iterator& o) const { return it != o.it; }
    };
    Iterator begin() const { return {e_.get_array().value_unsafe().begin()}; }
    Iterator end() const { return {e_.get_array().value_unsafe().end()}; }
    std::optional<Json> find(std::string_view key) const {
        // On anything but an object the lookup finds nothing, so callers may ask without testing
        // the type. The members are searched in order, and a repeated key yields its first value.
        simdjson::dom::element v;
        if (!is_object() || e_.get_object().value_unsafe()[key].get(v) != simdjson::SUCCESS) return std::nullopt;
        return Json(v);
    }

private:
    // Points into the parser's memory and is valid only while that parser lives and parses nothing
    // else.
    simdjson::dom::element e_;
};

using Opt = std::optional<Json>;

// A file that is JSON but cannot be read as GeoJSON: the reason, naming
// the feature.
struct Refused {
    std::string reason;
};

Opt member(const Json& o, std::string_view key) {
    // A null counts as absent for the callers of member(), so "geometry": null takes the same path
    // as a missing geometry.
    Opt v = o.find(key);
    return v && v->is_null() ? std::nullopt : v;
}
Opt member(const Opt& o, std::string_view key) { return o ? member(*o, key) : std::nullopt; }

std::optional<std::string_view> string_of(const Opt& v) {
    // The returned view points into the parsed document, so text that outlives the reading must be
    // copied.
    if (!v || !v->is_string()) return std::nullopt;
    return v->text();
}

// A finite number; anything else is absent.
std::optional<double> number_of(const Opt& v) {
    if (!v || !v->is_number()) return std::nullopt;
    double d = v->number();
    return std::isfinite(d) ? std::optional<double>(d) : std::nullopt;
}

// A whole number in [lo, hi]; anything else is absent.
std::optional<long long> integer_of(const Opt& v, long long lo, long long hi) {
    std::optional<double> d = number_of(v);
    // The range is tested as a double before the cast, since casting a value out of range is
    // undefined. 5.0 counts as 5, while 5.5 is absent. The limits passed in this reader are at
    // most 32 bits wide and so exact as doubles.
    if (!d || *d != std::floor(*d) || *d < static_cast<double>(lo) || *d > static_cast<double>(hi)) return std::nullopt;
    return static_cast<long long>(*d);
}

// Member `i` of an array, none beyond its end.
Opt at(const Json& a, std::size_t i) {
    for (Json v : a)
        if (i-- == 0) return v;
    return std::nullopt;
}

class Reader {
public:
    explicit Reader(const ReadInput& in) : in_(in), wgs84_(in.store.names.intern("WGS84")) {}
    void root(const Json& j);

private:
    void feature(const Json& f);
    void geometry(const Json& g, const Opt& props);
    void waypoints(const Json& coords, bool multi, const Opt& props);
    void line(const Opt& coords, int depth, const Opt& props, bool points);
    core::Waypoint* position(const Json& p);
    void point_fields(core::Waypoint& w, const Opt& props);
    void columns(core::Route& r, const Opt& props, const std::vector<core::Waypoint*>& pts);
    // Never returns, which lets callers use an optional right after `if (!x) refuse(...)`.
    [[noreturn]] void refuse(const std::string& what) {
        std::string where = "feature " + std::to_string(index_);
        if (!name_.empty()) where += " (\"" + name_ + "\")";
        throw Refused{where + ": " + what};
    }

    const ReadInput& in_;
    core::Name wgs84_;
    // Separate counters: routes without a number start at 1, tracks at 0.
    Numbers route_numbers_{1};
    Numbers track_numbers_{0};
    std::size_t index_ = 0;  // of the feature, from 1
    std::string name_;       // of the feature, for messages
    bool seen_symbols_ = false;
};

void Reader::root(const Json& j) {
    std::optional<std::string_view> type = string_of(member(j, "type"));
    if (!type) throw Refused{"no GeoJSON object (no \"type\")"};
    if (*type == "FeatureCollection") {
        const Opt& features = member(j, "features");
        if (!features || !features->is_array()) throw Refused{"FeatureCollection without a \"features\" array"};
        for (Json f : *features) feature(f);
    } else if (*type == "Feature") {
        feature(j);
    } else {
        // A bare geometry counts as feature 1 without properties, so its points become unnamed
        // waypoints and its lines tracks. A type that is no geometry either is refused by
        // geometry().
        index_ = 1;
        geometry(j, std::nullopt);
    }
    if (seen_symbols_) in_.store.flags.symbols_seen = true;
}

void Reader::feature(const Json& f) {
    // Index and name are set before the first check, so that refuse() names the right feature.
    ++index_;
    name_.clear();
    Opt props = member(f, "properties");
    // Properties that are no object are ignored, not refused.
    if (props && !props->is_object()) props.reset();
    // Cut to 80 bytes, since it serves only messages; the stored name is read again in full from
    // the properties.
    if (auto n = string_of(member(props, "name"))) name_ = std::string(n->substr(0, 80));
    if (string_of(member(f, "type")) != "Feature") refuse("no Feature");
    const Opt& g = member(f, "geometry");
    if (!g) {
        // A line of no points, as velmor writes one.
        std::optional<std::string_view> kind = props ? string_of(member(*props, "kind")) : std::nullopt;
        // Without a geometry only a route or track leaves a record, an empty one; any other
        // feature is passed over.
        if (kind == kind_route || kind == kind_track) line(std::nullopt, 1, props, false);
        return;
    }
    geometry(*g, props);
}

void Reader::geometry(const Json& g, const Opt& props) {
    std::optional<std::string_view> type = string_of(member(g, "type"));
    if (!type) refuse("geometry without a \"type\"");
    if (*type == "GeometryCollection") {
        const Opt& parts = member(g, "geometries");
        if (!parts || !parts->is_array()) refuse("GeometryCollection without \"geometries\"");
        // Each part gets all the properties of the feature: a collection of two points named "A"
        // makes two waypoints "A".
        for (Json part : *parts) geometry(part, props);
        return;
    }
    const Opt& coords = member(g, "coordinates");
    if (!coords || !coords->is_array()) refuse(std::string(*type) + " without \"coordinates\"");
    std::optional<std::string_view> kind = props ? string_of(member(*props, "kind")) : std::nullopt;
    // An absent kind equals neither name, so a MultiPoint without one becomes separate waypoints.
    const bool as_line = kind == kind_route || kind == kind_track;
    if (*type == "Point") {
        waypoints(*coords, false, props);
    } else if (*type == "MultiPoint") {
        // velmor writes a line of fewer than two points so.
        if (as_line)
            line(coords, 1, props, true);
        else
            waypoints(*coords, true, props);
    } else if (*type == "LineString") {
        // Only a "kind" of route makes this a route; with any other or none, line() builds a
        // track.
        line(coords, 1, props, false);
    } else if (*type == "MultiLineString") {
        line(coords, 2, props, false);
    } else if (*type == "Polygon" || *type == "MultiPolygon") {
        refuse("a " + std::string(*type) + "; velmor reads points and lines, no areas");
    } else {
        refuse("unknown geometry \"" + std::string(*type) + "\"");
    }
}

core::Waypoint* Reader::position(const Json& p) {
    // The checks come before new_waypoint(), so a refused position creates no point. GeoJSON puts
    // the longitude first, then the latitude.
    if (!p.is_array() || p.size() < 2) refuse("a position that is no array of two or three numbers");
    std::optional<double> lon = number_of(at(p, 0)), lat = number_of(at(p, 1));
    if (!lon || !lat) refuse("a position whose longitude or latitude is no number");
    if (std::fabs(*lat) > 90) refuse("latitude " + std::to_string(*lat) + " beyond 90 degrees");
    if (std::fabs(*lon) > 180) refuse("longitude " + std::to_string(*lon) + " beyond 180 degrees");
    core::Waypoint* w = in_.store.new_waypoint();
    w->lat = *lat;
    w->lon = *lon;
    w->datum = wgs84_;
    w->coord_kind = core::COORD_LATLON;
    // A third member that is no number leaves the point without elevation; a fourth is ignored.
    if (p.size() >= 3) {
        if (std::optional<double> ele = number_of(at(p, 2))) w->set_alt(*ele);
    }
    return w;
}

void Reader::point_fields(core::Waypoint& w, const Opt& props) {
    // A field is set only when it is present with a usable value, so anything else leaves what the
    // new waypoint had. This serves waypoints alone; the points of lines get their fields from
    // columns().
    if (!props) return;
    const Json& p = *props;
    core::Store& s = in_.store;
    if (auto v = string_of(member(p, "name"))) w.name = s.text(*v);
    if (auto v = string_of(member(p, "cmt"))) w.comment = s.text(*v);
    if (auto d = string_of(member(p, "desc"))) w.extra().description = core::Text(*d);
    // Other programs' description stands in for a missing comment.
    if (auto d = string_of(member(p, "description")); d && w.comment.empty()) w.comment = s.text(*d);
    if (auto v = string_of(member(p, "time"))) {
        std::int64_t t;
        if (core::parse_iso_time(*v, t)) w.set_time(t);
    }
    if (auto v = string_of(member(p, "sym"))) {
        int n = symbol_from_text(*v);
        // An unknown symbol leaves the waypoint's own and does not count as seen.
        if (n >= 0) {
            w.symbol = n;
            seen_symbols_ = true;
        }
    }
    if (auto v = string_of(member(p, "display"))) {
        int d = display_from_text(*v);
        if (d >= 0) w.display = static_cast<std::uint8_t>(d);
    }
    if (auto v = string_of(member(p, "color"))) {
        int c = color_from_text(*v);
        if (c > 0) w.color = static_cast<std::int16_t>(c);
    }
    auto measure = [&](std::string_view k, std::optional<double> core::WaypointExtra::*field) {
        if (auto v = number_of(member(p, k))) w.extra().*field = *v;
    };
    measure("proximity", &core::WaypointExtra::proximity);
    measure("depth", &core::WaypointExtra::depth);
    measure("temperature", &core::WaypointExtra::temperature);
    if (auto v = integer_of(member(p, "ete"), 0, std::numeric_limits<std::uint32_t>::max()))
        w.extra().ete = static_cast<std::uint32_t>(*v);
    if (auto v = integer_of(member(p, "category"), 0, 0xFFFF)) w.extra().category = static_cast<int>(*v);
    if (auto v = integer_of(member(p, "subclass"), std::numeric_limits<int>::min(), std::numeric_limits<int>::max()))
        w.extra().subclass = static_cast<int>(*v);
    auto field = [&](std::string_view k, core::Text core::WaypointExtra::*f) {
        if (auto v = string_of(member(p, k))) w.extra().*f = core::Text(*v);
    };
    field("link_ident", &core::WaypointExtra::link_ident);
    field("address", &core::WaypointExtra::address);
    field("city", &core::WaypointExtra::city);
    field("state", &core::WaypointExtra::state);
    field("country", &core::WaypointExtra::country);
    field("cross_road", &core::WaypointExtra::cross_road);
    field("facility", &core::WaypointExtra::facility);
    // Must come after name and comment have their final text, including a comment taken from
    // "description".
    w.name_quoted = core::needs_quoting(w.name.view());
    w.comment_quoted = core::needs_quoting(w.comment.view());
}

void Reader::waypoints(const Json& coords, bool multi, const Opt& props) {
    auto one = [&](const Json& pos) {
        core::Waypoint* w = position(pos);
        point_fields(*w, props);
        in_.store.waypoint_list.push_back(w);
    };
    // A Point has one position as its coordinates, a MultiPoint an array of them; each waypoint
    // made from that array gets the same properties.
    if (!multi) return one(coords);
    for (Json pos : coords) one(pos);
}

// The values of a coordinateProperties column, one per point in order; a
// MultiLineString's are arrays per line.
std::vector<Json> flat_column(const Json& col) {
    // [[a, b], [c]] becomes a, b, c, the same order in which line() collects the points of its
    // segments. Nulls are kept, so that later values stay with their points.
    std::vector<Json> out;
    if (!col.is_array()) return out;
    for (Json v : col) {
        if (v.is_array())
            for (Json x : v) out.push_back(x);
        else
            out.push_back(v);
    }
    return out;
}

void Reader::columns(core::Route& r, const Opt& props, const std::vector<core::Waypoint*>& pts) {
    const Opt cp = member(props, "coordinateProperties");
    core::Store& s = in_.store;
    // Value i belongs to point i. With three points, a name column ["x", null] names the first,
    // leaves the second as it was and does not reach the third; surplus values are ignored.
    auto each = [&](const Opt& col, auto&& set) {
        if (!col) return;
        std::vector<Json> values = flat_column(*col);
        for (std::size_t i = 0; i < pts.size() && i < values.size(); ++i)
            if (!values[i].is_null()) set(*pts[i], Opt(values[i]));
    };
    // Serves both the times column and "coordTimes" below; the latter is applied last and wins
    // where both give a valid time.
    auto times = [](core::Waypoint& w, const Opt& v) {
        std::int64_t t;
        if (auto text = string_of(v); text && core::parse_iso_time(*text, t)) w.set_time(t);
    };
    if (cp) {
        each(member(*cp, times_key), times);
        each(member(*cp, "name"), [&](core::Waypoint& w, const Opt& v) {
            if (auto t = string_of(v)) w.name = s.text(*t);
        });
        each(member(*cp, "cmt"), [&](core::Waypoint& w, const Opt& v) {
            if (auto t = string_of(v)) w.comment = s.text(*t);
        });
        each(member(*cp, "desc"), [&](core::Waypoint& w, const Opt& v) {
            if (auto t = string_of(v)) w.extra().description = core::Text(*t);
        });
        each(member(*cp, "sym"), [&](core::Waypoint& w, const Opt& v) {
            if (auto t = string_of(v); t && symbol_from_text(*t) >= 0) {
                w.symbol = symbol_from_text(*t);
                seen_symbols_ = true;
            }
        });
        // The setter is passed in, so that heart rate and cadence share one range check of 0 to
        // 65535; values outside it are dropped, not clipped.
        auto rate = [](core::Waypoint& w, const Opt& v, void (core::Waypoint::*set)(std::uint16_t)) {
            if (auto n = integer_of(v, 0, 0xFFFF)) (w.*set)(static_cast<std::uint16_t>(*n));
        };
        // The spellings are applied in this order, so a later one overrides an earlier one for the
        // same point.
        for (std::string_view k : {"heart_rate", "heart", "heartRates"})
            each(member(*cp, k), [&](core::Waypoint& w, const Opt& v) { rate(w, v, &core::Waypoint::set_heart_rate); });
        for (std::string_view k : {"cadence", "cadences"})
            each(member(*cp, k), [&](core::Waypoint& w, const Opt& v) { rate(w, v, &core::Waypoint::set_cadence); });
        auto measure = [&](std::string_view k, std::optional<double> core::WaypointExtra::*field) {
            each(member(*cp, k), [&](core::Waypoint& w, const Opt& v) {
                if (auto d = number_of(v)) w.extra().*field = *d;
            });
        };
        measure("temperature", &core::WaypointExtra::temperature);
        measure("depth", &core::WaypointExtra::depth);
        measure("proximity", &core::WaypointExtra::proximity);
        measure("distance", &core::WaypointExtra::distance);
        // Runs after line() marked the segment starts, so this column can add or remove them.
        // line() still has the last word: it marks the first point of a track and clears the flag
        // on route points.
        each(member(*cp, "new_segment"), [](core::Waypoint& w, const Opt& v) {
            if (v->is_boolean()) w.new_segment = v->boolean();
        });
    }
    // Times as older web map tools keep them, beside the other properties.
    if (props) each(member(*props, "coordTimes"), times);
    (void)r;
}

// A line: `depth` 1 is one array of positions, 2 an array of such arrays
// (segments); `points` marks velmor's MultiPoint form of a short line.
void Reader::line(const Opt& coords, int depth, const Opt& props, bool points) {
    std::optional<std::string_view> kind = props ? string_of(member(*props, "kind")) : std::nullopt;
    const bool route = kind == kind_route;
    core::Route* r = in_.store.new_route();
    std::vector<core::Waypoint*> pts;
    // Appends one array of positions to `pts`. In a MultiLineString track the first point of each
    // array begins a segment, so lines of 2 and 3 points mark the first and the third of the five
    // points.
    auto segment = [&](const Json& list) {
        if (!list.is_array()) refuse("a line whose coordinates are no array of positions");
        bool first = true;
        for (Json pos : list) {
            core::Waypoint* w = position(pos);
            if (!route) w->new_segment = first && !points;
            first = false;
            pts.push_back(w);
        }
    };
    if (coords) {
        if (depth == 1)
            segment(*coords);
        else
            for (Json seg : *coords) segment(seg);
    }
    // Needs the points of all segments, and must come before the quoting flags below, which depend
    // on the names and comments it sets.
    columns(*r, props, pts);
    if (props) {
        const Json& p = *props;
        if (auto v = string_of(member(p, "name"))) r->name = in_.store.text(*v);
        if (auto v = string_of(member(p, "color"))) {
            int c = color_from_text(*v);
            if (c > 0) r->color = c;
        }
        r->name_quoted = core::needs_quoting(r->name.view());
    }
    // A number that is negative, fractional or too large counts as none, and assign() then
    // chooses. If the first two tracks both say 3, they get 3 and 4.
    std::optional<long long> n = props ? integer_of(member(*props, "number"), 0, std::numeric_limits<int>::max())
                                       : std::nullopt;
    std::optional<int> given = n ? std::optional<int>(static_cast<int>(*n)) : std::nullopt;
    if (route) {
        r->number = route_numbers_.assign(given);
        for (core::Waypoint* w : pts) {
            // Routes have no segments, yet a "new_segment" column may have set the flag.
            w->new_segment = false;
            w->name_quoted = core::needs_quoting(w->name.view());
            w->comment_quoted = core::needs_quoting(w->comment.view());
        }
        r->points = std::move(pts);
        in_.store.route_list.push_back(r);
    } else {
        r->number = track_numbers_.assign(given);
        // The first point of a track begins a segment even where the column said false. This must
        // happen before `pts` is moved from, and an empty track has no front().
        if (!pts.empty()) pts.front()->new_segment = true;
        r->points = std::move(pts);
        in_.store.track_list.push_back(r);
    }
}

// Line and column of byte `offset` of `text`, both from 1.
void place_of(std::string_view text, std::size_t offset, long& line, long& column) {
    line = 1;
    column = 1;
    for (std::size_t i = 0; i < offset && i < text.size(); ++i) {
        if (text[i] == '\n') {
            ++line;
            column = 1;
        } else {
            ++column;
        }
    }
}

// The place and reason of a syntax error; `fallback` where the second
// parser finds none (a nesting deeper than the first one takes).
ReadResult syntax_error(std::string_view body, std::string_view fallback) {
    try {
        // Parsed only for the exception it throws; the result is dropped. parse_error derives from
        // json::exception, so its handler must stand first.
        const nlohmann::json parsed = nlohmann::json::parse(body.begin(), body.end());
        (void)parsed;
    } catch (const nlohmann::json::parse_error& e) {
        long line, column;
        // The library counts the byte after the error; the place is the
        // byte that is wrong.
        place_of(body, e.byte > 0 ? e.byte - 1 : 0, line, column);
        std::string reason = e.what();
        // Its text is "[json.exception.parse_error.101] parse error at line
        // L, column C: syntax error while parsing ... - <what>"; the reason
        // is the last part.
        std::size_t dash = reason.rfind(" - ");
        if (dash != std::string::npos) reason = reason.substr(dash + 3);
        return ReadResult::malformed_at(line, column, reason);
    } catch (const nlohmann::json::exception& e) {
        // A number beyond a double, which the library names without a place.
        std::string reason = e.what();
        // Cuts the bracketed exception name off the front. Line and column 0 stand for a place
        // that is not known.
        std::size_t bracket = reason.find("] ");
        return ReadResult::malformed_at(0, 0, bracket == std::string::npos ? reason : reason.substr(bracket + 2));
    }
    return ReadResult::malformed_at(0, 0, std::string(fallback));
}

}  // namespace

// Says yes to any text whose first character after a byte order mark and blanks is "{", GeoJSON or
// not. It looks at 256 bytes at most, so a longer run of blanks gives false. The bytes are
// consumed: `in` is not rewound here.
bool looks_like_geojson(std::FILE* in) {
    unsigned char buf[256];
    std::size_t n = std::fread(buf, 1, sizeof buf, in);
    std::size_t i = 0;
    if (n >= 3 && buf[0] == 0xEF && buf[1] == 0xBB && buf[2] == 0xBF) i = 3;
    while (i < n && (buf[i] == ' ' || buf[i] == '\t' || buf[i] == '\n' || buf[i] == '\r')) ++i;
    return i < n && buf[i] == '{';
}

ReadResult read_geojson(const ReadInput& in) {
    std::string text;
    char buf[1 << 16];
    // fread returns 0 both at the end and on an error; ferror() below tells them apart.
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, in.in)) > 0;) text.append(buf, n);
    if (std::ferror(in.in)) in.rep.fatal(core::MSG_READ, in.file_name);
    std::string_view body(text);
    // Both parsers get the text without the mark, so the places of errors count from the byte
    // after it.
    if (body.starts_with("\xEF\xBB\xBF")) body.remove_prefix(3);
    // simdjson for the document; on a syntax error nlohmann-json parses it
    // again, since it names the place of the error.
    simdjson::dom::parser parser;
    // `doc`, `j` and the views taken from them point into `parser`, which must therefore outlive
    // them.
    simdjson::dom::element doc;
    // simdjson may read in blocks past the end of the text and needs the padding this copy adds.
    const simdjson::padded_string padded(body);
    if (simdjson::error_code e = parser.parse(padded).get(doc); e != simdjson::SUCCESS)
        return syntax_error(body, simdjson::error_message(e));
    Json j(doc);
    Reader r(in);
    try {
        r.root(j);
    } catch (const Refused& e) {
        // Features before the refused one are already in the store; they are cleared so that no
        // half-read file remains.
        in.store.clear();
        return ReadResult::malformed_at(0, 0, e.reason);
    }
    return ReadResult::read_whole();
}

}  // namespace formats::geojson
