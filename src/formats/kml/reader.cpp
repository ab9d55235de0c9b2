/*
 * Turns a KML stream into waypoints, routes and tracks in the store. parse_xml is handed a Reader,
 * whose start(), text() and end() take the elements in document order: start() pushes the element
 * and picks whether its text is wanted, end() files that text by element and parent. Geometry
 * gathers in Parts and other values in per-Placemark fields, and the close of the Placemark
 * decides which store objects they become. Line colours outlive the Placemarks, for lookup at that
 * moment. Bad coordinates and nested Placemarks throw a Stop, and read_kml() empties the store
 * unless the parse ends with status read.
 */
#include "formats/kml/reader.hpp"

#include <expat.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/file_values.hpp"
#include "formats/kml/fields.hpp"
#include "formats/xml_parse.hpp"

namespace formats::kml {

namespace {

// Stands between namespace URI and local name in the names expat hands over. It has to be a
// character that no URI holds, and read_kml() must pass the same one to the parser.
constexpr char ns_separator = ' ';

// The elements the reader looks at; all others are passed through, their
// children still seen (Documents and Folders nest at any depth).
enum class El {
    other, placemark, name, description, timestamp, when, style_url, data, value, simple_array, gx_value,
    point, line_string, gx_track, gx_coord, coordinates, polygon, style, line_style, color,
};

// KML's own namespace (2.0 to 2.2, or none) and Google's extension.
enum class Ns { kml, gx, other };

Ns ns_of(std::string_view uri) {
    if (uri.empty() || uri == ns_kml22 || uri.starts_with("http://earth.google.com/kml/")) return Ns::kml;
    if (uri == ns_gx) return Ns::gx;
    return Ns::other;
}

El element_of(const XML_Char* qname) {
    std::string_view s(qname);
    std::size_t sp = s.find(ns_separator);
    Ns ns = ns_of(sp == std::string_view::npos ? std::string_view() : s.substr(0, sp));
    std::string_view local = sp == std::string_view::npos ? s : s.substr(sp + 1);
    struct Row {
        Ns ns;
        std::string_view local;
        El el;
    };
    // LinearRing shares a value with Polygon because both are only counted as areas. The two kinds
    // of value stay apart: a KML one fills a Data field, a gx one adds an entry to a per-point
    // array.
    static constexpr Row rows[] = {
        {Ns::kml, "Placemark", El::placemark}, {Ns::kml, "name", El::name},
        {Ns::kml, "description", El::description}, {Ns::kml, "TimeStamp", El::timestamp},
        {Ns::kml, "when", El::when}, {Ns::gx, "when", El::when}, {Ns::kml, "styleUrl", El::style_url},
        {Ns::kml, "Data", El::data}, {Ns::kml, "value", El::value},
        {Ns::gx, "SimpleArrayData", El::simple_array}, {Ns::gx, "value", El::gx_value},
        {Ns::kml, "Point", El::point}, {Ns::kml, "LineString", El::line_string},
        {Ns::kml, "LinearRing", El::polygon}, {Ns::kml, "Polygon", El::polygon},
        {Ns::gx, "Track", El::gx_track}, {Ns::kml, "Track", El::gx_track}, {Ns::gx, "coord", El::gx_coord},
        {Ns::kml, "coordinates", El::coordinates}, {Ns::kml, "Style", El::style},
        {Ns::kml, "LineStyle", El::line_style}, {Ns::kml, "color", El::color},
    };
    for (const Row& r : rows)
        if (r.ns == ns && r.local == local) return r.el;
    return El::other;
}

// Thrown by fail() to leave the parse from any depth, with the text that says why.
struct Stop {
    std::string reason;
};

struct Position {
    double lon, lat;
    std::optional<double> alt;
};

// One part of a Placemark's geometry: a Point, a LineString or a gx:Track.
struct Part {
    El kind;
    std::vector<Position> positions;
    // Runs in step with positions by index; an entry without a value stands for a when that was
    // empty or no time.
    std::vector<std::optional<std::int64_t>> times;  // gx:Track
    // Keyed by the array's name. Entry i of each list belongs to positions[i], and the texts stay
    // unparsed until the Placemark closes.
    std::unordered_map<std::string, std::vector<std::string>> values;  // gx:SimpleArrayData
};

// Takes a text only when all of it, apart from outer white space, is a finite number: " 12.5 "
// gives 12.5, "12m" gives nothing. The plus sign is cut off by hand because from_chars refuses it,
// and the isfinite test is there because from_chars accepts "inf" and "nan".
std::optional<double> number(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\n' || s.front() == '\r'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\n' || s.back() == '\r'))
        s.remove_suffix(1);
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    double v;
    auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    if (s.empty() || r.ec != std::errc() || r.ptr != s.data() + s.size() || !std::isfinite(v)) return std::nullopt;
    return v;
}

class Reader {
public:
    explicit Reader(const ReadInput& in) : in_(in), wgs84_(in.store.names.intern("WGS84")) {}
    void start(const XML_Char* qname, const XML_Char** attrs);
    void end();
    // Expat may deliver the text of one element in several pieces, so they are appended here and
    // used only when end() runs.
    void text(const XML_Char* s, int len) {
        if (collect_) text_.append(s, static_cast<std::size_t>(len));
    }
    void finish();

    std::optional<Stop> stop;
    bool external_entity = false;

private:
    // The element around the current one. This holds only while the current one is still on open_,
    // which is why end() pops last.
    El parent() const { return open_.size() >= 2 ? open_[open_.size() - 2] : El::other; }
    [[noreturn]] void fail(std::string reason) { throw Stop{std::move(reason)}; }
    Position position(std::string_view tuple, char separator);
    void coordinates(std::string_view text);
    void close_placemark();
    void point_fields(core::Waypoint& w);
    core::Waypoint* new_point(const Position& p);

    const ReadInput& in_;
    core::Name wgs84_;
    std::vector<El> open_;
    bool collect_ = false;
    std::string text_;
    std::string attr_name_;  // of the open Data or SimpleArrayData

    // The open Placemark.
    bool in_placemark_ = false;
    std::string name_, description_, style_url_;
    std::optional<std::int64_t> time_;
    std::unordered_map<std::string, std::string> data_;
    std::vector<Part> parts_;

    // Line colours of the document's styles, by id.
    std::string style_id_;
    // Filled as each LineStyle colour ends and read as a Placemark closes, so a Placemark finds
    // the styles that stand before it in the file.
    std::unordered_map<std::string, int> style_colors_;

    Numbers route_numbers_{1};
    Numbers track_numbers_{0};
    int areas_ = 0;
    // Open Polygon and LinearRing elements: counted, for a lookup up a deep
    // nesting at every element would take time by the square of the depth.
    int areas_open_ = 0;
};

void Reader::start(const XML_Char* qname, const XML_Char** attrs) {
    El e = element_of(qname);
    // The rings of a polygon are the polygon's.
    const bool in_area = areas_open_ > 0;
    if (e == El::polygon) ++areas_open_;
    open_.push_back(e);
    // A child element drops what its parent had collected and ends the collecting, so only text
    // after the last start tag survives to end(). Elements whose text is wanted are therefore
    // expected to have no children.
    text_.clear();
    collect_ = false;
    auto attribute = [&](const char* name) -> std::string {
        // Expat gives names and values in turn, closed by a null pointer. A missing attribute
        // comes back as an empty string, like an empty one.
        for (const XML_Char** a = attrs; *a; a += 2)
            if (std::strcmp(a[0], name) == 0) return a[1];
        return {};
    };
    switch (e) {
    case El::placemark:
        // There is one set of fields for the open Placemark, and an inner one would wipe what the
        // outer had gathered.
        if (in_placemark_) fail("a Placemark inside a Placemark");
        in_placemark_ = true;
        name_.clear();
        description_.clear();
        style_url_.clear();
        time_.reset();
        data_.clear();
        parts_.clear();
        break;
    case El::point: case El::line_string: case El::gx_track:
        // The Part is added at the start tag, so the coordinates, times and values that follow can
        // go to parts_.back().
        if (in_placemark_) parts_.push_back(Part{e, {}, {}, {}});
        break;
    case El::polygon:
        if (in_placemark_ && !in_area) ++areas_;
        break;
    case El::data: attr_name_ = attribute("name"); break;
    case El::simple_array:
        attr_name_ = attribute("name");
        if (!parts_.empty()) parts_.back().values[attr_name_];
        break;
    case El::style: style_id_ = attribute("id"); break;
    case El::name: case El::description: case El::when: case El::style_url: case El::value: case El::gx_value:
    case El::gx_coord: case El::coordinates: case El::color:
        collect_ = true;
        break;
    default: break;
    }
}

// Reads one tuple: "11.5,48.1,520" gives longitude 11.5, latitude 48.1 and altitude 520. A
// separator at the very end is let pass, since the rest is then empty and the loop stops, but an
// empty field in the middle is no number and fails.
Position Reader::position(std::string_view tuple, char separator) {
    double v[3];
    int n = 0;
    while (!tuple.empty()) {
        std::size_t at = tuple.find(separator);
        std::string_view field = tuple.substr(0, at);
        // Tested before the store into v, which has room for three.
        if (n == 3) fail("a coordinate of more than three values");
        std::optional<double> d = number(field);
        if (!d) fail("coordinate \"" + std::string(field.substr(0, 40)) + "\" is no number");
        v[n++] = *d;
        if (at == std::string_view::npos) break;
        tuple.remove_prefix(at + 1);
    }
    if (n < 2) fail("a coordinate without longitude and latitude");
    // Longitude comes first in KML, so v[1] is the latitude. Exactly 90 and 180 are still
    // accepted.
    if (std::fabs(v[1]) > 90) fail("latitude beyond 90 degrees");
    if (std::fabs(v[0]) > 180) fail("longitude beyond 180 degrees");
    return {v[0], v[1], n == 3 ? std::optional<double>(v[2]) : std::nullopt};
}

// "lon,lat[,alt]" tuples separated by white space.
void Reader::coordinates(std::string_view s) {
    if (parts_.empty()) return;
    std::vector<Position>& out = parts_.back().positions;
    std::size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r')) ++i;
        std::size_t j = i;
        while (j < s.size() && !(s[j] == ' ' || s[j] == '\t' || s[j] == '\n' || s[j] == '\r')) ++j;
        // White space always ends a tuple, so "11,48 12,49" gives two positions, while "11, 48" is
        // cut into "11," and "48" and fails for want of a latitude. Blanks at the end of the text
        // leave j equal to i and add nothing.
        if (j > i) out.push_back(position(s.substr(i, j - i), ','));
        i = j;
    }
}

void Reader::end() {
    El e = open_.back();
    if (e == El::polygon) --areas_open_;
    // A view of text_, good until the clear at the end of this method.
    const std::string_view t = text_;
    switch (e) {
    case El::name:
        // Documents and Folders have names and descriptions too; the test on the parent keeps
        // those out of the Placemark's fields.
        if (parent() == El::placemark) name_ = text_;
        break;
    case El::description:
        if (parent() == El::placemark) description_ = text_;
        break;
    case El::style_url:
        if (parent() == El::placemark) style_url_ = text_;
        break;
    case El::when: {
        std::optional<std::int64_t> when;
        std::int64_t s;
        if (core::parse_iso_time(t, s)) when = s;
        // Within a track the entry is added even when it holds no time; leaving it out would move
        // all later times one point forward.
        if (parent() == El::gx_track && !parts_.empty())
            parts_.back().times.push_back(when);
        else if (parent() == El::timestamp && in_placemark_)
            time_ = when;
        break;
    }
    case El::value:
        if (in_placemark_ && parent() == El::data) data_[attr_name_] = text_;
        break;
    case El::gx_value:
        // Empty texts are added as well, for the index has to stay that of the point. number()
        // turns them down later.
        if (!parts_.empty() && parent() == El::simple_array) parts_.back().values[attr_name_].push_back(text_);
        break;
    case El::coordinates:
        // Coordinates of a ring have a polygon as parent and are passed over here.
        if (in_placemark_ && (parent() == El::point || parent() == El::line_string)) coordinates(t);
        break;
    case El::gx_coord: {
        if (!parts_.empty() && parent() == El::gx_track) {
            std::string_view s = t;
            while (!s.empty() && (s.front() == ' ' || s.front() == '\n' || s.front() == '\t' || s.front() == '\r'))
                s.remove_prefix(1);
            while (!s.empty() && (s.back() == ' ' || s.back() == '\n' || s.back() == '\t' || s.back() == '\r'))
                s.remove_suffix(1);
            // One space between the values, as written; runs of blanks too.
            std::string one;
            // "11.5  48.1" with two blanks would otherwise give position() an empty field between
            // them, and the file would be refused.
            for (char c : s) {
                bool blank = c == ' ' || c == '\t' || c == '\n' || c == '\r';
                if (blank && !one.empty() && one.back() == ' ') continue;
                one += blank ? ' ' : c;
            }
            parts_.back().positions.push_back(position(one, ' '));
        }
        break;
    }
    case El::color:
        // Other styles have colours too, so only one directly in a LineStyle counts. A colour that
        // matches no table entry is stored as 0, the default, and a Style without an id is skipped
        // since nothing could refer to it.
        if (parent() == El::line_style && !style_id_.empty()) style_colors_[style_id_] = color_from_kml(t);
        break;
    case El::placemark:
        close_placemark();
        in_placemark_ = false;
        break;
    default: break;
    }
    open_.pop_back();
    text_.clear();
    collect_ = false;
}

core::Waypoint* Reader::new_point(const Position& p) {
    core::Waypoint* w = in_.store.new_waypoint();
    w->lat = p.lat;
    w->lon = p.lon;
    if (p.alt) w->set_alt(*p.alt);
    w->datum = wgs84_;
    w->coord_kind = core::COORD_LATLON;
    return w;
}

// Copies the open Placemark's fields to one waypoint. It changes none of them, so a Placemark with
// several Points gives several waypoints with the same name, time and data.
void Reader::point_fields(core::Waypoint& w) {
    core::Store& s = in_.store;
    if (!name_.empty()) w.name = s.text(name_);
    if (!description_.empty()) w.comment = s.text(description_);
    if (time_) w.set_time(*time_);
    auto get = [&](const char* k) -> const std::string* {
        auto it = data_.find(k);
        return it == data_.end() ? nullptr : &it->second;
    };
    if (const std::string* v = get("sym")) {
        int n = symbol_from_text(*v);
        // A negative result means the text names no symbol; the waypoint then keeps the one it was
        // made with.
        if (n >= 0) {
            w.symbol = n;
            s.flags.symbols_seen = true;
        }
    }
    if (const std::string* v = get("display")) {
        int d = display_from_text(*v);
        if (d >= 0) w.display = static_cast<std::uint8_t>(d);
    }
    if (const std::string* v = get("color")) w.color = static_cast<std::int16_t>(color_from_kml(*v));
    auto measure = [&](const char* k, std::optional<double> core::WaypointExtra::*f) {
        if (const std::string* v = get(k))
            if (auto d = number(*v)) w.extra().*f = *d;
    };
    measure("proximity", &core::WaypointExtra::proximity);
    measure("depth", &core::WaypointExtra::depth);
    measure("temperature", &core::WaypointExtra::temperature);
    if (const std::string* v = get("ete"))
        if (auto d = number(*v); d && *d >= 0 && *d <= 4294967295.0 && *d == std::floor(*d))
            w.extra().ete = static_cast<std::uint32_t>(*d);
    if (const std::string* v = get("category"))
        if (auto d = number(*v); d && *d >= 0 && *d <= 0xFFFF && *d == std::floor(*d))
            w.extra().category = static_cast<int>(*d);
    auto field = [&](const char* k, core::Text core::WaypointExtra::*f) {
        if (const std::string* v = get(k)) w.extra().*f = core::Text(*v);
    };
    field("desc", &core::WaypointExtra::description);
    field("address", &core::WaypointExtra::address);
    field("city", &core::WaypointExtra::city);
    field("state", &core::WaypointExtra::state);
    field("country", &core::WaypointExtra::country);
    field("facility", &core::WaypointExtra::facility);
    // Worked out from the texts as stored, so these two lines must come after name and comment are
    // set.
    w.name_quoted = core::needs_quoting(w.name.view());
    w.comment_quoted = core::needs_quoting(w.comment.view());
}

// The number written, when it is a whole number of an int.
std::optional<int> number_given(const std::string* text) {
    std::optional<double> g = text ? number(*text) : std::nullopt;
    if (!g || *g < 0 || *g > std::numeric_limits<int>::max() || *g != std::floor(*g)) return std::nullopt;
    return static_cast<int>(*g);
}

// Turns the gathered fields into store objects. With points alone and no kind of route or track,
// each position becomes a waypoint; otherwise the whole Placemark becomes a single line, a track
// unless kind says route.
void Reader::close_placemark() {
    core::Store& s = in_.store;
    auto kind_it = data_.find("kind");
    const std::string kind = kind_it == data_.end() ? std::string() : kind_it->second;
    // The kind is enough by itself, so a route or track that was written without any points still
    // comes back, as an empty one.
    bool has_line = kind == "route" || kind == "track";
    for (const Part& p : parts_) has_line |= p.kind != El::point;
    if (!has_line) {
        for (const Part& p : parts_)
            for (const Position& pos : p.positions) {
                core::Waypoint* w = new_point(pos);
                point_fields(*w);
                s.waypoint_list.push_back(w);
            }
        return;
    }
    const bool route = kind == "route";
    core::Route* r = s.new_route();
    if (!name_.empty()) r->name = s.text(name_);
    r->name_quoted = core::needs_quoting(r->name.view());
    // Only references within the same document begin with '#': "#color3" is looked up as "color3".
    // Any other reference leaves the colour as it is.
    if (style_url_.starts_with("#")) {
        auto it = style_colors_.find(style_url_.substr(1));
        if (it != style_colors_.end()) r->color = it->second;
    }
    auto number_it = data_.find("number");
    const std::string* given = number_it == data_.end() ? nullptr : &number_it->second;
    for (const Part& p : parts_) {
        // A Point beside a line of another program's Placemark is a
        // waypoint of its own.
        if (p.kind == El::point && kind.empty()) {
            for (const Position& pos : p.positions) {
                core::Waypoint* w = new_point(pos);
                point_fields(*w);
                s.waypoint_list.push_back(w);
            }
            continue;
        }
        for (std::size_t i = 0; i < p.positions.size(); ++i) {
            core::Waypoint* w = new_point(p.positions[i]);
            // Each part of a track begins a segment, so a MultiGeometry of three LineStrings
            // becomes one track with three segments. The parts of a route are simply joined.
            if (!route) w->new_segment = i == 0;
            // The list of times may be shorter than that of positions; points past its end get no
            // time. The values below follow the same rule.
            if (i < p.times.size() && p.times[i]) w->set_time(*p.times[i]);
            for (const auto& [field, values] : p.values) {
                if (i >= values.size()) continue;
                std::optional<double> d = number(values[i]);
                if (!d) continue;
                // Counts such as heart rate must be whole and in range before the cast to 16 bits;
                // "72.5" is left out, not rounded.
                auto whole = [&](double lo, double hi) { return *d >= lo && *d <= hi && *d == std::floor(*d); };
                if (field == "heart_rate" && whole(0, 0xFFFF)) w->set_heart_rate(static_cast<std::uint16_t>(*d));
                if (field == "cadence" && whole(0, 0xFFFF)) w->set_cadence(static_cast<std::uint16_t>(*d));
                if (field == "temperature") w->extra().temperature = *d;
                if (field == "depth") w->extra().depth = *d;
                if (field == "distance") w->extra().distance = *d;
            }
            r->points.push_back(w);
        }
    }
    // Numbers are given out in the order in which Placemarks close, with separate series for
    // routes and tracks. The writer runs the same two series, so a change here needs one there.
    if (route) {
        r->number = route_numbers_.assign(number_given(given));
        s.route_list.push_back(r);
    } else {
        r->number = track_numbers_.assign(number_given(given));
        s.track_list.push_back(r);
    }
}

void Reader::finish() {
    if (areas_ > 0)
        in_.rep.warning(std::to_string(areas_) + " polygons or rings in KML file " + in_.file_name +
                        " left out: velmor reads points and lines, no areas");
}

}  // namespace

// Judges by at most 1024 bytes and leaves the stream after them; a caller that wants to parse from
// the start has to go back itself.
bool looks_like_kml(std::FILE* in) {
    char buf[1024];
    std::size_t n = std::fread(buf, 1, sizeof buf, in);
    std::string_view head(buf, n);
    // Steps over a UTF-8 byte order mark.
    std::size_t i = head.starts_with("\xEF\xBB\xBF") ? 3 : 0;
    while (i < n && (buf[i] == ' ' || buf[i] == '\t' || buf[i] == '\n' || buf[i] == '\r')) ++i;
    head.remove_prefix(i);
    if (!head.starts_with("<?xml") && !head.starts_with("<kml")) return false;
    // The root element: the first start tag that is no declaration,
    // comment or processing instruction.
    for (std::size_t at = 0; (at = head.find('<', at)) != std::string_view::npos; ++at) {
        std::string_view rest = head.substr(at + 1);
        if (rest.starts_with("?") || rest.starts_with("!")) continue;
        // The character after the name must end it, so "<kmlx>" is refused. So is a "<kml" that is
        // cut off by the end of the buffer.
        return rest.starts_with("kml") && rest.size() > 3 && (rest[3] == ' ' || rest[3] == '>' || rest[3] == '\n' ||
                                                               rest[3] == '\t' || rest[3] == '\r' || rest[3] == '/');
    }
    return false;
}

ReadResult read_kml(const ReadInput& in) {
    Reader reader(in);
    ReadResult r = parse_xml(in, reader, "the KML parser", ns_separator);
    // Placemarks go into the store as they close, so a parse that stops halfway has already left
    // some there.
    if (r.status != ReadResult::Status::read) in.store.clear();
    return r;
}

}  // namespace formats::kml
