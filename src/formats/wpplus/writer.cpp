// SPDX-License-Identifier: MIT
#include "formats/wpplus/writer.hpp"

#include <charconv>
#include <cstdio>
#include <string>

#include "core/local_time.hpp"
#include "core/number_text.hpp"
#include "core/output_file.hpp"
#include "formats/wpplus/reader.hpp"

namespace formats::wpplus {

namespace {

// Lines are collected here and handed to stdio in large blocks.
constexpr std::size_t flush_size = 1 << 16;

class LineWriter {
public:
    LineWriter(std::FILE* f, core::Reporter& rep, const core::Charset& cs, core::TimeBasis time)
        : clock(time), charset(cs), f_(f), rep_(rep) {
        buf_.reserve(flush_size + 512);
    }
    ~LineWriter() { flush(); }

    std::string& buf() { return buf_; }
    core::Reporter& rep() { return rep_; }

    core::LocalClock clock;  // a cache of offsets
    const core::Charset& charset;
    std::size_t changed = 0;  // characters the set or the file cannot hold
    std::size_t cut = 0;      // texts longer than their field
    void end_line() {
        buf_ += '\n';
        if (buf_.size() >= flush_size) flush();
    }
    void flush() {
        if (!buf_.empty()) std::fwrite(buf_.data(), 1, buf_.size(), f_);
        buf_.clear();
    }

private:
    std::FILE* f_;
    core::Reporter& rep_;
    std::string buf_;
};

// printf's "%0Wd".
void append_int(std::string& out, long v, int width) {
    char buf[24];
    char* p = buf;
    if (v < 0) {
        out += '-';
        --width;
        v = -v;
    }
    auto r = std::to_chars(p, buf + sizeof buf, v);
    auto n = r.ptr - p;
    if (n < width) out.append(static_cast<std::size_t>(width - n), '0');
    out.append(p, r.ptr);
}

// The lengths the reader keeps of a waypoint name, a comment and a route
// name.
constexpr std::size_t name_length = 6;
constexpr std::size_t comment_length = 20;
constexpr std::size_t route_name_length = 20;

// Bytes of the first `length` characters of `s` in the file's set: UTF-8
// characters take one to four bytes, the others one.
std::size_t prefix_bytes(const core::Charset& cs, std::string_view s, std::size_t length, std::size_t& chars) {
    std::size_t i = 0;
    for (chars = 0; i < s.size() && chars < length; ++chars) {
        std::size_t n = cs.is_utf8() ? core::utf8_sequence(s.substr(i)) : 1;
        i += n ? n : 1;
    }
    return i;
}

// A text as the reader will take it back, so that the file reads back to
// what was written: in the file's character set, cut to its length (the
// format's, counted), a comma, line end or NUL (which would end the field
// or the line) as a space, blanks around it dropped (the reader skips
// them). Returns the characters written.
std::size_t append_text(LineWriter& lw, std::string& out, std::string_view text, std::size_t length) {
    std::string enc;
    bool ascii = true;
    for (char c : text) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    if (!ascii) {
        lw.changed += lw.charset.encode(text, enc);
        text = enc;
    }
    auto odd = [](char c) { return c == ',' || c == '\n' || c == '\r' || c == '\0'; };
    auto blank = [&](char c) { return c == ' ' || c == '\t' || odd(c); };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    std::size_t chars = 0;
    const std::size_t n = prefix_bytes(lw.charset, text, length, chars);
    if (n < text.size()) ++lw.cut;
    std::size_t start = out.size();
    for (char c : text.substr(0, n)) {
        if (odd(c)) ++lw.changed;
        out += odd(c) ? ' ' : c;
    }
    while (out.size() > start && blank(out.back())) {
        out.pop_back();
        --chars;
    }
    return chars;
}

// "%-6s" of the name, cut to six characters: the field is that long.
void append_name(LineWriter& lw, std::string& out, std::string_view name) {
    std::size_t chars = append_text(lw, out, name, name_length);
    if (chars < name_length) out.append(name_length - chars, ' ');
}

double clamp(double v, double limit) { return v > limit ? limit : v < -limit ? -limit : v; }

// ",MM/DD/YYYY,hh:mm:ss" in local time; a time of 0 is the local epoch.
void append_date_time(core::Reporter& rep, core::LocalClock& clock, std::string& out, const core::Waypoint& w) {
    // The fields are required; day 0 of month 0, which no calendar has,
    // says that the point has no time.
    if (!w.has_time) {
        out += ",00/00/0000,00:00:00";
        return;
    }
    const std::int64_t t = w.time;
    // Beyond these no zone's wall clock shows a year of four digits, and
    // within them the C library's calendar gives every offset.
    constexpr std::int64_t first = -62167219200 - 86400, last = 253402300800 + 86400;
    core::CivilTime c;
    c.year = -1;
    if (t > first && t < last) c = core::civil_time(clock.to_local(t));
    // A year the reader cannot take back (it reads four digits) is an error,
    // not another time.
    if (!core::file_year(c.year)) refuse(rep, core::year_range_message);
    out += ',';
    append_int(out, c.month, 2);
    out += '/';
    append_int(out, c.day, 2);
    out += '/';
    append_int(out, static_cast<long>(c.year), 4);
    out += ',';
    append_int(out, c.hour, 2);
    out += ':';
    append_int(out, c.minute, 2);
    out += ':';
    append_int(out, c.second, 2);
}

// The coordinate part of a line, from the coordinate type on.
void append_position(LineWriter& lw, const core::Waypoint& w, CoordForm form, bool named) {
    std::string& out = lw.buf();
    if (form == CoordForm::grid) {
        out += "UTM,";
        if (named) {
            append_name(lw, out, w.name.view());
            out += ',';
        }
        const core::GridPosition& g = w.grid_position();
        out += g.frame->zone.view();
        out += ',';
        core::put_fixed(out, g.northing, 9, 3);
        out += ',';
        core::put_fixed(out, g.easting, 10, 3);
    } else {
        out += "D,";
        if (named) {
            append_name(lw, out, w.name.view());
            out += ',';
        }
        core::put_fixed(out, clamp(w.lat, 90), 7, 5);
        out += ',';
        core::put_fixed(out, clamp(w.lon, 180), 7, 5);
    }
    append_date_time(lw.rep(), lw.clock, out, w);
}

// "WP" and "RP" lines: every point is a line of its own, whatever its
// name; names that the cut to six characters makes equal still stand for
// records of their own.
void write_point(LineWriter& lw, const char* keyword, const core::Waypoint& w, CoordForm form) {
    std::string& out = lw.buf();
    out += keyword;
    out += ',';
    append_position(lw, w, form, true);
    out += ',';
    append_text(lw, out, core::shown_comment(w), comment_length);
    lw.end_line();
}

void write_track_point(LineWriter& lw, const core::Waypoint& w, CoordForm form, bool new_segment) {
    std::string& out = lw.buf();
    out += "TP,";
    append_position(lw, w, form, false);
    out += new_segment ? ",1" : ",0";
    lw.end_line();
}

void write_route(LineWriter& lw, const core::Route& r, CoordForm form) {
    std::string& out = lw.buf();
    out += "RN,";
    core::put_int(out, static_cast<unsigned>(r.number));  // "%u"
    out += ',';
    append_text(lw, out, r.name.view(), route_name_length);
    lw.end_line();
    for (const core::Waypoint* w : r.points) write_point(lw, "RP", *w, form);
}

// The first point of a track starts a segment, whatever its flag says.
void write_track(LineWriter& lw, const core::Track& t, CoordForm form) {
    bool first = true;
    for (const core::Waypoint* w : t.points) {
        write_track_point(lw, *w, form, first || w->new_segment);
        first = false;
    }
}

}  // namespace

WriteStatus write_wpplus(core::Reporter& rep, const core::Store&, const Selection& sel, const WriteOptions& options) {
    // An existing file is replaced only when the user says so; otherwise,
    // and when the file cannot be created, the data goes to standard output.
    auto out = core::open_output(rep, options.file.value_or(std::string()), options.ask);
    core::OutputFile& file = *out;
    return unless_refused([&] {
        {
            const core::Charset latin1 = core::Charset::latin1();
            LineWriter lw(file.stream(), rep, options.charset ? *options.charset : latin1,
                          options.config.ozi_time);
            lw.buf() += "DATUM,WGS84,WGS84,0,0,0,0,0";
            lw.end_line();
            for (const core::Route* r : sel.route_list) write_route(lw, *r, options.form);
            for (const core::Waypoint* w : sel.waypoint_list) write_point(lw, "WP", *w, options.form);
            for (const core::Track* t : sel.track_list) write_track(lw, *t, options.form);
            if (lw.changed > 0)
                rep.warning(std::to_string(lw.changed) + " characters that " + lw.charset.name() +
                            " or the WP+ file cannot hold transliterated or replaced");
            if (lw.cut > 0)
                rep.warning(std::to_string(lw.cut) +
                            " names, comments or route names cut to the 6, 20 and 20 characters of the WP+ file");
        }
        file.commit();
    });
}

}  // namespace formats::wpplus
