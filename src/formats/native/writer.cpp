// SPDX-License-Identifier: MIT
#include "formats/native/writer.hpp"

#include <array>
#include <cmath>
#include <cstring>
#include <ctime>
#include <memory>

#include "core/local_time.hpp"
#include "core/number_text.hpp"
#include "core/output_file.hpp"
#include "symbols/symbols.hpp"
#include "formats/writable.hpp"
#include "present/coord_text.hpp"

namespace formats::native {

namespace {

char* put_2(char* p, int v) {
    p[0] = static_cast<char>('0' + v / 10);
    p[1] = static_cast<char>('0' + v % 10);
    return p + 2;
}

// The output, written in pieces of 64 KiB. Lines are formatted straight
// into it: `room` makes space for a field, `commit` takes what was written.
class Buffer {
public:
    static constexpr std::size_t flush_at = 1 << 16;

    Buffer() : data_(new char[cap_]) {}

    char* room(std::size_t n) {
        if (cap_ - len_ < n) grow(n);
        return data_.get() + len_;
    }
    void commit(char* end) { len_ = static_cast<std::size_t>(end - data_.get()); }

    void put(std::string_view s) {
        char* p = room(s.size());
        std::memcpy(p, s.data(), s.size());
        len_ += s.size();
    }
    void put(char c) { *room(1) = c, ++len_; }
    Buffer& operator+=(std::string_view s) { return put(s), *this; }
    Buffer& operator+=(char c) { return put(c), *this; }

    std::size_t size() const { return len_; }
    std::string_view view() const { return {data_.get(), len_}; }
    void clear() { len_ = 0; }

private:
    void grow(std::size_t n) {
        std::size_t cap = cap_;
        while (cap - len_ < n) cap *= 2;
        std::unique_ptr<char[]> d(new char[cap]);
        std::memcpy(d.get(), data_.get(), len_);
        data_ = std::move(d);
        cap_ = cap;
    }

    std::size_t cap_ = flush_at + 4096;
    std::size_t len_ = 0;
    std::unique_ptr<char[]> data_;
};

// Characters of a bare word the reader takes back as one.
constexpr auto word_chars = [] {
    std::array<bool, 256> t{};
    for (int c = 0; c < 256; ++c)
        t[static_cast<std::size_t>(c)] = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    return t;
}();

enum class EmptyAs { quotes, invalid };

class Writer {
public:
    Writer(core::Reporter& rep, const core::Store& store, const Selection& sel, const WriteOptions& p,
           core::OutputFile& out)
        : rep_(rep),
          store_(store),
          sel_(sel),
          style_(p.style),
          limits_(p.limits),
          p_(p),
          out_(out),
          charset_(p.charset ? *p.charset : latin1_),
          marks_(p.style.dms_marks) {
        // The degree sign of code page 437 is no degree sign in UTF-8.
        if (charset_.is_utf8() && marks_.deg == "\xF8") marks_.deg = "\xC2\xB0";
    }

    void run() {
        header();
        statistics();
        if (sel_.routes) routes();
        if (sel_.waypoints) waypoints();
        if (sel_.tracks) tracks();
        flush();
        if (changed_ > 0)
            rep_.warning(std::to_string(changed_) + " characters that " + charset_.name() +
                         " or the file cannot hold transliterated or replaced");
    }

private:
    void flush() {
        out_.write(buf_.view());
        buf_.clear();
    }
    void maybe_flush() {
        if (buf_.size() >= Buffer::flush_at) flush();
    }

    void header() {
        if (p_.from_device) {
            buf_ += core::format(";%s dumped data\n;", core::program_name);
            buf_ += header_time(p_.device_time);
            buf_ += ';';
            buf_ += p_.device_info;
            buf_ += "\n;\n;\n";
        } else {
            buf_ += core::format(";%s converted data\n;", core::program_name);
            buf_ += header_time(p_.run_time());
            buf_ += ";\n;\n;\n";
        }
    }

    // Counts what the sections below hold: every record of them has a line
    // of its own there (a full line or a reference).
    void statistics() {
        bool any = false;
        if (!sel_.route_list.empty()) {
            std::size_t points = 0;
            for (const core::Route* r : sel_.route_list) points += r->points.size();
            buf_ += core::format(";number of routes:      %zu\n", sel_.route_list.size());
            buf_ += core::format(";number of routeponts:  %zu\n", points);
            any = true;
        }
        if (!sel_.waypoint_list.empty()) {
            buf_ += core::format(";number of waypoints:   %zu\n", sel_.waypoint_list.size());
            any = true;
        }
        if (!sel_.track_list.empty()) {
            std::size_t points = 0;
            for (const core::Track* t : sel_.track_list) points += t->points.size();
            buf_ += core::format(";number of tracks:      %zu\n", sel_.track_list.size());
            buf_ += core::format(";number of trackpoints: %zu\n", points);
            any = true;
        }
        if (any) buf_ += ";\n";
    }

    void routes() {
        if (store_.route_list.empty()) {
            buf_ += ";no routes\n";
            return;
        }
        for (const core::Route* r : sel_.route_list) {
            buf_ += core::format("\nBEGIN ROUTE %02d", r->number);
            if (!r->name.empty() || limits_.route_names_required) {
                buf_ += ' ';
                text(r->name.view(), r->name_quoted, EmptyAs::quotes);
            }
            buf_ += '\n';
            point_block(r->points);
            buf_ += "END ROUTE\n\n";
        }
    }

    void waypoints() {
        if (store_.waypoint_list.empty()) {
            buf_ += ";no waypoints\n";
            return;
        }
        point_block(sel_.waypoint_list);
    }

    void tracks() {
        if (store_.track_list.empty()) {
            buf_ += ";no tracks\n";
            return;
        }
        for (const core::Track* t : sel_.track_list) {
            buf_ += "\nBEGIN TRACK";
            if (!t->name.empty() || limits_.track_names_required) {
                buf_ += ' ';
                text(t->name.view(), t->name_quoted, EmptyAs::quotes);
            }
            buf_ += '\n';
            point_block(t->points, true);
            buf_ += "END TRACK\n\n";
        }
    }

    template <class Points>
    void point_block(const Points& points, bool track = false) {
        buf_ += '\n';
        for (const core::Waypoint* w : points) {
            if (!w) missing_point();
            point(*w, track);
        }
        buf_ += '\n';
    }

    // A record already written in full is referred to by its name, in a
    // route and in the waypoint section alike, when the reader will take
    // the name for it: it is the first record written under that name
    // (ignoring case). Every other point gets a full line, so that records
    // of one name stay records of their own.
    void point(const core::Waypoint& w, bool track = false) {
        if (!w.name.empty()) {
            bool added = false;
            const core::Waypoint* first = written_.find_or_add(w.name.view(), [&w] { return &w; }, added);
            if (!added && first == &w) {
                text(w.name.view(), w.name_quoted, EmptyAs::invalid);  // not empty here
                buf_ += ";\n";
                return;
            }
        }
        point_line(w, track);
        maybe_flush();
    }

    // A waypoint without a name (from a GPX file, say) is written with an
    // empty quoted name: the line of a track point would not read back in
    // a waypoint or route section.
    void point_line(const core::Waypoint& w, bool track) {
        if (p_.form == formats::CoordForm::latlon) {
            const bool dd = style_.dd_output == 1;
            coordinate(w.lat, false, dd);
            buf_ += ' ';
            coordinate(w.lon, true, dd);
            buf_ += ' ';
            if (w.has_alt)
                fixed(w.alt, 1);
            else
                buf_ += '-';
            buf_ += ' ';
            text(w.datum.view(), w.datum_quoted, EmptyAs::invalid);
            buf_ += ' ';
        } else {
            const core::GridPosition& g = w.grid_position();
            const core::GridFrame& f = *g.frame;
            // Kilometres in long double, as they always were.
            kilometres(g.easting);
            buf_ += ' ';
            kilometres(g.northing);
            buf_ += ' ';
            if (w.has_alt)
                fixed(g.alt, 0);
            else
                buf_ += '-';
            buf_ += ' ';
            text(f.datum.view(), f.datum_quoted, EmptyAs::invalid);
            buf_ += ' ';
            text(f.grid.view(), f.grid_quoted, EmptyAs::invalid);
            buf_ += ' ';
            if (!f.zone.empty()) {
                text(f.zone.view(), f.zone_quoted, EmptyAs::invalid);
                buf_ += ' ';
            }
        }

        if (track) {
            // A year the file cannot hold is an error, not another time.
            if (!w.has_time) {
                buf_ += w.new_segment ? "[1];\n" : "[0];\n";
                return;
            }
            if (!point_time(w.time)) refuse(rep_, core::year_range_message);
            buf_ += w.new_segment ? " [1];\n" : " [0];\n";
            return;
        }
        // The name right-aligned in six columns, quotes included.
        std::string_view name = w.name.view();
        if (name.empty()) {
            buf_ += "    ";
            text(name, w.name_quoted, EmptyAs::quotes);
        } else {
            name = in_charset(name);
            const bool bare = !w.name_quoted && reads_back_bare(name);
            const std::size_t n = name.size() + (bare ? 0 : 2);
            if (n < 6) buf_ += std::string_view("      ", 6 - n);
            if (bare)
                buf_ += name;
            else
                quoted_text(name);
        }
        buf_ += ' ';
        text(core::shown_comment(w), w.comment_quoted, EmptyAs::quotes);
        if (store_.flags.write_symbols) {
            buf_ += " [";
            buf_ += symbol_name(w.symbol);
            if (store_.flags.write_display) {
                switch (w.display) {
                case 1: buf_ += " S"; break;
                case 0: buf_ += " X"; break;
                case 3: buf_ += " C"; break;
                default: buf_ += " N"; break;
                }
            }
            buf_ += ']';
        }
        buf_ += ";\n";
    }

    // Degrees as DMS or DD text; append_dms takes what put_dms leaves (huge
    // values from a damaged file, very long marks).
    void coordinate(double v, bool is_longitude, bool dd) {
        char* p = buf_.room(present::put_room);
        if (dd) {
            buf_.commit(present::put_fixed(p, v, is_longitude ? 11 : 10, 6));
            buf_ += marks_.deg;
        } else if (char* end = present::put_dms(p, marks_, v, is_longitude)) {
            buf_.commit(end);
        } else {
            scratch_.clear();
            present::append_dms(scratch_, marks_, v, is_longitude);
            buf_ += scratch_;
        }
    }

    // printf's "%.<precision>f".
    void fixed(double v, int precision) { buf_.commit(present::put_fixed(buf_.room(present::put_room), v, 0, precision)); }

    void kilometres(double metres) {
        const long double km = static_cast<long double>(metres) / 1000;
        if (char* end = present::put_long_fixed(buf_.room(present::put_room), km, 0, 3)) {
            buf_.commit(end);
            return;
        }
        scratch_.clear();
        present::append_fixed(scratch_, km, 0, 3);
        buf_ += scratch_;
    }

    // "%H:%M:%S-%Y/%m/%d" in UTC. The points of a track mostly share their
    // day: its date text is made once.
    bool point_time(std::int64_t t) {
        std::int64_t days = t / 86400;
        std::int64_t secs = t % 86400;
        if (secs < 0) {
            secs += 86400;
            --days;
        }
        if (days != date_day_ || date_len_ == 0) {
            std::string s;
            if (!append_point_time(s, t)) return false;
            date_day_ = days;
            date_len_ = s.size() - 8;
            std::memcpy(date_, s.data() + 8, date_len_);
        }
        const int sec = static_cast<int>(secs);
        char* p = buf_.room(8 + sizeof date_);
        p = put_2(p, sec / 3600);
        *p++ = ':';
        p = put_2(p, sec / 60 % 60);
        *p++ = ':';
        p = put_2(p, sec % 60);
        std::memcpy(p, date_, date_len_);
        buf_.commit(p + date_len_);
        return true;
    }

    // A text whose flag says bare is still quoted when the reader could not
    // take it back as one word (a full stop or comma in a receiver comment,
    // a datum name with a space, a waypoint named END): the file would
    // otherwise be unreadable.
    static bool reads_back_bare(std::string_view s) {
        auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
        if (s.empty() || !letter(s[0])) return false;
        for (char c : s)
            if (!word_chars[static_cast<unsigned char>(c)]) return false;
        switch (s[0]) {  // the keywords
        case 'B': return s != "BEGIN";
        case 'E': return s != "END";
        case 'R': return s != "ROUTE";
        case 'T': return s != "TRACK";
        default: return true;
        }
    }

    // The quoting rule shared by every text field, after the text is in the
    // file's character set.
    void text(std::string_view utf8, bool quoted, EmptyAs empty_as) {
        const std::string_view s = in_charset(utf8);
        if (s.empty()) {
            if (!quoted)
                rep_.warning(empty_as == EmptyAs::quotes ? "missing wrap for emty comment"
                                                         : "missing wrap for emty name");
            buf_ += empty_as == EmptyAs::quotes ? "\"\"" : "invalid";
            return;
        }
        if (quoted || !reads_back_bare(s)) {
            quoted_text(s);
        } else {
            buf_ += s;
        }
    }

    // A text of the store in the file's character set, valid until the
    // next call.
    std::string_view in_charset(std::string_view utf8) {
        if (ascii(utf8)) return utf8;
        encoded_.clear();
        changed_ += charset_.encode(utf8, encoded_);
        return encoded_;
    }

    static bool ascii(std::string_view s) {
        for (char c : s)
            if (static_cast<unsigned char>(c) >= 0x80) return false;
        return true;
    }

    // A quote is doubled; a line end or NUL, which no line of the file can
    // hold, becomes a space and is counted.
    void quoted_text(std::string_view s) {
        char* p = buf_.room(2 * s.size() + 2);
        *p++ = '"';
        for (char c : s) {
            if (c == '"') *p++ = '"';
            if (c == '\r' || c == '\n' || c == '\0') {
                ++changed_;
                c = ' ';
            }
            *p++ = c;
        }
        *p++ = '"';
        buf_.commit(p);
    }

    // Waypoints use a few symbols over and over: each is looked up in the
    // table once, mostly.
    std::string_view symbol_name(int number) {
        SymbolSeen& s = symbols_seen_[static_cast<unsigned>(number) % symbols_seen_.size()];
        if (!s.known || s.number != number) s = {number, symbols::symbol_name(number), true};
        return s.name;
    }

    // A list with a hole is a store that no reader or receiver made: the
    // message is the one it always was.
    [[noreturn]] void missing_point() {
        rep_.write_line("linked list error");
        rep_.failed = true;
        throw Refusal{};
    }

    core::Reporter& rep_;
    const core::Store& store_;
    const Selection& sel_;
    const core::OutputStyle& style_;
    const core::NameLimits& limits_;
    const WriteOptions& p_;
    core::OutputFile& out_;
    const core::Charset latin1_ = core::Charset::latin1();
    const core::Charset& charset_;
    core::DmsMarks marks_;
    Buffer buf_;
    std::string scratch_;
    std::string encoded_;
    std::size_t changed_ = 0;  // characters transliterated or replaced
    core::ConstWaypointIndex written_;  // the first record written under each name
    std::int64_t date_day_ = 0;  // the day of date_, when date_len_ is not 0
    char date_[16];              // "-yyyy/mm/dd"
    std::size_t date_len_ = 0;
    struct SymbolSeen {
        int number = 0;
        std::string_view name;
        bool known = false;
    };
    std::array<SymbolSeen, 64> symbols_seen_{};
};

}  // namespace

std::string header_time(std::int64_t t) {
    static const char* const days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::time_t tt = static_cast<std::time_t>(t);
    std::tm tm{};
    if (!gmtime_r(&tt, &tm)) return "\n";
    return core::format("%.3s %.3s%3d %02d:%02d:%02d %d\n", days[tm.tm_wday], months[tm.tm_mon], tm.tm_mday,
                        tm.tm_hour, tm.tm_min, tm.tm_sec, tm.tm_year + 1900);
}

bool append_point_time(std::string& out, std::int64_t t) {
    std::int64_t days = t / 86400;
    std::int64_t secs = t % 86400;
    if (secs < 0) {
        secs += 86400;
        --days;
    }
    std::int64_t y;
    int m, d;
    core::civil_from_days(days, y, m, d);
    if (!core::file_year(y)) return false;
    const int s = static_cast<int>(secs);
    char buf[19];
    char* p = put_2(buf, s / 3600);
    *p++ = ':';
    p = put_2(p, s / 60 % 60);
    *p++ = ':';
    p = put_2(p, s % 60);
    *p++ = '-';
    p = put_2(p, static_cast<int>(y / 100));
    p = put_2(p, static_cast<int>(y % 100));
    *p++ = '/';
    p = put_2(p, m);
    *p++ = '/';
    put_2(p, d);
    out.append(buf, sizeof buf);
    return true;
}

WriteStatus write_native(core::Reporter& rep, const core::Store& store, const Selection& sel,
                         const WriteOptions& options) {
    // Grid altitudes are written as whole metres, which the reader takes as
    // a 64-bit integer: beyond that the file would not read. Checked before
    // the file is opened.
    WriteStatus checked = unless_refused([&] {
        if (options.form != CoordForm::grid) return;
        for_each_point(sel, [&](const core::Waypoint& w) {
            const double alt = w.grid_position().alt;
            if (w.has_alt && !(std::fabs(alt) < 1e18))
                refuse_point(rep, w, core::format("altitude %g m", alt), "VELMOR grid");
        });
    });
    if (checked != WriteStatus::written) return checked;
    auto out = core::open_output(rep, options.file.value_or(std::string()), options.ask, true);
    return unless_refused([&] {
        Writer(rep, store, sel, options, *out).run();
        out->commit();
    });
}

}  // namespace formats::native
