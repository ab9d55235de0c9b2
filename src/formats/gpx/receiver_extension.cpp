// SPDX-License-Identifier: MIT
#include "formats/gpx/receiver_extension.hpp"

#include <charconv>
#include <cmath>

#include "formats/gpx/fields.hpp"
#include "symbols/symbols.hpp"

namespace formats::gpx {

namespace {

// Pairs a field with its element name. Both directions search the table below: local_name() for
// writing and messages, receiver_field() for reading, so a new field needs one row here and a case
// in set_point_receiver_field().
struct FieldName {
    ReceiverField field;
    std::string_view local;
};

constexpr FieldName field_names[] = {
    {ReceiverField::color, "Color"},       {ReceiverField::wpt_class, "Class"},
    {ReceiverField::subclass, "Subclass"}, {ReceiverField::facility, "Facility"},
    {ReceiverField::cross_road, "CrossRoad"}, {ReceiverField::ete, "ETE"},
    {ReceiverField::link, "Link"},         {ReceiverField::symbol, "Symbol"},
    {ReceiverField::distance, "Distance"}, {ReceiverField::sensor, "Sensor"},
    {ReceiverField::display, "Display"},
};

// Empty for a field without a row in the table, which would give a tag with nothing after the
// colon.
std::string_view local_name(ReceiverField f) {
    for (const FieldName& n : field_names)
        if (n.field == f) return n.local;
    return {};
}

void open_tag(std::string& out, ReceiverField f) {
    out += '<';
    out += velmor_prefix;
    out += ':';
    out += local_name(f);
    out += '>';
}
void close_tag(std::string& out, ReceiverField f) {
    out += "</";
    out += velmor_prefix;
    out += ':';
    out += local_name(f);
    out += '>';
}

// An empty text gives no element, so callers pass texts without testing them first.
void text_field(std::string& out, ReceiverField f, std::string_view text) {
    if (text.empty()) return;
    open_tag(out, f);
    put_xml_text(out, text);
    close_tag(out, f);
}

template <class T>
void number_field(std::string& out, ReceiverField f, T v) {
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    open_tag(out, f);
    out.append(buf, r.ptr);
    close_tag(out, f);
}

// Shortest text that reads back as the same double, without an exponent.
void decimal_field(std::string& out, ReceiverField f, double v) {
    // Fixed notation can be long: the largest doubles have 309 digits before the point, the
    // smallest over 320 places after it. 400 characters hold both, which is why r.ec is not looked
    // at.
    char buf[400];
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
    open_tag(out, f);
    out.append(buf, r.ptr);
    close_tag(out, f);
}

// The fields are gathered in `body` first, so that a point without any gets no empty Receiver
// element. The prefix is spelled out here and must stay equal to velmor_prefix and to the xmlns
// the writer declares.
void wrap(std::string& out, const std::string& body) {
    if (body.empty()) return;
    out += "<velmor:Receiver>";
    out += body;
    out += "</velmor:Receiver>";
}

std::string_view blanks_trimmed(std::string_view s) {
    auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (!s.empty() && space(s.front())) s.remove_prefix(1);
    while (!s.empty() && space(s.back())) s.remove_suffix(1);
    return s;
}

template <class T>
bool whole(std::string_view text, T lo, T hi, T& out) {
    // from_chars takes neither leading blanks nor a plus sign; blanks are removed here, a plus
    // sign is refused.
    text = blanks_trimmed(text);
    auto r = std::from_chars(text.data(), text.data() + text.size(), out);
    // The whole text must be used up: "12x" stops at the x and fails, and so does an empty text.
    // `out` may already hold a number outside the range when this returns false, as with 256 for a
    // limit of 255, so callers parse into a local first.
    return r.ec == std::errc() && r.ptr == text.data() + text.size() && out >= lo && out <= hi;
}

bool boolean(std::string_view text, bool& out) {
    text = blanks_trimmed(text);
    // The comma sets `out`, then returns true for "understood"; the line for "false" likewise
    // returns true. Other spellings, such as "TRUE", are refused.
    if (text == "true" || text == "1") return out = true, true;
    if (text == "false" || text == "0") return out = false, true;
    return false;
}

// The colour rows by name; 0 when unknown.
int color_by_name(std::string_view name) {
    // The same rows 1 to 18 that put_point_receiver_fields() writes; 0 is free to mean "no such
    // name".
    for (int i = 1; i <= 18; ++i)
        if (name == symbols::color_name(i)) return i;
    return 0;
}

}  // namespace

void put_point_receiver_fields(std::string& out, const core::Waypoint& w, bool track_point) {
    std::string body;
    const core::WaypointExtra& x = w.details();
    // A track point has just these two fields here; the return below keeps a colour, class or text
    // it may carry out of the file.
    if (track_point) {
        if (x.distance && std::isfinite(*x.distance)) decimal_field(body, ReceiverField::distance, *x.distance);
        if (w.sensor) text_field(body, ReceiverField::sensor, "true");
        wrap(out, body);
        return;
    }
    // A colour outside the named rows is left out, as the reader could not find its name again.
    if (w.color > 0 && w.color <= 18) text_field(body, ReceiverField::color, symbols::color_name(w.color));
    if (w.wpt_class != 0) number_field(body, ReceiverField::wpt_class, static_cast<int>(w.wpt_class));
    if (x.subclass != 0) number_field(body, ReceiverField::subclass, x.subclass);
    text_field(body, ReceiverField::facility, x.facility);
    text_field(body, ReceiverField::cross_road, x.cross_road);
    if (x.ete) number_field(body, ReceiverField::ete, *x.ete);
    text_field(body, ReceiverField::link, x.link_ident);
    // A number <sym> cannot name comes back as itself only by its number.
    // (Numbers no receiver field holds are no receiver's symbol.)
    if (w.symbol >= 0 && w.symbol <= 65535 && symbol_from_sym(sym_text(w.symbol)) != w.symbol)
        number_field(body, ReceiverField::symbol, w.symbol);
    wrap(out, body);
}

void put_header_receiver_fields(std::string& out, const core::Route& r, bool track) {
    std::string body;
    // Only a hidden track is marked. A route gets nothing here, nor does a track with another
    // display value.
    if (track && r.display == 0) text_field(body, ReceiverField::display, "false");
    wrap(out, body);
}

std::optional<ReceiverField> receiver_field(std::string_view local) {
    for (const FieldName& n : field_names)
        if (n.local == local) return n.field;
    return std::nullopt;
}

bool set_point_receiver_field(ReceiverField f, std::string_view text, core::Waypoint& w, std::string& error) {
    // Sets the message and returns false, so that a case can refuse its value in one return
    // statement. The point is changed only after a value has passed.
    auto bad = [&](const char* what) {
        error = std::string("velmor:") + std::string(local_name(f)) + " is not " + what;
        return false;
    };
    switch (f) {
    case ReceiverField::color: {
        // Trimmed first, since the name must match the table's text exactly.
        int c = color_by_name(blanks_trimmed(text));
        if (c == 0) return bad("a colour name");
        w.color = static_cast<std::int16_t>(c);
        return true;
    }
    case ReceiverField::wpt_class: {
        int v = 0;
        if (!whole(text, 0, 255, v)) return bad("a class from 0 to 255");
        w.wpt_class = static_cast<std::uint8_t>(v);
        return true;
    }
    case ReceiverField::subclass: {
        int v = 0;
        if (!whole(text, 0, 255, v)) return bad("a subclass from 0 to 255");
        w.extra().subclass = v;
        return true;
    }
    // The three texts are taken as they are, blanks included, and cannot fail.
    case ReceiverField::facility: w.extra().facility = text; return true;
    case ReceiverField::cross_road: w.extra().cross_road = text; return true;
    case ReceiverField::link: w.extra().link_ident = text; return true;
    case ReceiverField::ete: {
        std::uint32_t v = 0;
        // The type is named because the two limits, an int and an unsigned, would give the
        // template two different types. The largest 32-bit value is refused, the one below it
        // accepted.
        if (!whole<std::uint32_t>(text, 0, 0xFFFFFFFEu, v)) return bad("a number of seconds");
        w.extra().ete = v;
        return true;
    }
    case ReceiverField::symbol: {
        int v = 0;
        if (!whole(text, 0, 65535, v)) return bad("a symbol number from 0 to 65535");
        w.symbol = v;
        return true;
    }
    case ReceiverField::distance: {
        double v = 0;
        std::string_view t = blanks_trimmed(text);
        auto r = std::from_chars(t.data(), t.data() + t.size(), v);
        // from_chars also reads "inf" and "nan" as numbers, so the finite test is needed besides
        // the test that all the text was used. An exponent is accepted: "1e3" is 1000.
        if (r.ec != std::errc() || r.ptr != t.data() + t.size() || !std::isfinite(v)) return bad("a distance");
        w.extra().distance = v;
        return true;
    }
    case ReceiverField::sensor: {
        bool v = false;
        if (!boolean(text, v)) return bad("true or false");
        w.sensor = v;
        return true;
    }
    // Known by name, but it belongs to a header: the message reads "velmor:Display is not a
    // point's field".
    case ReceiverField::display: return bad("a point's field");
    }
    // Each enumerator returns within the switch; this is reached only by a value outside the
    // enumeration.
    return false;
}

bool set_header_receiver_field(ReceiverField f, std::string_view text, core::Route& r, std::string& error) {
    // Display is the one field a header takes; the others get an error that names the field.
    if (f != ReceiverField::display) {
        error = "velmor:" + std::string(local_name(f)) + " is no header's field";
        return false;
    }
    bool v = true;
    if (!boolean(text, v)) {
        error = "velmor:Display is not true or false";
        return false;
    }
    r.display = v ? 1 : 0;
    return true;
}

}  // namespace formats::gpx
