// SPDX-License-Identifier: MIT
#include "formats/gpx/writer.hpp"

#include <charconv>
#include <cmath>
#include <memory>

#include "core/local_time.hpp"
#include "core/output_file.hpp"
#include "formats/gpx/fields.hpp"
#include "formats/gpx/receiver_extension.hpp"
#include "formats/gpx/times.hpp"

#ifndef VELMOR_VERSION
// Stands in when the build defines no version. It must be a string literal, because header() joins
// it to its neighbours by literal concatenation.
#define VELMOR_VERSION "unknown"
#endif

namespace formats::gpx {

namespace {

// Shortest text that reads back as the same double, in plain decimal
// notation (xsd:decimal has no exponent).
void put_number(std::string& out, double v) {
    // Room for any finite double without an exponent: up to 309 digits before the point, or over
    // 320 places after it for the smallest values.
    char buf[400];
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
    out.append(buf, r.ptr);
}

// A value for a message, in the fewest digits that name it.
std::string shortest(double v) {
    // The longest shortest form, such as -1.7976931348623157e+308, has 24 characters, so 32 are
    // enough.
    char buf[32];
    return std::string(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
}

// <tag>content</tag>, the content put by `put`.
template <typename Put>
void wrapped(std::string& out, std::string_view tag, Put put) {
    out += '<';
    out += tag;
    out += '>';
    // `put` has to append to the same string as `out`, or its content lands outside the tags.
    put();
    out += "</";
    out += tag;
    out += '>';
}

// Serves whole numbers too: a heart rate of 72 becomes the double 72 and is written as "72", with
// no decimal point.
void number_element(std::string& out, std::string_view tag, double v) {
    wrapped(out, tag, [&] { put_number(out, v); });
}

// The box around all points to be written. It starts inside out, with minima above and maxima
// below any allowed latitude, so that the first point sets both ends and empty() can tell that
// none was added. One latitude test is enough, since run() admits only latitudes from -90 to 90.
struct Bounds {
    double min_lat = 91, max_lat = -91, min_lon = 181, max_lon = -181;
    void add(const core::Waypoint& w) {
        min_lat = std::fmin(min_lat, w.lat);
        max_lat = std::fmax(max_lat, w.lat);
        min_lon = std::fmin(min_lon, w.lon);
        max_lon = std::fmax(max_lon, w.lon);
    }
    bool empty() const { return min_lat > max_lat; }
};

// Longitudes come into [-180, 180), the range the schema allows (180 is
// the same meridian as -180, and the receiver's semicircles treat it so).
// Latitudes need nothing: run() refuses any beyond the poles.
double schema_lon(double lon) {
    // A longitude already in range goes back untouched, so the arithmetic below cannot disturb its
    // last digits.
    if (lon >= -180 && lon < 180) return lon;
    // fmod keeps the sign of its first operand, hence the correction on the next line. 190 gives
    // 370, then 10, then -170; -190 gives -10, then 350, then 170; 180 gives 0, then -180. An
    // infinite value would become NaN, but run() has refused it before.
    double r = std::fmod(lon + 180, 360);
    if (r < 0) r += 360;
    return r - 180;
}

// Writes one selection to one file through run(). The element methods append to out_, which goes
// to file_ in pieces, so output order is call order and nothing can be taken back once flushed.
// The numberings and the two counters build up over the run, so an object serves for one run only.
// It keeps references to its arguments, which must outlive it.
class Writer {
public:
    Writer(core::Reporter& rep, const core::Store& store, const Selection& sel, const WriteOptions& req)
        : rep_(rep), store_(store), sel_(sel), req_(req) {}
    void run();

private:
    std::unique_ptr<core::OutputFile> open();
    // Called after each finished point, so out_ grows to 65536 characters plus about one point
    // before it is written. run() reserves twice that, which spares most runs a reallocation.
    void flush_if_full() {
        if (out_.size() >= 1 << 16) flush();
    }
    // file_ must be open by now: run() opens it before the first element is put.
    void flush() {
        file_->write(out_);
        out_.clear();
    }

    // The writer's own texts go through here or attribute(), so that replaced_ counts the
    // characters lost for the warning at the end.
    void element(std::string& out, std::string_view tag, std::string_view text) {
        wrapped(out, tag, [&] { replaced_ += put_xml_text(out, text); });
    }
    // ` name="value"` in a start tag.
    void attribute(std::string_view name, std::string_view value) {
        out_ += ' ';
        out_ += name;
        out_ += "=\"";
        replaced_ += put_xml_text(out_, value);
        out_ += '"';
    }
    void header(const Bounds& b);
    void metadata(const core::GpxMetadata& m, const Bounds& b);
    void put_bounds(const Bounds& b);
    void position(std::string_view tag, const core::Waypoint& w);
    void waypoint(std::string_view tag, const core::Waypoint& w);
    void waypoint_extension(const core::Waypoint& w);
    // name, cmt and desc, where the point has them.
    void texts(const core::Waypoint& w) {
        if (!w.name.empty()) element(out_, "name", w.name.view());
        if (!w.comment.empty()) element(out_, "cmt", w.comment.view());
        if (w.has_extra() && !w.details().description.empty()) element(out_, "desc", w.details().description);
    }
    void links(const std::vector<core::Link>& links);
    // The GPX-only fields around the texts, in the schema's order.
    void before_texts(const core::GpxPointFields& g);
    void after_texts(const core::GpxPointFields& g);
    void after_sym(const core::GpxPointFields& g);
    void header_texts(const core::Route& r);
    void track_point(const core::Waypoint& p);
    void route(const core::Route& r);
    void track(const core::Track& t);
    void header_extension(std::string_view extension, const core::Route& r, bool track);
    void number(Numbering& numbers, int stored);

    core::Reporter& rep_;
    const core::Store& store_;
    const Selection& sel_;
    const WriteOptions& req_;
    // Null until run() has checked all points.
    std::unique_ptr<core::OutputFile> file_;
    std::string out_;
    std::string extension_;  // one waypoint's extension, reused
    std::string receiver_;   // one record's velmor extension, reused
    Numbering route_numbers_{1};  // as the reader will number them
    Numbering track_numbers_{0};
    int beyond_extension_ = 0;  // heart rates and cadences the extension cannot hold
    std::size_t replaced_ = 0;  // characters XML cannot carry
};

// TrackPointExtension v2 holds a heart rate from 1 to 255 and a cadence up
// to 254.
constexpr int min_extension_hr = 1;
constexpr int max_extension_hr = 255;
constexpr int max_extension_cad = 254;

// Without a file in the options the name handed on is empty; output_name() is applied only to a
// name that was given.
std::unique_ptr<core::OutputFile> Writer::open() {
    return core::open_output(rep_, req_.file ? output_name(*req_.file) : std::string(), req_.ask);
}

// The start tag declares each prefix used further down, as no later element brings its own xmlns.
// A prefix added to the writer has to be declared here as well.
void Writer::header(const Bounds& b) {
    out_ +=
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<gpx version=\"1.1\" creator=\"velmor " VELMOR_VERSION "\"";
    out_ += " xmlns=\"";
    out_ += ns_gpx11;
    out_ += "\" xmlns:gpxx=\"";
    out_ += ns_gpxx;
    out_ += "\" xmlns:gpxtpx=\"";
    out_ += ns_tpx2;
    out_ += "\" xmlns:velmor=\"";
    out_ += ns_velmor;
    out_ += "\">\n";
    // The store's own metadata replaces the generated block whole, so in that case neither the
    // receiver's clock nor the time of the run is used.
    if (store_.gpx_metadata) return metadata(*store_.gpx_metadata, b);
    // The receiver's clock for a download, else the time of the run.
    const std::int64_t t = req_.device_time > 0 ? req_.device_time : req_.run_time();
    std::string time;
    // A time of 0 means none, and put_time() says whether the year can be written; in either case
    // the time is left out and the file still written.
    bool have_time = t != 0 && put_time(time, t);
    // With neither a time nor a point there is nothing to say, and no empty metadata element is
    // put.
    if (!have_time && b.empty()) return;
    out_ += "<metadata>";
    if (have_time) wrapped(out_, "time", [&] { out_ += time; });
    put_bounds(b);
    out_ += "</metadata>\n";
}

// The box is kept in the points' own longitudes and brought into the schema's range only here.
// Without points there are no bounds, since the starting values are no positions.
void Writer::put_bounds(const Bounds& b) {
    if (!b.empty()) {
        out_ += "<bounds minlat=\"";
        put_coordinate(out_, b.min_lat, 90);
        out_ += "\" minlon=\"";
        put_coordinate(out_, schema_lon(b.min_lon), 180);
        out_ += "\" maxlat=\"";
        put_coordinate(out_, b.max_lat, 90);
        out_ += "\" maxlon=\"";
        put_coordinate(out_, schema_lon(b.max_lon), 180);
        out_ += "\"/>";
    }
}

// A file's own metadata, in place of the generated one; the bounds are
// those of what is written.
void Writer::metadata(const core::GpxMetadata& m, const Bounds& b) {
    out_ += "<metadata>";
    if (!m.name.empty()) element(out_, "name", m.name.view());
    if (!m.description.empty()) element(out_, "desc", m.description.view());
    if (m.has_author) {
        out_ += "<author>";
        if (!m.author_name.empty()) element(out_, "name", m.author_name.view());
        // The schema requires both id and domain, so both are written once there is an address,
        // even when one is empty.
        if (m.has_author_email) {
            out_ += "<email";
            attribute("id", m.author_email_id.view());
            attribute("domain", m.author_email_domain.view());
            out_ += "/>";
        }
        links(m.author_links);
        out_ += "</author>";
    }
    if (m.has_copyright) {
        out_ += "<copyright";
        // A required attribute as well, hence no test for empty; year and license are optional
        // elements.
        attribute("author", m.copyright_author.view());
        out_ += '>';
        if (!m.copyright_year.empty()) element(out_, "year", m.copyright_year.view());
        if (!m.copyright_license.empty()) element(out_, "license", m.copyright_license.view());
        out_ += "</copyright>";
    }
    links(m.links);
    // A metadata time that cannot be written is dropped, whereas run() refuses a point with such a
    // time.
    if (m.time && time_writable(*m.time)) {
        out_ += "<time>";
        put_time(out_, *m.time);
        out_ += "</time>";
    }
    if (!m.keywords.empty()) element(out_, "keywords", m.keywords.view());
    put_bounds(b);
    out_ += "</metadata>\n";
}

// The start tag with the position, then elevation and time.
void Writer::position(std::string_view tag, const core::Waypoint& w) {
    // Leaves the element open: waypoint() and track_point() add the rest and the end tag.
    out_ += '<';
    out_ += tag;
    out_ += " lat=\"";
    put_coordinate(out_, w.lat, 90);
    out_ += "\" lon=\"";
    put_coordinate(out_, schema_lon(w.lon), 180);
    out_ += "\">";
    // xsd:decimal has no infinity and no NaN, so such an elevation is left out.
    if (w.has_alt && std::isfinite(w.alt)) number_element(out_, "ele", w.alt);
    if (w.has_time) {
        // Straight into the output: a point's time is too long for a
        // string's inline buffer. run() has made sure that it fits.
        out_ += "<time>";
        put_time(out_, w.time, w.time_millis);
        out_ += "</time>";
    }
}

void Writer::links(const std::vector<core::Link>& links) {
    for (const core::Link& l : links) {
        out_ += "<link";
        // href is required by the schema and written even when empty; text and type follow in that
        // order if present.
        attribute("href", l.href.view());
        out_ += '>';
        if (!l.text.empty()) element(out_, "text", l.text.view());
        if (!l.type.empty()) element(out_, "type", l.type.view());
        out_ += "</link>";
    }
}

// These two stand between time and name in the schema, so they must come straight after
// position().
void Writer::before_texts(const core::GpxPointFields& g) {
    if (g.magvar) number_element(out_, "magvar", *g.magvar);
    if (g.geoidheight) number_element(out_, "geoidheight", *g.geoidheight);
}

// src and the links come after desc and before sym.
void Writer::after_texts(const core::GpxPointFields& g) {
    if (!g.src.empty()) element(out_, "src", g.src.view());
    links(g.links);
}

// The part between sym and the extensions. The schema sets this order too, with hdop before vdop
// before pdop.
void Writer::after_sym(const core::GpxPointFields& g) {
    if (!g.type.empty()) element(out_, "type", g.type.view());
    if (!g.fix.empty()) element(out_, "fix", g.fix.view());
    if (g.sat) number_element(out_, "sat", *g.sat);
    if (g.hdop) number_element(out_, "hdop", *g.hdop);
    if (g.vdop) number_element(out_, "vdop", *g.vdop);
    if (g.pdop) number_element(out_, "pdop", *g.pdop);
    if (g.ageofdgpsdata) number_element(out_, "ageofdgpsdata", *g.ageofdgpsdata);
    if (g.dgpsid) number_element(out_, "dgpsid", *g.dgpsid);
}

void Writer::header_texts(const core::Route& r) {
    if (!r.name.empty()) element(out_, "name", r.name.view());
    // The remaining texts exist only with the GPX fields. The callers go on with number and type,
    // which the schema puts after the links.
    if (!r.gpx.present()) return;
    const core::GpxHeaderFields& g = r.gpx.get();
    if (!g.comment.empty()) element(out_, "cmt", g.comment.view());
    if (!g.description.empty()) element(out_, "desc", g.description.view());
    if (!g.src.empty()) element(out_, "src", g.src.view());
    links(g.links);
}

// Serves wpt and rtept, which share one type in GPX. The steps follow the schema's sequence, with
// the extensions last, so they cannot be reordered.
void Writer::waypoint(std::string_view tag, const core::Waypoint& w) {
    position(tag, w);
    const core::GpxPointFields& g = w.details().gpx.get();
    before_texts(g);
    texts(w);
    after_texts(g);
    // Written for each waypoint. Where this text would not read back as the same number,
    // put_point_receiver_fields() adds the number itself.
    element(out_, "sym", sym_text(w.symbol));
    after_sym(g);
    waypoint_extension(w);
    out_ += "</";
    out_ += tag;
    out_ += ">\n";
    flush_if_full();
}

void Writer::waypoint_extension(const core::Waypoint& w) {
    // Display 2 is given no mode, so such a waypoint gets no DisplayMode element and, with nothing
    // else to say, no extension.
    std::string_view mode = w.display == 2 ? std::string_view() : display_mode_name(w.display);
    const core::WaypointExtra& x = w.details();
    std::string& body = extension_;
    // Both strings keep the last record's text until cleared; without this a waypoint would repeat
    // its predecessor's extension.
    body.clear();
    receiver_.clear();
    put_point_receiver_fields(receiver_, w, false);
    auto measure = [&body](std::string_view tag, const std::optional<double>& v) {
        if (v && std::isfinite(*v)) number_element(body, tag, *v);
    };
    measure("gpxx:Proximity", x.proximity);
    measure("gpxx:Temperature", x.temperature);
    measure("gpxx:Depth", x.depth);
    if (!mode.empty()) element(body, "gpxx:DisplayMode", mode);
    if (x.category != 0) {
        body += "<gpxx:Categories>";
        // One element for each set bit: a category of 5 has bits 0 and 2 set and gives two
        // Category elements.
        for (int bit = 0; bit < 16; ++bit)
            if (x.category & (1 << bit)) element(body, "gpxx:Category", category_name(bit));
        body += "</gpxx:Categories>";
    }
    // The Address element is opened only if at least one of its parts has text.
    if (!x.address.empty() || !x.city.empty() || !x.state.empty() || !x.country.empty()) {
        body += "<gpxx:Address>";
        if (!x.address.empty()) element(body, "gpxx:StreetAddress", x.address);
        if (!x.city.empty()) element(body, "gpxx:City", x.city);
        if (!x.state.empty()) element(body, "gpxx:State", x.state);
        if (!x.country.empty()) element(body, "gpxx:Country", x.country);
        body += "</gpxx:Address>";
    }
    // Both parts are built before anything goes to out_, so a plain waypoint gets no empty
    // extensions element.
    if (body.empty() && receiver_.empty()) return;
    out_ += "<extensions>";
    // The velmor element stands beside Garmin's, not inside it, and may be there alone.
    if (!body.empty()) {
        out_ += "<gpxx:WaypointExtension>";
        out_ += body;
        out_ += "</gpxx:WaypointExtension>";
    }
    out_ += receiver_;
    out_ += "</extensions>";
}

void Writer::track_point(const core::Waypoint& p) {
    position("trkpt", p);
    // Null for a point without GPX fields, the usual test before each use of g below.
    const core::GpxPointFields* g = p.has_extra() && p.details().gpx.present() ? &p.details().gpx.get() : nullptr;
    if (g) before_texts(*g);
    texts(p);
    if (g) {
        after_texts(*g);
        after_sym(*g);
    }
    bool hr = p.has_heart_rate && p.heart_rate >= min_extension_hr && p.heart_rate <= max_extension_hr;
    bool cad = p.has_cadence && p.cadence <= max_extension_cad;
    // Counts values, not points: a point with a heart rate of 0 and a cadence of 255 adds 2. The
    // rest of the point is still written.
    beyond_extension_ += (p.has_heart_rate && !hr) + (p.has_cadence && !cad);
    const std::optional<double>& temperature = p.details().temperature;
    const std::optional<double>& depth = p.details().depth;
    bool t = temperature && std::isfinite(*temperature);
    bool d = depth && std::isfinite(*depth);
    // GPX 1.1 has no speed or course of its own: the extension carries them.
    bool motion = g && (g->speed || g->course);
    receiver_.clear();
    // A track point's velmor fields are the distance, held in the extra part, and the sensor flag.
    // A point with neither part nor flag can skip the call.
    if (p.has_extra() || p.sensor) put_point_receiver_fields(receiver_, p, true);
    if (hr || cad || t || d || motion || !receiver_.empty()) {
        out_ += "<extensions>";
        // A point with velmor fields alone gets the outer element but no empty
        // TrackPointExtension. Inside, the order is that of Garmin's schema: atemp, depth, hr,
        // cad, speed, course.
        if (hr || cad || t || d || motion) {
            out_ += "<gpxtpx:TrackPointExtension>";
            if (t) number_element(out_, "gpxtpx:atemp", *temperature);
            if (d) number_element(out_, "gpxtpx:depth", *depth);
            if (hr) number_element(out_, "gpxtpx:hr", p.heart_rate);
            if (cad) number_element(out_, "gpxtpx:cad", p.cadence);
            // `motion` implies that g is set. The block is also entered for a heart rate alone,
            // when g may be null, so the test must come first.
            if (motion && g->speed) number_element(out_, "gpxtpx:speed", *g->speed);
            if (motion && g->course) number_element(out_, "gpxtpx:course", *g->course);
            out_ += "</gpxtpx:TrackPointExtension>";
        }
        out_ += receiver_;
        out_ += "</extensions>";
    }
    out_ += "</trkpt>\n";
    flush_if_full();
}

// The header's number as the reader will read it: the store's own where it
// is free, else a new one (xsd:nonNegativeInteger: a store number below 0
// means none).
void Writer::number(Numbering& numbers, int stored) {
    out_ += "<number>";
    // assign() remembers what it has given out, so it must be called once for each header and in
    // the order of the file.
    out_ += std::to_string(numbers.assign(stored >= 0 ? std::optional<int>(stored) : std::nullopt));
    out_ += "</number>";
}

void Writer::header_extension(std::string_view extension, const core::Route& r, bool track) {
    std::string name = display_color_name(r.color);
    receiver_.clear();
    put_header_receiver_fields(receiver_, r, track);
    // For a route receiver_ stays empty, as put_header_receiver_fields() writes for tracks only;
    // its extension then depends on the colour alone.
    if (name.empty() && receiver_.empty()) return;
    out_ += "<extensions>";
    if (!name.empty()) {
        out_ += "<gpxx:";
        out_ += extension;
        out_ += '>';
        // The route extension requires this flag before the colour.
        if (extension == "RouteExtension") out_ += "<gpxx:IsAutoNamed>false</gpxx:IsAutoNamed>";
        element(out_, "gpxx:DisplayColor", name);
        out_ += "</gpxx:";
        out_ += extension;
        out_ += '>';
    }
    out_ += receiver_;
    out_ += "</extensions>";
}

void Writer::route(const core::Route& r) {
    out_ += "<rte>";
    header_texts(r);
    // The schema wants number after the links, then type, then the extensions, then the points.
    number(route_numbers_, r.number);
    if (!r.gpx.get().type.empty()) element(out_, "type", r.gpx.get().type.view());
    header_extension("RouteExtension", r, false);
    out_ += '\n';
    for (const core::Waypoint* w : r.points) waypoint("rtept", *w);
    out_ += "</rte>\n";
}

void Writer::track(const core::Track& t) {
    out_ += "<trk>";
    header_texts(t);
    number(track_numbers_, t.number);
    if (!t.gpx.get().type.empty()) element(out_, "type", t.gpx.get().type.view());
    header_extension("TrackExtension", t, true);
    out_ += '\n';
    // Whether a trkseg is open. The first point opens one even without its new_segment flag: flags
    // of no, no, yes, no give two segments of two points. A track without points gets no trkseg at
    // all.
    bool open = false;
    for (const core::Waypoint* p : t.points) {
        if (p->new_segment || !open) {
            if (open) out_ += "</trkseg>\n";
            out_ += "<trkseg>\n";
            open = true;
        }
        track_point(*p);
    }
    if (open) out_ += "</trkseg>\n";
    out_ += "</trk>\n";
}

// Goes over the points twice: once to check them and find the bounds, which the header needs
// before the first point, and once to write them. The second pass relies on the checks of the
// first.
void Writer::run() {
    const auto& waypoints = sel_.waypoint_list;
    const auto& routes = sel_.route_list;
    const auto& tracks = sel_.track_list;
    // Every point is checked before a byte is written: a position or time
    // GPX cannot hold ends the run instead of a point silently changed.
    Bounds b;
    auto add = [&](const core::Waypoint& w) {
        // Written as "not within 90" rather than "beyond 90" so that NaN, which fails each
        // comparison, is refused too.
        if (!(std::fabs(w.lat) <= 90)) refuse(rep_, "latitude " + shortest(w.lat) + " beyond 90 degrees");
        // A finite longitude of any size passes, since schema_lon() brings it into range.
        if (!std::isfinite(w.lon)) refuse(rep_, "longitude " + shortest(w.lon) + " is not finite");
        if (w.has_time && !time_writable(w.time)) refuse(rep_, core::year_range_message);
        b.add(w);
    };
    for (const core::Waypoint* w : waypoints) add(*w);
    for (const core::Route* r : routes)
        for (const core::Waypoint* w : r->points) add(*w);
    for (const core::Track* t : tracks)
        for (const core::Waypoint* p : t->points) add(*p);

    // Opened only now, so a selection refused above does not get as far as its output file.
    file_ = open();
    out_.reserve(1 << 17);
    header(b);
    for (const core::Waypoint* w : waypoints) waypoint("wpt", *w);
    for (const core::Route* r : routes) route(*r);
    for (const core::Track* t : tracks) track(*t);
    out_ += "</gpx>\n";
    // The remainder, mostly less than the limit of flush_if_full(), must be written before the
    // commit or the file would lack its end.
    flush();
    file_->commit();
    // The counts are complete only after the last record, so each kind of loss gives one warning
    // instead of one per point.
    if (replaced_ > 0)
        rep_.warning(std::to_string(replaced_) + " characters that XML cannot carry replaced by '?'");
    if (beyond_extension_ > 0)
        rep_.warning(std::to_string(beyond_extension_) +
                     " heart rates or cadences beyond what the GPX track point extension holds left out");
}

}  // namespace

std::string output_name(const std::string& base) {
    std::size_t slash = base.rfind('/');
    std::size_t start = slash == std::string::npos ? 0 : slash + 1;
    // The last dot may belong to a directory: in "a.b/track" it stands before the start of the
    // name, so the result is "a.b/track.gpx". "trip.xml" stays as it is, ".trip" becomes
    // ".trip.gpx", and "trip.", with nothing after its dot, becomes "trip..gpx".
    std::size_t dot = base.rfind('.');
    // A leading dot names a hidden file, not an extension.
    if (dot != std::string::npos && dot > start && dot + 1 < base.size()) return base;
    return base + ".gpx";
}

void put_coordinate(std::string& out, double deg, double limit) { core::put_coordinate(out, deg, limit); }

WriteStatus write_gpx(core::Reporter& rep, const core::Store& store, const Selection& sel, const WriteOptions& options) {
    // The Writer is a temporary for this one call, so numbering and counters start afresh. A
    // refusal inside run() ends here as the returned status.
    return unless_refused([&] { Writer(rep, store, sel, options).run(); });
}

}  // namespace formats::gpx
