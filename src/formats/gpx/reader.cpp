/*
 * Turns a GPX document into records of the store by following the parser's start, text and end
 * events. start() identifies an element by its parent and namespace, skips what it does not know,
 * and opens a point, header or link. text() gathers characters, and end() hands them to leaf(),
 * which writes them into whatever is open, or closes the record and puts it on its list. The
 * handlers share the stack of open elements and the pointers to the open point, header and link,
 * so they depend on the parser's nesting order. A value that cannot be read raises Stop: field()
 * turns that into a left-out field, while elsewhere it refuses the document.
 */
#include "formats/gpx/reader.hpp"

#include <expat.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "formats/gpx/fields.hpp"
#include "formats/gpx/receiver_extension.hpp"
#include "formats/gpx/times.hpp"
#include "formats/xml_parse.hpp"
#include "numtext/read.hpp"

namespace formats::gpx {

namespace {

// Elements the reader knows; everything else is skipped with its content.
enum class El {
    // The values from here to email10 stand for elements in the document's own namespace. One
    // value may serve several parents: name is used in points, headers, metadata and author, and
    // leaf() tells them apart by the parent.
    gpx, metadata, wpt, rte, rtept, trk, trkseg, trkpt,
    ele, time, name, cmt, desc, sym, number, extensions,
    magvar, geoidheight, src, link, link_text, link_type, url, urlname, type, fix, sat, hdop, vdop, pdop,
    ageofdgpsdata, dgpsid, speed, course,
    // author and email are the GPX 1.1 forms, with children or attributes; author10 and email10
    // are the 1.0 forms, which hold plain text. They need separate values because has_text() must
    // answer differently for each pair.
    author, email, copyright, year, license, keywords, author10, email10,
    // Garmin GpxExtensions v3
    wpt_ext, proximity, temperature, depth, display_mode, categories, category,
    address, street, city, state, country, route_ext, track_ext, display_color,
    gpxx_point_ext,
    // Garmin TrackPointExtension v1/v2
    tpx_ext, atemp, wtemp, tpx_depth, hr, cad, tpx_speed, tpx_course,
    // velmor's receiver fields
    vm_ext, vm_field,
};

// tpx covers both versions of the TrackPointExtension namespace, so nothing further on
// distinguishes them. none means a name without a namespace, other a namespace that is not listed.
enum class Ns { none, gpx10, gpx11, gpxx, tpx, velmor, other };

// local is a view into the string expat passed to the handler, so a Name must not outlive that
// call.
struct Name {
    Ns ns;
    std::string_view local;
};

// expat joins namespace and local name with this separator; a namespace
// URI cannot contain a space.
constexpr char ns_separator = ' ';

// Splits at the first separator. A name of the GPX 1.1 URI, a space and "wpt" gives gpx11 and
// "wpt"; a bare "wpt" gives none and "wpt".
Name split(const XML_Char* qname) {
    std::string_view s(qname);
    std::size_t sp = s.find(ns_separator);
    if (sp == std::string_view::npos) return {Ns::none, s};
    std::string_view uri = s.substr(0, sp);
    Ns ns = uri == ns_gpx11 ? Ns::gpx11
            : uri == ns_gpx10 ? Ns::gpx10
            : uri == ns_gpxx ? Ns::gpxx
            : (uri == ns_tpx1 || uri == ns_tpx2) ? Ns::tpx
            : uri == ns_velmor                   ? Ns::velmor
                                                  : Ns::other;
    return {ns, s.substr(sp + 1)};
}

// Which element may stand where: parent, local name, element. Names as
// string_view, so that a row is compared without measuring it.
struct Place {
    // The element must be a direct child of this parent; deeper nesting is not matched.
    El parent;
    std::string_view local;
    El el;
};

// In the document's own namespace (GPX 1.0, 1.1 or none).
constexpr Place gpx_children[] = {
    {El::gpx, "metadata", El::metadata},
    {El::gpx, "time", El::time},  // GPX 1.0 keeps these here
    {El::gpx, "name", El::name},
    {El::gpx, "desc", El::desc},
    {El::gpx, "author", El::author10},
    {El::gpx, "email", El::email10},
    {El::gpx, "url", El::url},
    {El::gpx, "urlname", El::urlname},
    {El::gpx, "keywords", El::keywords},
    {El::metadata, "name", El::name},
    {El::metadata, "desc", El::desc},
    {El::metadata, "author", El::author},
    {El::metadata, "copyright", El::copyright},
    {El::metadata, "link", El::link},
    {El::metadata, "time", El::time},
    {El::metadata, "keywords", El::keywords},
    {El::author, "name", El::name},
    {El::author, "email", El::email},
    {El::author, "link", El::link},
    {El::copyright, "year", El::year},
    {El::copyright, "license", El::license},
    {El::gpx, "wpt", El::wpt},
    {El::gpx, "rte", El::rte},
    {El::gpx, "trk", El::trk},
    {El::rte, "name", El::name},
    {El::rte, "cmt", El::cmt},
    {El::rte, "desc", El::desc},
    {El::rte, "src", El::src},
    {El::rte, "link", El::link},
    {El::rte, "url", El::url},
    {El::rte, "urlname", El::urlname},
    {El::rte, "number", El::number},
    {El::rte, "type", El::type},
    {El::rte, "extensions", El::extensions},
    {El::rte, "rtept", El::rtept},
    {El::trk, "name", El::name},
    {El::trk, "cmt", El::cmt},
    {El::trk, "desc", El::desc},
    {El::trk, "src", El::src},
    {El::trk, "link", El::link},
    {El::trk, "url", El::url},
    {El::trk, "urlname", El::urlname},
    {El::trk, "number", El::number},
    {El::trk, "type", El::type},
    {El::link, "text", El::link_text},
    {El::link, "type", El::link_type},
    {El::trk, "extensions", El::extensions},
    {El::trk, "trkseg", El::trkseg},
    {El::trkseg, "trkpt", El::trkpt},
};

// Runs parallel to point_field_els: child_of() finds a name here and takes the element at the same
// index. Both arrays must keep the same order and length. wpt, rtept and trkpt share this one
// list.
constexpr std::string_view point_fields[] = {
    "ele", "time", "name", "cmt", "desc", "sym", "extensions", "magvar", "geoidheight", "src", "link", "url",
    "urlname", "type", "fix", "sat", "hdop", "vdop", "pdop", "ageofdgpsdata", "dgpsid", "speed", "course"};
constexpr El point_field_els[] = {
    El::ele, El::time, El::name, El::cmt, El::desc, El::sym, El::extensions, El::magvar, El::geoidheight, El::src,
    El::link, El::url, El::urlname, El::type, El::fix, El::sat, El::hdop, El::vdop, El::pdop, El::ageofdgpsdata,
    El::dgpsid, El::speed, El::course};

// wpt_ext stands for the extension of both wpt and rtept, gpxx_point_ext for the one of trkpt.
// Depth and Temperature lead to the same elements from either, so leaf() handles them once.
constexpr Place gpxx_children[] = {
    {El::wpt_ext, "Proximity", El::proximity},
    {El::wpt_ext, "Temperature", El::temperature},
    {El::wpt_ext, "Depth", El::depth},
    {El::wpt_ext, "DisplayMode", El::display_mode},
    {El::wpt_ext, "Categories", El::categories},
    {El::wpt_ext, "Address", El::address},
    {El::categories, "Category", El::category},
    {El::address, "StreetAddress", El::street},
    {El::address, "City", El::city},
    {El::address, "State", El::state},
    {El::address, "Country", El::country},
    {El::route_ext, "DisplayColor", El::display_color},
    {El::track_ext, "DisplayColor", El::display_color},
    {El::gpxx_point_ext, "Temperature", El::temperature},
    {El::gpxx_point_ext, "Depth", El::depth},
};

constexpr Place tpx_children[] = {
    {El::tpx_ext, "atemp", El::atemp}, {El::tpx_ext, "wtemp", El::wtemp}, {El::tpx_ext, "depth", El::tpx_depth},
    {El::tpx_ext, "hr", El::hr},       {El::tpx_ext, "cad", El::cad},
    {El::tpx_ext, "speed", El::tpx_speed}, {El::tpx_ext, "course", El::tpx_course},
};

// trkseg and the headers are not points. While one of these three is open, point_ is set.
bool is_point(El e) { return e == El::wpt || e == El::rtept || e == El::trkpt; }

// Decides which way end() goes: an element listed here is passed to leaf() with its text, the
// others are closed as containers. A new text element needs an entry here, a place in the child
// tables and a case in leaf(). None of the elements listed has known children, so start() can
// clear text_ without losing a parent's text.
bool has_text(El e) {
    switch (e) {
    case El::ele: case El::time: case El::name: case El::cmt: case El::desc: case El::sym: case El::number:
    case El::proximity: case El::temperature: case El::depth: case El::display_mode: case El::category:
    case El::street: case El::city: case El::state: case El::country: case El::display_color:
    case El::atemp: case El::wtemp: case El::tpx_depth: case El::hr: case El::cad: case El::vm_field:
    case El::magvar: case El::geoidheight: case El::src: case El::link_text: case El::link_type: case El::url:
    case El::urlname: case El::type: case El::fix: case El::sat: case El::hdop: case El::vdop: case El::pdop:
    case El::ageofdgpsdata: case El::dgpsid: case El::speed: case El::course: case El::tpx_speed:
    case El::tpx_course: case El::year: case El::license: case El::keywords: case El::author10: case El::email10:
        return true;
    default:
        return false;
    }
}

// Character data kept per element: far beyond any field the store keeps,
// small enough that a hostile file cannot make it grow without end.
constexpr std::size_t max_element_text = 4096;

// Thrown by fail() and caught in field() when just one field is at stake; anywhere else it leaves
// the handler.
struct Stop {
    std::string reason;
};

// Strips the four characters XML counts as white space. The result is a view into the argument and
// lives no longer than it does.
std::string_view trimmed(std::string_view s) {
    auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (!s.empty() && space(s.front())) s.remove_prefix(1);
    while (!s.empty() && space(s.back())) s.remove_suffix(1);
    return s;
}

// A value for an error message: the file may hold anything, at any length.
std::string quoted(std::string_view value) {
    value = trimmed(value);
    // Counted in bytes after trimming: a value of 45 bytes shows its first 40 and then "...", one
    // of exactly 40 is shown whole.
    constexpr std::size_t shown = 40;
    std::string out = "\"";
    // The cast matters where char is signed: without it the bytes of UTF-8 sequences would be
    // negative, compare below 0x20 and turn into '?'.
    for (char c : value.substr(0, shown)) out += static_cast<unsigned char>(c) < 0x20 ? '?' : c;
    out += value.size() > shown ? "...\"" : "\"";
    return out;
}

// Handler object for one document. Its counters, numberings and metadata choice belong to that
// document, so each file needs a new Reader. Points and headers are created by the store; the
// Reader holds plain pointers to them while they are open.
class Reader {
public:
    // The input is kept by reference and must outlive the reader. The datum name is interned once
    // here, as every point gets the same one.
    Reader(const ReadInput& in) : in_(in), wgs84_(in.store.names.intern("WGS84")) {}

    void start(const XML_Char* qname, const XML_Char** attrs);
    void end();
    // The parser may deliver one element's text in several pieces, so this appends instead of
    // assigning.
    void text(const XML_Char* s, int len) {
        if (!collect_ || skip_ > 0) return;
        // Cannot wrap, since text_ never grows past the limit. With 4090 bytes kept and 10
        // arriving, room is 6: six are appended and the element is marked as cut.
        std::size_t room = max_element_text - text_.size();
        if (static_cast<std::size_t>(len) > room) text_cut_ = true;
        text_.append(s, static_cast<std::size_t>(len) < room ? static_cast<std::size_t>(len) : room);
    }
    void finish();

    // Set when a handler refused the document; the parser is stopped then.
    std::optional<Stop> stop;
    bool external_entity = false;

private:
    std::optional<El> child_of(El parent, const Name& n) const;
    void open_point(El kind, const XML_Char** attrs);
    void close_point(El kind);
    void leaf(El el, std::string_view value);
    double number(std::string_view value, const char* what);
    int integer(std::string_view value, const char* what, int lo, int hi);
    // A field's value, or none when it cannot be read: the field is left
    // out (with one warning for the file), the file is still read.
    template <class Read>
    auto field(Read read) -> std::optional<decltype(read())> {
        // Catches Stop and nothing else. It is meant for reads that have no effect before they
        // fail, as the caller then simply skips its assignment.
        try {
            return read();
        } catch (Stop& s) {
            // Each failure is counted, but line and reason are kept for the first one alone;
            // finish() reports them together.
            if (unreadable_++ == 0) {
                unreadable_line_ = parser ? XML_GetCurrentLineNumber(parser) : 0;
                unreadable_reason_ = s.reason;
            }
            return std::nullopt;
        }
    }
    // A text as stored: the document's own characters, blanks included
    // (xsd:string keeps them).
    core::Text text_of(std::string_view value) {
        // text_cut_ describes the element being closed, so this has to run before the next start()
        // resets it.
        if (text_cut_) ++cut_texts_;
        return in_.store.text(value);
    }
    // Being noreturn, it lets number() end in a switch without a return after it.
    [[noreturn]] void fail(std::string reason) { throw Stop{std::move(reason)}; }
    // The GPX-only fields of the open point or header, made on first use.
    core::GpxPointFields& point_gpx() { return point_->extra().gpx.make(); }
    // Needs an open rte or trk, as route_ is null otherwise.
    core::GpxHeaderFields& header_gpx() { return route_->gpx.make(); }
    // Inside an rtept or trkpt both point_ and route_ are set, so the point has to be asked first.
    std::vector<core::Link>& links() { return point_ ? point_gpx().links : header_gpx().links; }
    // The file's metadata: the store's when no file before had any.
    core::GpxMetadata& meta() {
        // The choice is made once and remembered. Asking the store again would find the metadata
        // just created there and wrongly switch to later_meta_. What goes into later_meta_
        // disappears with the reader, so the first file's metadata stands.
        if (!meta_) meta_ = in_.store.gpx_metadata ? &later_meta_ : &in_.store.gpx_metadata.emplace();
        return *meta_;
    }
    // The parent gpx covers the GPX 1.0 url and urlname that stand directly under the root.
    std::vector<core::Link>& links_in(El parent) {
        return parent == El::metadata || parent == El::gpx ? meta().links
               : parent == El::author                      ? meta().author_links
                                                           : links();
    }
    // Both bounds are inclusive. When the value is refused, the target keeps what it had.
    void measure(std::optional<double>& to, std::string_view value, const char* what, double lo, double hi);

    const ReadInput& in_;
    core::Name wgs84_;  // GPX knows no other datum
    // Taken from the root element; children in another GPX namespace than the root's are not
    // recognised.
    Ns gpx_ns_ = Ns::none;
    // start() pushes before it handles an element and end() pops before it does. The parent is
    // therefore the last but one entry in start() and the last one in leaf().
    std::vector<El> open_;   // the known elements from the root down
    int skip_ = 0;           // depth inside an unknown element
    bool collect_ = false;   // the innermost open element keeps its text
    std::string text_;
    bool text_cut_ = false;  // the element had more text than is kept
    int cut_texts_ = 0;

    // The open point, a record of its own in the store: a name is a label,
    // so two points of one name are two records.
    core::GpxMetadata* meta_ = nullptr;
    core::GpxMetadata later_meta_;  // of a file after the first with metadata
    // Points into a vector of links, so it holds until that vector grows. The children of a link
    // arrive before any other link can be added.
    core::Link* link_ = nullptr;    // the open <link>
    core::Waypoint* point_ = nullptr;
    // Set by any <sym>, including one whose name is unknown; close_point() reads it.
    bool point_has_sym_ = false;
    core::Route* route_ = nullptr;  // the open rte or trk header
    ReceiverField field_ = ReceiverField::color;  // the open velmor field
    // Held back until the header closes, so that a header dropped as empty uses up no number.
    std::optional<int> header_number_;  // the open header's <number>
    // Raised by <trkseg> and lowered by the next track point that closes, which becomes the start
    // of a segment.
    bool segment_start_ = false;
    // Routes are numbered from 1 and tracks from 0, independently of each other.
    Numbering route_numbers_{1};
    Numbering track_numbers_{0};
    int lenient_times_ = 0;  // times read though not quite xsd:dateTime
    unsigned long lenient_line_ = 0;
    int unreadable_ = 0;     // fields left out
    unsigned long unreadable_line_ = 0;
    std::string unreadable_reason_;

public:
    // May be null; the line numbers are then given as 0.
    XML_Parser parser = nullptr;  // for the lines of the warnings
};

// Gives the element for a child of parent, or none, upon which start() skips it with its content.
// Each namespace is looked up by its own rules, so equal local names do not clash:
// TrackPointExtension exists in both Garmin namespaces with different children.
std::optional<El> Reader::child_of(El parent, const Name& n) const {
    if (n.ns == gpx_ns_) {
        if (is_point(parent)) {
            for (std::size_t i = 0; i < std::size(point_fields); ++i)
                if (n.local == point_fields[i]) return point_field_els[i];
            return std::nullopt;
        }
        for (const Place& l : gpx_children)
            if (l.parent == parent && n.local == l.local) return l.el;
        return std::nullopt;
    }
    // Extension roots stand inside <extensions>, or (GPX 1.0, which has no
    // such element) directly in the point or header.
    El holder = parent == El::extensions && open_.size() >= 2 ? open_[open_.size() - 2] : parent;
    // An extension root is accepted in <extensions> or right in a point or header. For wpt,
    // extensions, WaypointExtension the parent is extensions and the holder wpt; without the
    // <extensions> level both are wpt.
    bool direct = parent == El::extensions || is_point(parent) || parent == El::rte || parent == El::trk;
    if (n.ns == Ns::gpxx) {
        if (direct) {
            if ((holder == El::wpt || holder == El::rtept) && n.local == "WaypointExtension") return El::wpt_ext;
            if (holder == El::trkpt && n.local == "TrackPointExtension") return El::gpxx_point_ext;
            if (holder == El::rte && n.local == "RouteExtension") return El::route_ext;
            if (holder == El::trk && n.local == "TrackExtension") return El::track_ext;
        }
        // Not a root, so it must be a child of an extension already open.
        for (const Place& l : gpxx_children)
            if (l.parent == parent && n.local == l.local) return l.el;
        return std::nullopt;
    }
    if (n.ns == Ns::tpx) {
        if (direct && holder == El::trkpt && n.local == "TrackPointExtension") return El::tpx_ext;
        for (const Place& l : tpx_children)
            if (l.parent == parent && n.local == l.local) return l.el;
    }
    if (n.ns == Ns::velmor) {
        if (direct && n.local == "Receiver" && (is_point(holder) || holder == El::rte || holder == El::trk))
            return El::vm_ext;
        // Accepted only when receiver_field() knows the name, which is what allows start() to
        // dereference its result unchecked.
        if (parent == El::vm_ext && receiver_field(n.local)) return El::vm_field;
    }
    return std::nullopt;
}

// Order matters here: the element is pushed and the text state reset before the switch, as the
// cases look up the parent in open_ and open_point() reads numbers that depend on text_cut_.
void Reader::start(const XML_Char* qname, const XML_Char** attrs) {
    // Inside a skipped element only the depth is tracked, so that end() can tell which end tag
    // closes it.
    if (skip_ > 0) {
        ++skip_;
        return;
    }
    Name n = split(qname);
    // An empty stack means the root. A root without a namespace is accepted, and then children
    // without one count as GPX.
    if (open_.empty()) {
        if (n.local != "gpx") fail("the root element is <" + std::string(n.local) + ">, not <gpx>");
        if (n.ns != Ns::gpx10 && n.ns != Ns::gpx11 && n.ns != Ns::none)
            fail("the root element <gpx> is in no GPX namespace");
        gpx_ns_ = n.ns;
        open_.push_back(El::gpx);
        return;
    }
    std::optional<El> el = child_of(open_.back(), n);
    if (!el) {
        // text_ is left alone, so a text element interrupted by an unknown child goes on
        // afterwards: "A", a skipped child, then "C" gives "AC".
        skip_ = 1;
        collect_ = false;
        return;
    }
    open_.push_back(*el);
    if (*el == El::vm_field) field_ = *receiver_field(n.local);
    collect_ = has_text(*el);
    text_.clear();
    text_cut_ = false;
    switch (*el) {
    case El::wpt: case El::rtept: case El::trkpt:
        open_point(*el, attrs);
        break;
    case El::rte:
    case El::trk:
        // Routes and tracks use the same record type, and route_ points to either. The record
        // joins a list only in end(), once it is known to have points.
        route_ = in_.store.new_route();
        // Otherwise a header without <number> would inherit the number of the one before.
        header_number_.reset();
        break;
    case El::trkseg:
        segment_start_ = true;
        break;
    case El::link: {
        // The new entry is added when the element opens, so a link without href is kept too, with
        // an empty one.
        link_ = &links_in(open_[open_.size() - 2]).emplace_back();
        for (const XML_Char** a = attrs; *a; a += 2)
            if (std::strcmp(a[0], "href") == 0) link_->href = a[1];
        break;
    }
    case El::metadata:
        // Called for its effect: even an empty <metadata> claims the store's metadata for this
        // file.
        meta();
        break;
    case El::author:
        // Records that the element was there, even if it has no name, e-mail or link inside.
        meta().has_author = true;
        break;
    case El::email:
        meta().has_author_email = true;
        for (const XML_Char** a = attrs; *a; a += 2) {
            if (std::strcmp(a[0], "id") == 0) meta().author_email_id = a[1];
            if (std::strcmp(a[0], "domain") == 0) meta().author_email_domain = a[1];
        }
        break;
    case El::copyright:
        meta().has_copyright = true;
        for (const XML_Char** a = attrs; *a; a += 2)
            if (std::strcmp(a[0], "author") == 0) meta().copyright_author = a[1];
        break;
    default:
        break;
    }
}

// Mirrors start(). A text element goes to leaf() and is done; the others close the record they
// opened, if they opened one.
void Reader::end() {
    if (skip_ > 0) {
        // Back in a known element: text around the skipped one still counts.
        if (--skip_ == 0) collect_ = has_text(open_.back());
        return;
    }
    // Popped first, so that leaf() finds the parent on top of the stack.
    El el = open_.back();
    open_.pop_back();
    if (collect_) {
        // leaf() receives a view of text_, which is why the buffer is cleared only afterwards.
        leaf(el, text_);
        text_.clear();
        collect_ = false;
        return;
    }
    switch (el) {
    case El::wpt: case El::rtept: case El::trkpt:
        close_point(el);
        break;
    case El::rte: {
        core::Route* r = route_;
        route_ = nullptr;
        // The record is neither listed nor numbered, so the numbers of the following routes are as
        // if this one were absent.
        if (r->points.empty()) {
            in_.rep.note(core::MSG_TEXT, "empty route (ignored)");
            break;
        }
        // A new number after the highest so far, as a receiver numbers a
        // new route.
        r->number = route_numbers_.assign(header_number_);
        in_.store.route_list.push_back(r);
        break;
    }
    case El::trk: {
        core::Track* t = route_;
        route_ = nullptr;
        if (t->points.empty()) {
            in_.rep.note(core::MSG_TEXT, "empty track (ignored)");
            break;
        }
        // Assigned in the order in which non-empty tracks close, because an earlier track has the
        // first claim on a number.
        t->number = track_numbers_.assign(header_number_);
        in_.store.track_list.push_back(t);
        break;
    }
    default:
        break;
    }
}

// Checks everything before it asks the store for a record, so a refused point leaves none behind.
// Failures here are not caught by field(): a point without a usable position refuses the document.
void Reader::open_point(El kind, const XML_Char** attrs) {
    const char* lat = nullptr;
    const char* lon = nullptr;
    for (const XML_Char** a = attrs; *a; a += 2) {
        // Attributes without a prefix are in no namespace.
        if (std::strcmp(a[0], "lat") == 0) lat = a[1];
        if (std::strcmp(a[0], "lon") == 0) lon = a[1];
    }
    const char* tag = kind == El::wpt ? "wpt" : kind == El::rtept ? "rtept" : "trkpt";
    if (!lat) fail(std::string("<") + tag + "> without lat");
    if (!lon) fail(std::string("<") + tag + "> without lon");
    // Attributes are not subject to the text limit; start() has already reset text_cut_, which
    // number() tests.
    double la = number(lat, "latitude");
    double lo = number(lon, "longitude");
    // Exactly 90 and -90 are accepted, and so are 180 and -180 for the longitude below.
    if (std::fabs(la) > 90) fail("latitude " + quoted(lat) + " beyond 90 degrees");
    if (std::fabs(lo) > 180) fail("longitude " + quoted(lon) + " beyond 180 degrees");
    point_ = in_.store.new_waypoint();
    point_has_sym_ = false;
    point_->lat = la;
    point_->lon = lo;
    point_->datum = wgs84_;
    point_->coord_kind = core::COORD_LATLON;
}

// Returns a finite value or throws Stop. Callers that can do without the value wrap it in field().
double Reader::number(std::string_view value, const char* what) {
    // Digits cut off at the limit could still read as a valid but different number, so a cut text
    // is refused before it is parsed.
    if (text_cut_) fail(std::string(what) + " longer than " + std::to_string(max_element_text) + " characters");
    double v = 0;
    switch (numtext::read_decimal(trimmed(value), v)) {
    case numtext::Status::ok: return v;
    case numtext::Status::not_finite: fail(std::string(what) + " " + quoted(value) + " is not finite");
    case numtext::Status::overflow: fail(std::string(what) + " " + quoted(value) + " out of range");
    default: fail(std::string(what) + " " + quoted(value) + " is not a number");
    }
}

// The bounds are inclusive and make the callers' casts to narrower types lossless: a heart rate of
// 70000 is refused against 65535 instead of wrapping to 4464.
int Reader::integer(std::string_view value, const char* what, int lo, int hi) {
    int v = 0;
    if (text_cut_ || numtext::read_integer(trimmed(value), v) != numtext::Status::ok || v < lo || v > hi)
        fail(std::string(what) + " " + quoted(value) + " is not a number from " + std::to_string(lo) + " to " +
             std::to_string(hi));
    return v;
}

void Reader::measure(std::optional<double>& to, std::string_view value, const char* what, double lo, double hi) {
    auto read = [&] {
        double v = number(value, what);
        if (v < lo || v > hi) fail(std::string(what) + " " + quoted(value) + " out of range");
        return v;
    };
    // Assigns only after a successful read, so when a field is repeated the last readable value
    // stands.
    if (auto v = field(read)) to = *v;
}

// Stores the text of one closed element. Cases that use point_gpx(), link_ or route_ without a
// test rely on child_of(), which admits their elements only below a point, link or header.
void Reader::leaf(El el, std::string_view value) {
    El parent = open_.back();
    core::Waypoint dummy;  // a header's fields have no point
    // Gives the reference something to bind to when no point is open; nothing written to the dummy
    // is kept.
    core::Waypoint& p = point_ ? *point_ : dummy;
    // Stands for "no limit" in measure(); number() has already refused what is not finite.
    constexpr double any = 1e300;
    switch (el) {
    // measure() includes its upper bound, so the largest double below 360 is passed: 359.9 is
    // kept, 360 is refused.
    case El::magvar: measure(point_gpx().magvar, value, "magnetic variation", 0, std::nextafter(360.0, 0.0)); break;
    case El::geoidheight: measure(point_gpx().geoidheight, value, "geoid height", -any, any); break;
    case El::hdop: measure(point_gpx().hdop, value, "hdop", -any, any); break;
    case El::vdop: measure(point_gpx().vdop, value, "vdop", -any, any); break;
    case El::pdop: measure(point_gpx().pdop, value, "pdop", -any, any); break;
    case El::ageofdgpsdata: measure(point_gpx().ageofdgpsdata, value, "age of DGPS data", -any, any); break;
    // The GPX 1.0 element and the Garmin extension fill the same field; if a point has both, the
    // later one stands.
    case El::speed:
    case El::tpx_speed: measure(point_gpx().speed, value, "speed", -any, any); break;
    case El::course:
    case El::tpx_course: measure(point_gpx().course, value, "course", 0, std::nextafter(360.0, 0.0)); break;
    case El::sat:
        if (auto v = field([&] { return integer(value, "satellites", 0, 0x7FFFFFFF); }))
            point_gpx().sat = static_cast<std::uint32_t>(*v);
        break;
    case El::dgpsid:
        if (auto v = field([&] { return integer(value, "DGPS station", 0, 1023); }))
            point_gpx().dgpsid = static_cast<std::uint16_t>(*v);
        break;
    case El::fix: {
        // A view into text_, valid until end() clears it, so it can be returned through field()
        // and assigned here.
        std::string_view f = trimmed(value);
        auto read = [&] {
            if (f != "none" && f != "2d" && f != "3d" && f != "dgps" && f != "pps") fail("fix " + quoted(value) + " unknown");
            return f;
        };
        if (auto v = field(read)) point_gpx().fix = *v;
        break;
    }
    case El::src:
        // A route point lies within an open route, so the test is for point_ and not for route_.
        if (point_) point_gpx().src = text_of(value);
        else header_gpx().src = text_of(value);
        break;
    case El::type:
        if (point_) point_gpx().type = text_of(value);
        else header_gpx().type = text_of(value);
        break;
    case El::link_text: link_->text = core::Text(value); break;
    case El::link_type: link_->type = core::Text(value); break;
    // Each url begins a new link, which a urlname after it then completes.
    case El::url: links_in(parent).emplace_back().href = core::Text(trimmed(value)); break;
    case El::urlname: {
        // GPX 1.0 names the url after it: both make one link.
        auto& l = links_in(parent);
        // After a url the last link has no text yet and takes this one. With no link, or one that
        // already has a text, the name gets a new link with an empty href.
        if (l.empty() || !l.back().text.empty()) l.emplace_back();
        l.back().text = core::Text(value);
        break;
    }
    case El::keywords: meta().keywords = value; break;
    case El::year: meta().copyright_year = trimmed(value); break;
    case El::license: meta().copyright_license = trimmed(value); break;
    case El::author10:
        meta().has_author = true;
        meta().author_name = value;
        break;
    case El::email10: {
        std::string_view e = trimmed(value);
        std::size_t at = e.find('@');
        // Splits at the first '@': "user@host" becomes the id "user" and the domain "host".
        auto read = [&] {
            if (at == std::string_view::npos) fail("e-mail address " + quoted(value) + " without @");
            return at;
        };
        // Tests whether there is a result, not its value: an '@' at position 0 counts as read and
        // gives an empty id.
        if (field(read)) {
            meta().has_author = meta().has_author_email = true;
            meta().author_email_id = e.substr(0, at);
            meta().author_email_domain = e.substr(at + 1);
        }
        break;
    }
    case El::ele:
        if (auto v = field([&] { return number(value, "elevation"); })) p.set_alt(*v);
        break;
    case El::time: {
        std::int64_t t = 0;
        bool lenient = false;
        int millis = 0;
        auto read = [&] {
            // parse_time() also fills lenient and millis, which are used below only when the read
            // succeeded.
            if (!parse_time(value, t, lenient, millis)) fail("time " + quoted(value) + " not understood");
            return t;
        };
        if (auto v = field(read)) {
            // The metadata time takes no milliseconds; a point's time does.
            if (parent == El::gpx || parent == El::metadata)
                meta().time = *v;
            else
                p.set_time(*v, millis);
            // The count goes up for each lenient time, but the line is stored only while the count
            // was still 0.
            if (lenient && lenient_times_++ == 0) lenient_line_ = parser ? XML_GetCurrentLineNumber(parser) : 0;
        }
        break;
    }
    case El::name:
        if (parent == El::gpx || parent == El::metadata) {
            meta().name = value;
        } else if (parent == El::author) {
            meta().author_name = value;
        } else if (parent == El::rte || parent == El::trk) {
            route_->name = text_of(value);
            // Settled here for headers; for points close_point() does it after all their fields
            // are in.
            route_->name_quoted = core::needs_quoting(value);
        } else {
            p.name = text_of(value);
        }
        break;
    case El::cmt:
        if (point_) p.comment = text_of(value);
        else header_gpx().comment = text_of(value);
        break;
    case El::desc:
        if (parent == El::gpx || parent == El::metadata) meta().description = value;
        else if (point_) p.extra().description = value;
        else header_gpx().description = text_of(value);
        break;
    case El::sym: {
        point_has_sym_ = true;
        int n = symbol_from_sym(trimmed(value));
        // An unknown name does not fail: the point gets symbol 18 and still counts as having one.
        p.symbol = n >= 0 ? n : 18;
        break;
    }
    case El::number:
        // Not wrapped in field(), so an unreadable number refuses the document instead of being
        // left out.
        header_number_ = integer(value, parent == El::rte ? "route number" : "track number", 0, 0x7FFFFFFF);
        break;
    case El::proximity:
        if (auto v = field([&] { return number(value, "proximity"); })) p.extra().proximity = *v;
        break;
    // wtemp is stored only when the point has no temperature yet, whereas the other two overwrite.
    // With wtemp 12 and atemp 20 the result is 20 in either order.
    case El::temperature:
    case El::atemp:
    case El::wtemp:
        // The air temperature when a point has both.
        if (auto v = field([&] { return number(value, "temperature"); }); v && (el != El::wtemp || !p.details().temperature))
            p.extra().temperature = *v;
        break;
    case El::depth:
    case El::tpx_depth:
        if (auto v = field([&] { return number(value, "depth"); })) p.extra().depth = *v;
        break;
    case El::display_mode:
        // An unknown mode gives -1 and leaves the point as it was, without a warning.
        if (int d = display_from_mode(trimmed(value)); d > 0) {
            p.display = static_cast<std::uint8_t>(d);
            in_.store.flags.display_seen = true;
        }
        break;
    case El::category:
        // Categories add up in one mask: "Category 1" and "Category 3" are bits 0 and 2 and give
        // 5. Other names are passed over.
        if (int bit = category_bit(trimmed(value)); bit >= 0) p.extra().category |= 1 << bit;
        break;
    case El::street:
        // The first street line that is not empty stands; later ones do not replace it.
        if (p.details().address.empty()) p.extra().address = value;
        break;
    case El::city: p.extra().city = value; break;
    case El::state: p.extra().state = value; break;
    case El::country: p.extra().country = value; break;
    case El::display_color: route_->color = color_from_display_name(trimmed(value)); break;
    case El::hr:
        if (auto v = field([&] { return integer(value, "heart rate", 0, 65535); }))
            p.set_heart_rate(static_cast<std::uint16_t>(*v));
        break;
    case El::cad:
        if (auto v = field([&] { return integer(value, "cadence", 0, 65535); }))
            p.set_cadence(static_cast<std::uint16_t>(*v));
        break;
    case El::vm_field: {
        // The initial value is replaced in the loop: child_of() admits receiver fields only below
        // a point or header. The search runs from the innermost element outwards, so a field in a
        // track point goes to the point and not to its track.
        El holder = El::gpx;
        for (auto it = open_.rbegin(); it != open_.rend(); ++it)
            if (is_point(*it) || *it == El::rte || *it == El::trk) {
                holder = *it;
                break;
            }
        std::string error;
        std::string text(value);  // the store keeps UTF-8, as the document has it
        bool ok = is_point(holder) ? set_point_receiver_field(field_, text, p, error)
                                   : set_header_receiver_field(field_, text, *route_, error);
        // Unlike the measured fields, a receiver field that is refused ends the reading of the
        // document.
        if (!ok) fail(error);
        break;
    }
    default: break;
    }
}

// Puts the finished point on its list: a wpt on the store's, the others on the open header's.
// point_ is cleared first, so that fields read after it go to the header again.
void Reader::close_point(El kind) {
    core::Waypoint& p = *point_;
    point_ = nullptr;
    if (kind == El::trkpt) {
        // Two segments of two points give true, false, true, false. An empty segment leaves the
        // flag raised for the next point and so adds no break of its own.
        p.new_segment = segment_start_;
        segment_start_ = false;
        // Track points leave here, so a <sym> in one does not set symbols_seen, and the quoting
        // flags are not computed for it.
        route_->points.push_back(&p);
        return;
    }
    if (point_has_sym_) in_.store.flags.symbols_seen = true;
    // Computed at the end because name and comment may come in any order, or not at all.
    p.name_quoted = core::needs_quoting(p.name.view());
    p.comment_quoted = core::needs_quoting(p.comment.view());
    if (kind == El::rtept)
        route_->points.push_back(&p);
    else
        in_.store.waypoint_list.push_back(&p);
}

// Sums up what was tolerated, with one warning for each kind instead of one for each value. It
// belongs after the last event, when the counters are complete.
void Reader::finish() {
    if (lenient_times_ > 0)
        in_.rep.warning(std::to_string(lenient_times_) + " times not written as xsd:dateTime read anyway (first in line " +
                        std::to_string(lenient_line_) + ") in GPX file " + in_.file_name);
    if (unreadable_ > 0)
        in_.rep.warning(std::to_string(unreadable_) + " fields that cannot be read left out (first in line " +
                        std::to_string(unreadable_line_) + ": " + unreadable_reason_ + ") in GPX file " + in_.file_name);
    if (cut_texts_ > 0)
        in_.rep.warning(std::to_string(cut_texts_) + " texts longer than " + std::to_string(max_element_text) +
                        " bytes cut in GPX file " + in_.file_name);
}

}  // namespace

// Judges by at most the first 256 bytes. The read moves the file position and nothing here moves
// it back, so a caller that goes on to parse the same stream has to rewind it.
bool looks_like_gpx(std::FILE* in) {
    unsigned char buf[256];
    std::size_t n = std::fread(buf, 1, sizeof buf, in);
    std::size_t i = 0;
    if (n >= 2 && ((buf[0] == 0xFF && buf[1] == 0xFE) || (buf[0] == 0xFE && buf[1] == 0xFF)))
        return true;  // UTF-16: no other format of ours is written so
    // Steps over the UTF-8 byte order mark, which would otherwise hide the opening tag.
    if (n >= 3 && buf[0] == 0xEF && buf[1] == 0xBB && buf[2] == 0xBF) i = 3;
    while (i < n && (buf[i] == ' ' || buf[i] == '\t' || buf[i] == '\n' || buf[i] == '\r')) ++i;
    std::string_view rest(reinterpret_cast<const char*>(buf + i), n - i);
    // An XML declaration is enough, whatever the root may be; whether the root is gpx is checked
    // by start(). An empty or very short file gives false, as substr() just returns what there is.
    return rest.substr(0, 5) == "<?xml" || rest.substr(0, 4) == "<gpx";
}

ReadResult read_gpx(const ReadInput& in) {
    Reader reader(in);
    // The separator must be the one split() looks for, otherwise no namespace would be recognised.
    return parse_xml(in, reader, "the GPX parser", ns_separator);
}

}  // namespace formats::gpx
