// SPDX-License-Identifier: MIT
#include "roundtrip.hpp"

#include <dirent.h>
#include <unistd.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "app/convert.hpp"
#include "app/load.hpp"
#include "formats/gpx/fields.hpp"
#include "formats/geojson/fields.hpp"
#include "formats/geojson/writer.hpp"
#include "formats/gpx/writer.hpp"
#include "formats/kml/fields.hpp"
#include "formats/kml/writer.hpp"
#include "formats/native/writer.hpp"
#include "formats/ozi/writer.hpp"
#include "formats/wpplus/writer.hpp"
#include "terrakit/terrakit.hpp"

namespace roundtrip {

namespace {

// Diagnostics of the written-and-read files go nowhere: the verdict is the
// comparison.
core::Reporter& quiet_reporter() {
    static std::FILE* sink = std::fopen("/dev/null", "w");
    static core::Reporter rep(sink);
    return rep;
}

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string text_of(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.10g", v);
    return buf;
}

// What a format keeps of a point, and how exactly.
struct Precision {
    double degrees;  // latitude and longitude
    double metres;   // altitude; < 0: not kept
    double grid;     // northing and easting, metres; < 0: not written
    bool times;                   // of track points
    bool route_altitudes = true;  // route points carry their altitude
    bool point_times = true;      // waypoints and route points carry their time
    bool route_times = true;      // route points carry their time
};

// The points of the store the comparison walks: waypoints, the points of
// the routes that have any, the points of the tracks (all tracks as one
// sequence where the format knows only one track).
struct Shape {
    std::vector<const core::Waypoint*> waypoints;
    std::vector<std::vector<const core::Waypoint*>> routes;
    std::vector<std::vector<const core::Waypoint*>> tracks;
};

// Every record is one of its own in every format: names are labels. The
// OziExplorer waypoint file holds the route points first, then the
// waypoints not written with them (`ozi`).
Shape shape_of(const core::Store& s, bool one_track, bool ozi = false) {
    Shape sh;
    for (const core::Route* r : s.route_list) {
        if (r->points.empty()) continue;
        sh.routes.emplace_back(r->points.begin(), r->points.end());
    }
    if (ozi) {
        std::unordered_set<const core::Waypoint*> written;
        for (const core::Route* r : s.route_list)
            for (const core::Waypoint* p : r->points)
                if (written.insert(p).second) sh.waypoints.push_back(p);
        for (const core::Waypoint* p : s.waypoint_list)
            if (written.insert(p).second) sh.waypoints.push_back(p);
    } else {
        sh.waypoints.assign(s.waypoint_list.begin(), s.waypoint_list.end());
    }
    for (const core::Track* t : s.track_list) {
        if (t->points.empty()) continue;
        if (one_track && !sh.tracks.empty())
            sh.tracks.back().insert(sh.tracks.back().end(), t->points.begin(), t->points.end());
        else
            sh.tracks.emplace_back(t->points.begin(), t->points.end());
    }
    return sh;
}

bool in_range(const core::Waypoint& w) { return std::fabs(w.lat) <= 90 && std::fabs(w.lon) <= 180; }

// First difference of two points beyond the precision; empty when none.
std::string compare_point(const core::Waypoint& a, const core::Waypoint& b, const Precision& p, bool grid) {
    auto off = [](double x, double y, double tol) { return !(std::fabs(x - y) <= tol); };
    if (grid) {
        const core::GridPosition &ga = a.grid_position(), &gb = b.grid_position();
        if (off(ga.northing, gb.northing, p.grid) || off(ga.easting, gb.easting, p.grid))
            return "grid position " + text_of(ga.northing) + " " + text_of(ga.easting) + " read back as " +
                   text_of(gb.northing) + " " + text_of(gb.easting);
        if (!(ga.frame->zone == gb.frame->zone))
            return "zone " + ga.frame->zone.str() + " read back as " + gb.frame->zone.str();
    } else {
        // Longitudes as meridians: GPX writes 180 as -180.
        if (off(a.lat, b.lat, p.degrees) || off(std::remainder(a.lon - b.lon, 360.0), 0, p.degrees))
            return "position " + text_of(a.lat) + " " + text_of(a.lon) + " read back as " + text_of(b.lat) + " " +
                   text_of(b.lon);
        if (p.metres >= 0 && off(a.alt, b.alt, p.metres))
            return "altitude " + text_of(a.alt) + " read back as " + text_of(b.alt);
    }
    if (p.times && a.time != b.time)
        return "time " + std::to_string(a.time) + " read back as " + std::to_string(b.time);
    return "";
}

std::string compare_lists(const char* what, const std::vector<const core::Waypoint*>& a,
                          const std::vector<const core::Waypoint*>& b, const Precision& p, bool grid) {
    if (a.size() != b.size())
        return std::string(what) + ": " + std::to_string(a.size()) + " points read back as " + std::to_string(b.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        std::string d = compare_point(*a[i], *b[i], p, grid);
        if (!d.empty()) return std::string(what) + " point " + std::to_string(i + 1) + ": " + d;
    }
    return "";
}

std::string compare(const Shape& a, const Shape& b, const Precision& p, bool grid) {
    Precision point = p;
    if (!p.point_times) point.times = false;
    std::string d = compare_lists("waypoints", a.waypoints, b.waypoints, point, grid);
    if (!d.empty()) return d;
    if (a.routes.size() != b.routes.size())
        return std::to_string(a.routes.size()) + " routes read back as " + std::to_string(b.routes.size());
    Precision route = point;
    if (!p.route_altitudes) route.metres = -1;
    if (!p.route_times) route.times = false;
    for (std::size_t i = 0; i < a.routes.size(); ++i)
        if (!(d = compare_lists("route", a.routes[i], b.routes[i], route, grid)).empty()) return d;
    if (a.tracks.size() != b.tracks.size())
        return std::to_string(a.tracks.size()) + " tracks read back as " + std::to_string(b.tracks.size());
    for (std::size_t i = 0; i < a.tracks.size(); ++i)
        if (!(d = compare_lists("track", a.tracks[i], b.tracks[i], p, grid)).empty()) return d;
    return "";
}

// One writer: the files it makes of a store, in reading order, and what it
// keeps.
struct Writer {
    const char* name;
    Precision precision;
    bool grid;       // writes grid coordinates
    bool one_track;  // the format holds one track
    // Writes `store` under `base` in the character set and returns the file
    // names, each read by itself.
    std::function<std::vector<std::string>(core::Store& store, const std::string& base, const core::Charset* cs)> write;
};

std::vector<std::string> existing(const std::vector<std::string>& names) {
    std::vector<std::string> out;
    for (const std::string& n : names)
        if (access(n.c_str(), F_OK) == 0) out.push_back(n);
    return out;
}

// Every record of the store, every section wanted.
formats::Selection everything(const core::Store& s) {
    formats::Selection sel;
    sel.waypoints = sel.routes = sel.tracks = true;
    sel.waypoint_list.assign(s.waypoint_list.begin(), s.waypoint_list.end());
    sel.route_list.assign(s.route_list.begin(), s.route_list.end());
    sel.track_list.assign(s.track_list.begin(), s.track_list.end());
    return sel;
}

// A writer that refused the store (a value its format cannot hold) has said
// why and written no file.
struct Refused {};
void written(formats::WriteStatus status) {
    if (status == formats::WriteStatus::failed) throw Refused{};
}

formats::WriteOptions options(std::string file, const core::Charset* cs,
                              formats::CoordForm form = formats::CoordForm::latlon) {
    formats::WriteOptions o;
    o.charset = cs;
    o.file = std::move(file);
    o.now = 0;
    o.form = form;
    o.ask = [](std::string_view) { return core::Answer::yes; };
    return o;
}

std::vector<std::string> write_native(core::Store& s, const std::string& base, const core::Charset* cs,
                                      formats::CoordForm form) {
    written(formats::native::write_native(quiet_reporter(), s, everything(s), options(base + ".txt", cs, form)));
    return existing({base + ".txt"});
}

std::vector<std::string> write_ozi(core::Store& s, const std::string& base, const core::Charset* cs) {
    written(formats::ozi::write_ozi(quiet_reporter(), s, everything(s), options(base, cs)));
    std::vector<std::string> names = {base + ".wpt", base + ".rte"};
    if (s.track_list.size() == 1) names.push_back(base + ".plt");
    for (std::size_t i = 0; s.track_list.size() > 1 && i < s.track_list.size(); ++i) {
        char n[8];
        std::snprintf(n, sizeof n, "%02d", s.track_list[i]->number);
        names.push_back(base + n + ".plt");
    }
    return existing(names);
}

std::vector<std::string> write_wpplus(core::Store& s, const std::string& base, const core::Charset* cs,
                                      formats::CoordForm form) {
    written(formats::wpplus::write_wpplus(quiet_reporter(), s, everything(s), options(base + ".wpp", cs, form)));
    return existing({base + ".wpp"});
}

std::vector<std::string> write_gpx(core::Store& s, const std::string& base, const core::Charset* cs) {
    written(formats::gpx::write_gpx(quiet_reporter(), s, everything(s), options(base + ".gpx", cs)));
    return existing({base + ".gpx"});
}

std::vector<std::string> write_geojson(core::Store& s, const std::string& base) {
    written(formats::geojson::write_geojson(quiet_reporter(), s, everything(s), options(base + ".geojson", nullptr)));
    return existing({base + ".geojson"});
}

std::vector<std::string> write_kml(core::Store& s, const std::string& base) {
    written(formats::kml::write_kml(quiet_reporter(), s, everything(s), options(base + ".kml", nullptr)));
    return existing({base + ".kml"});
}

const std::vector<Writer>& writers() {
    static const std::vector<Writer> all = {
        // Seconds of arc with two decimals, but from 59.95 on carried into
        // the minute: 0.05" at most. Times of track points alone.
        {"native", {0.0500001 / 3600, 0.051, -1, true, true, false}, false, false,
         [](core::Store& s, const std::string& b, const core::Charset* cs) {
             return write_native(s, b, cs, formats::CoordForm::latlon);
         }},
        {"native grid", {-1, -1, 0.51, true, true, false}, true, false,
         [](core::Store& s, const std::string& b, const core::Charset* cs) {
             return write_native(s, b, cs, formats::CoordForm::grid);
         }},
        // Waypoint altitudes in whole feet, truncated; the route file has
        // none.
        {"OziExplorer", {1e-6, 0.3049, -1, true, false}, false, false,
         [](core::Store& s, const std::string& b, const core::Charset* cs) { return write_ozi(s, b, cs); }},
        {"WP+", {5.1e-6, -1, -1, true}, false, true,
         [](core::Store& s, const std::string& b, const core::Charset* cs) {
             return write_wpplus(s, b, cs, formats::CoordForm::latlon);
         }},
        {"WP+ UTM", {-1, -1, 0.0006, true}, true, true,
         [](core::Store& s, const std::string& b, const core::Charset* cs) {
             return write_wpplus(s, b, cs, formats::CoordForm::grid);
         }},
        // Nine decimals, the last one moved by one where that keeps the
        // receiver's semicircle; altitudes exact.
        {"GPX", {1.5e-9, 0, -1, true}, false, false,
         [](core::Store& s, const std::string& b, const core::Charset* cs) { return write_gpx(s, b, cs); }},
        // The same coordinates as GPX; KML route points keep their
        // position and altitude alone.
        {"GeoJSON", {1.5e-9, 0, -1, true}, false, false,
         [](core::Store& s, const std::string& b, const core::Charset*) { return write_geojson(s, b); }},
        {"KML", {1.5e-9, 0, -1, true, true, true, false}, false, false,
         [](core::Store& s, const std::string& b, const core::Charset*) { return write_kml(s, b); }},
    };
    return all;
}

// Whether every point of the store is in the form a writer needs. Latitudes
// and longitudes beyond ±90° and ±180° are left out: the OziExplorer and
// WP+ writers clamp them, and the native writer cannot write values near
// the largest double.
bool store_fits(const core::Store& s, const Writer& w) {
    bool ok = true;
    auto check = [&](const core::Waypoint* p) {
        if (w.grid) {
            ok = ok && (p->coord_kind & core::COORD_PROJ);
            if (std::string(w.name) == "WP+ UTM")
                ok = ok && p->grid_position().frame->grid == "UTM" && p->grid_position().frame->datum == "WGS84";
        } else {
            ok = ok && (p->coord_kind & core::COORD_LATLON) && p->datum == "WGS84" && in_range(*p);
        }
    };
    // A character XML cannot carry (a control character, bytes of no UTF-8)
    // the GPX writer replaces, and says so: that file is not the same records.
    // So do the KML and GeoJSON writers, each by its own rules.
    const std::string name = w.name;
    auto carried = [&](std::string_view text) {
        std::string scratch;
        if (name == "GPX") ok = ok && formats::gpx::put_xml_text(scratch, text) == 0;
        if (name == "KML") ok = ok && formats::kml::put_xml_text(scratch, text) == 0;
        if (name == "GeoJSON") ok = ok && formats::geojson::put_json_string(scratch, text) == 0;
    };
    auto texts = [&](const core::Waypoint* p) {
        carried(p->name.view());
        carried(p->comment.view());
    };
    for (const core::Waypoint* p : s.waypoint_list) {
        check(p);
        texts(p);
    }
    for (const core::Route* r : s.route_list) {
        carried(r->name.view());
        for (const core::Waypoint* p : r->points) {
            check(p);
            texts(p);
        }
    }
    for (const core::Track* t : s.track_list) {
        carried(t->name.view());
        for (const core::Waypoint* p : t->points) check(p);
    }
    return ok;
}

// A written file as far as a second write must repeat it: without the
// native file's comment lines (their statistics count what is written) and
// blank lines (which follow from them).
std::string comparable(const std::string& text, const Writer& w) {
    std::string kept;
    bool native = std::string(w.name).rfind("native", 0) == 0;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = text.find('\n', at);
        end = end == std::string::npos ? text.size() : end + 1;
        if (!native || (text[at] != ';' && text[at] != '\n')) kept.append(text, at, end - at);
        at = end;
    }
    return kept;
}

// What a format keeps of a record beyond its position, and how its texts
// come back: in the file's character set, and as the format holds them.
enum class Kept { native, ozi, wpplus, gpx, geojson, kml };

Kept kept_by(std::string_view writer) {
    if (writer.rfind("native", 0) == 0) return Kept::native;
    if (writer == "OziExplorer") return Kept::ozi;
    if (writer.rfind("WP+", 0) == 0) return Kept::wpplus;
    if (writer == "GeoJSON") return Kept::geojson;
    if (writer == "KML") return Kept::kml;
    return Kept::gpx;
}

enum class Role { waypoint, route_point, track_point };

std::string in_set(const core::Charset& cs, std::string_view text) {
    std::string bytes, back;
    cs.encode(text, bytes);
    cs.decode(bytes, back);
    return back;
}

std::string trimmed(std::string s, std::string_view blanks) {
    while (!s.empty() && blanks.find(s.back()) != std::string_view::npos) s.pop_back();
    std::size_t i = 0;
    while (i < s.size() && blanks.find(s[i]) != std::string_view::npos) ++i;
    return s.substr(i);
}

// A text as the format gives it back. `length`: the characters a WP+ field
// holds.
std::string text_back(std::string_view text, Kept k, const core::Charset& cs, std::size_t length = 0) {
    switch (k) {
    case Kept::gpx: case Kept::geojson: case Kept::kml: return std::string(text);
    case Kept::native: {
        std::string t = in_set(cs, text);
        for (char& c : t)
            if (c == '\n' || c == '\r' || c == '\0') c = ' ';
        return t;
    }
    case Kept::ozi: {
        // Line ends become blanks, blanks around the text go; a comma is
        // the byte 0xD1 where that is Ñ (and in UTF-8), else ';'.
        std::string d1;
        cs.decode("\xD1", d1);
        const bool comma_byte = cs.is_utf8() || d1 == "\xC3\x91";
        std::string t(text);
        for (char& c : t)
            if (c == '\n' || c == '\r')
                c = ' ';
            else if (c == ',' && !comma_byte)
                c = ';';
        t = trimmed(in_set(cs, t), " \t\r\n");
        // There a real Ñ is written as N, so as not to read back as a comma.
        if (comma_byte && !cs.is_utf8())
            for (std::size_t at; (at = t.find("\xC3\x91")) != std::string::npos;) t.replace(at, 2, "N");
        return t;
    }
    case Kept::wpplus: {
        std::string bytes;
        cs.encode(text, bytes);
        for (char& c : bytes)
            if (c == ',' || c == '\n' || c == '\r' || c == '\0') c = ' ';
        bytes = trimmed(bytes, " \t");
        std::size_t i = 0, chars = 0;
        while (i < bytes.size() && chars < length) {
            std::size_t n = cs.is_utf8() ? core::utf8_sequence(std::string_view(bytes).substr(i)) : 1;
            i += n ? n : 1;
            ++chars;
        }
        bytes = trimmed(bytes.substr(0, i), " \t");
        std::string back;
        cs.decode(bytes, back);
        return back;
    }
    }
    return std::string(text);
}

std::string optional_text(const std::optional<double>& v) { return v ? text_of(*v) : "none"; }

// Names, comments and the values that are there or not: what the format
// holds comes back, with zero as zero and none as none; what it does not
// hold comes back as none.
std::string compare_kept_point(const core::Waypoint& a, const core::Waypoint& b, Kept k, Role role,
                               const core::Charset& cs) {
    // GPX and GeoJSON alone keep the texts of track points; a KML route is
    // a line of positions.
    const bool own_fields = k == Kept::gpx || k == Kept::geojson || k == Kept::kml;
    const bool texts = role == Role::waypoint || (role == Role::route_point && k != Kept::kml) ||
                       k == Kept::gpx || k == Kept::geojson;
    if (texts) {
        std::string name = text_back(a.name.view(), k, cs, 6);
        // A format of one comment field writes the description where there
        // is no comment.
        const std::string_view shown = own_fields ? a.comment.view() : core::shown_comment(a);
        std::string comment = text_back(shown, k, cs, 20);
        if (b.name.view() != name) return "name \"" + std::string(a.name.view()) + "\" read back as \"" + b.name.str() + "\"";
        if (b.comment.view() != comment)
            return "comment \"" + std::string(shown) + "\" read back as \"" + b.comment.str() + "\"";
        if (own_fields && a.details().description.view() != b.details().description.view())
            return "description \"" + a.details().description.str() + "\" read back as \"" +
                   b.details().description.str() + "\"";
    }
    const bool alt_kept = own_fields || k == Kept::native || (k == Kept::ozi && role != Role::route_point);
    const bool want_alt = alt_kept && a.has_alt && std::isfinite(a.alt);
    if (b.has_alt != want_alt)
        return std::string("altitude ") + (a.has_alt ? text_of(a.alt) : "none") + " read back as " +
               (b.has_alt ? text_of(b.alt) : "none");
    const bool time_kept = (k != Kept::native && !(k == Kept::kml && role == Role::route_point)) || role == Role::track_point;
    if (b.has_time != (time_kept && a.has_time))
        return std::string("time ") + (a.has_time ? std::to_string(a.time) : "none") + " read back as " +
               (b.has_time ? std::to_string(b.time) : "none");
    if (b.has_time && a.time != b.time) return "time " + std::to_string(a.time) + " read back as " + std::to_string(b.time);
    // Heart rate and cadence: GPX track points, within what the extension
    // holds.
    const bool gpx_point = k == Kept::gpx && role == Role::track_point;
    // GeoJSON and KML hold any; KML only of track points.
    const bool any_rate = k == Kept::geojson || (k == Kept::kml && role == Role::track_point);
    const bool hr = (gpx_point && a.has_heart_rate && a.heart_rate >= 1 && a.heart_rate <= 255) ||
                    (any_rate && a.has_heart_rate);
    const bool cad = (gpx_point && a.has_cadence && a.cadence <= 254) || (any_rate && a.has_cadence);
    if (b.has_heart_rate != hr || (hr && b.heart_rate != a.heart_rate))
        return "heart rate " + std::to_string(a.heart_rate) + " read back as " +
               (b.has_heart_rate ? std::to_string(b.heart_rate) : "none");
    if (b.has_cadence != cad || (cad && b.cadence != a.cadence))
        return "cadence " + std::to_string(a.cadence) + " read back as " +
               (b.has_cadence ? std::to_string(b.cadence) : "none");
    if (k == Kept::kml && role == Role::route_point) return "";
    if (own_fields) {
        const core::WaypointExtra &x = a.details(), &y = b.details();
        if (x.temperature != y.temperature)
            return "temperature " + optional_text(x.temperature) + " read back as " + optional_text(y.temperature);
        if (x.depth != y.depth) return "depth " + optional_text(x.depth) + " read back as " + optional_text(y.depth);
        if ((role != Role::track_point || k == Kept::geojson) && x.proximity != y.proximity)
            return "proximity " + optional_text(x.proximity) + " read back as " + optional_text(y.proximity);
    }
    return "";
}

std::string compare_kept(const Shape& a, const Shape& b, Kept k, const core::Charset& cs) {
    auto lists = [&](const char* what, const std::vector<const core::Waypoint*>& x,
                     const std::vector<const core::Waypoint*>& y, Role role) -> std::string {
        for (std::size_t i = 0; i < x.size() && i < y.size(); ++i) {
            std::string d = compare_kept_point(*x[i], *y[i], k, role, cs);
            if (!d.empty()) return std::string(what) + " point " + std::to_string(i + 1) + ": " + d;
        }
        return "";
    };
    std::string d = lists("waypoints", a.waypoints, b.waypoints, Role::waypoint);
    for (std::size_t i = 0; d.empty() && i < a.routes.size() && i < b.routes.size(); ++i)
        d = lists("route", a.routes[i], b.routes[i], Role::route_point);
    for (std::size_t i = 0; d.empty() && i < a.tracks.size() && i < b.tracks.size(); ++i)
        d = lists("track", a.tracks[i], b.tracks[i], Role::track_point);
    return d;
}

// Route and track names, where the format holds them (routes and tracks
// share one header record).
std::string compare_headers(const core::Store& a, const core::Store& b, Kept k, const core::Charset& cs,
                            bool one_track) {
    auto names = [&](const char* what, const std::vector<core::Route*>& x, const std::vector<core::Route*>& y,
                     std::size_t length) -> std::string {
        std::vector<const core::Route*> xs, ys;
        for (const core::Route* r : x)
            if (!r->points.empty()) xs.push_back(r);
        for (const core::Route* r : y)
            if (!r->points.empty()) ys.push_back(r);
        for (std::size_t i = 0; i < xs.size() && i < ys.size(); ++i)
            if (ys[i]->name.view() != text_back(xs[i]->name.view(), k, cs, length))
                return std::string(what) + " name \"" + xs[i]->name.str() + "\" read back as \"" + ys[i]->name.str() + "\"";
        return "";
    };
    std::string d = names("route", a.route_list, b.route_list, 20);
    if (d.empty() && !one_track) d = names("track", a.track_list, b.track_list, 0);
    return d;
}

// The first line in which two texts differ, both ways.
std::string first_difference(const std::string& a, const std::string& b) {
    std::size_t at = 0;
    while (at < a.size() && at < b.size() && a[at] == b[at]) ++at;
    std::size_t line = a.rfind('\n', at == 0 ? 0 : at - 1);
    line = line == std::string::npos ? 0 : line + 1;
    return "\"" + a.substr(line, a.find('\n', line) - line) + "\" became \"" + b.substr(line, b.find('\n', line) - line) +
           "\"";
}

}  // namespace

Scratch::Scratch() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "velmor-rt-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) std::abort();
    dir_ = tmpl;
}

Scratch::~Scratch() {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
}

void Scratch::clear() const {
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(dir_, ec)) std::filesystem::remove(e.path(), ec);
}

void use_source_databases(terrakit::Context& tk) {
    std::string dir = VELMOR_SOURCE_DIR "/data/";
    tk.ell_path = dir + "ell.cfg";
    tk.datum_path = dir + "datum.cfg";
    tk.grid_path = dir + "grid.cfg";
    tk.eps_ch = tk.eps_tm = 1e-8L;
    tk.progname = "velmor";
    static std::FILE* sink = std::fopen("/dev/null", "w");
    tk.err = sink;
}

bool load(terrakit::Context& tk, core::Store& store, const std::string& path, const core::Charset* charset) {
    core::NameLimits limits;
    try {
        app::load_input(quiet_reporter(), store, limits, {}, path, &tk, charset);
        return true;
    } catch (const core::FatalExit&) {
    } catch (const terrakit::FatalError&) {
    }
    store.clear();
    return false;
}

bool convert(terrakit::Context& tk, core::Store& store, const std::string& datum, const std::string& grid) {
    std::optional<std::string> g;
    if (!grid.empty()) g = grid;
    try {
        app::convert_list(tk, quiet_reporter(), store, store.waypoint_list, datum, g, std::nullopt);
        for (core::Route* r : store.route_list)
            app::convert_list(tk, quiet_reporter(), store, r->points, datum, g, std::nullopt);
        for (core::Track* t : store.track_list)
            app::convert_list(tk, quiet_reporter(), store, t->points, datum, g, std::nullopt);
    } catch (const core::FatalExit&) {
        return false;
    } catch (const terrakit::FatalError&) {
        return false;
    }
    return true;
}

std::string check_writers(terrakit::Context& tk, core::Store& store, const Scratch& scratch, bool grid,
                          const core::Charset* charset) {
    const core::Charset latin1 = core::Charset::latin1();
    const core::Charset& cs = charset ? *charset : latin1;
    for (const Writer& w : writers()) {
        if (w.grid != grid || !store_fits(store, w)) continue;
        scratch.clear();
        std::vector<std::string> files;
        try {
            files = w.write(store, scratch.file("first"), charset);
        } catch (const Refused&) {
            continue;  // a value the format cannot hold: the writer says so and writes no file
        } catch (const core::FatalExit&) {
            continue;  // the run ends with a message, no file
        }
        bool ozi = std::string(w.name) == "OziExplorer";
        Shape before = shape_of(store, w.one_track, ozi);
        // Each file by itself, as a run reads it; the records together.
        std::vector<std::unique_ptr<core::Store>> back;
        core::Store joined;
        for (const std::string& f : files) {
            back.push_back(std::make_unique<core::Store>());
            core::Store& b = *back.back();
            if (!load(tk, b, f, charset)) return std::string(w.name) + ": the written file " + f + " does not read back";
            joined.waypoint_list.insert(joined.waypoint_list.end(), b.waypoint_list.begin(), b.waypoint_list.end());
            joined.route_list.insert(joined.route_list.end(), b.route_list.begin(), b.route_list.end());
            joined.track_list.insert(joined.track_list.end(), b.track_list.begin(), b.track_list.end());
        }
        const Shape after = shape_of(joined, w.one_track);
        std::string d = compare(before, after, w.precision, w.grid);
        if (d.empty()) d = compare_kept(before, after, kept_by(w.name), cs);
        if (d.empty()) d = compare_headers(store, joined, kept_by(w.name), cs, w.one_track);
        if (!d.empty()) return std::string(w.name) + ": " + d;
        // The records of each file, written again by themselves, give the
        // same file.
        for (std::size_t i = 0; i < files.size(); ++i) {
            std::string ext = files[i].substr(files[i].size() - 4);
            std::string again;
            for (const std::string& f : w.write(*back[i], scratch.file("second" + std::to_string(i)), charset))
                if (f.size() >= 4 && f.compare(f.size() - 4, 4, ext) == 0) again = f;
            if (again.empty()) return std::string(w.name) + ": the records of " + files[i] + " write no such file again";
            std::string a = comparable(slurp(files[i]), w), b = comparable(slurp(again), w);
            if (a != b) return std::string(w.name) + ": the records read back write another file: " + first_difference(a, b);
        }
    }
    return "";
}

}  // namespace roundtrip
