// SPDX-License-Identifier: MIT
#include "formats/ozi/writer.hpp"

#include <climits>
#include <cmath>
#include <cstring>
#include <ctime>
#include <limits>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "core/number_text.hpp"
#include "core/output_file.hpp"
#include "symbols/symbols.hpp"
#include "formats/ozi/dates.hpp"
#include "formats/writable.hpp"

namespace formats::ozi {

namespace {

constexpr double metres_per_foot = 0.304800609601;
constexpr std::string_view no_date = "             ";  // thirteen blanks

void put_padded(std::string& out, std::string_view s, int width) {  // "%-<width>s"
    out += s;
    for (int n = static_cast<int>(s.size()); n < width; ++n) out += ' ';
}

// Texts in the file's character set. OziExplorer keeps commas of texts as
// the byte 0xD1 where that is Ñ (ISO-8859-1 and its kin; in UTF-8 the byte
// alone is no character); other sets have no room for it and get ';'. A
// text is written as the reader takes it back: a line end as a space (it
// would end the record), blanks around it dropped (the reader skips them).
class TextEncoder {
public:
    explicit TextEncoder(const core::Charset& cs) : cs_(cs) {
        std::string d1;
        cs_.decode("\xD1", d1);
        comma_byte_ = cs_.is_utf8() || d1 == "\xC3\x91";
    }

    void put(std::string& out, std::string_view s) {
        auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
        while (!s.empty() && blank(s.front())) s.remove_prefix(1);
        while (!s.empty() && blank(s.back())) s.remove_suffix(1);
        std::size_t start = 0;
        for (std::size_t i = 0; i <= s.size(); ++i) {
            const char c = i < s.size() ? s[i] : ',';
            if (c != ',' && c != '\n' && c != '\r') continue;
            segment(out, s.substr(start, i - start));
            start = i + 1;
            if (i == s.size()) break;
            if (c == ',') {
                if (!comma_byte_) ++changed_;
                out += comma_byte_ ? '\xD1' : ';';
            } else {
                ++changed_;
                out += ' ';
            }
        }
    }
    std::string text(std::string_view s) {
        std::string out;
        put(out, s);
        return out;
    }
    std::size_t changed() const { return changed_; }

private:
    void segment(std::string& out, std::string_view s) {
        for (char c : s)
            if (static_cast<unsigned char>(c) >= 0x80) {
                std::string bytes;
                changed_ += cs_.encode(s, bytes);
                // Where the byte 0xD1 stands for a comma, a real Ñ would read
                // back as one: it is written as N (and counted as changed).
                if (comma_byte_ && !cs_.is_utf8())
                    for (char& b : bytes)
                        if (b == '\xD1') {
                            b = 'N';
                            ++changed_;
                        }
                out += bytes;
                return;
            }
        out += s;
    }

    const core::Charset& cs_;
    bool comma_byte_ = true;
    std::size_t changed_ = 0;
};

// The whole part of `v`; none beyond the int the reader takes, where a
// saturated value would stand for another one.
std::optional<long long> truncated(double v) {
    if (!(v > INT_MIN - 1.0 && v < INT_MAX + 1.0)) return std::nullopt;
    return static_cast<long long>(v);
}

// -777 feet stands for no altitude: a real altitude that would be written
// so goes one step further down, within the precision of the field.
constexpr int no_altitude = -777;

// Whole feet for the waypoint file, truncated. A value read from such a
// file in feet comes back from metres a hair below its integer (1339 ft
// as 1338.99999...); such noise must not cost a foot on every round trip.
std::optional<long long> whole_feet(double metres) {
    double feet = metres / metres_per_foot;
    double nearest = std::nearbyint(feet);
    std::optional<long long> whole = truncated(std::fabs(feet - nearest) < 1e-6 ? nearest : feet);
    if (whole && *whole == no_altitude) *whole = no_altitude - 1;
    return whole;
}

// Feet for the track file, which shows one decimal.
double track_feet(double metres) {
    double feet = metres / metres_per_foot;
    if (std::nearbyint(feet * 10) == no_altitude * 10) feet = no_altitude - 0.1;
    return feet;
}

double clamp(double v, double lo, double hi) { return v < lo ? lo : v > hi ? hi : v; }

int display_format(int display) { return display == 1 ? 1 : display == 3 ? 2 : 0; }

std::uint32_t header_colour(const core::Route& r) {
    return r.color != 0 ? symbols::color_value(r.color) : symbols::default_color_value(r.number);
}


char* write_two(char* p, int v) {
    *p++ = static_cast<char>('0' + v / 10 % 10);
    *p++ = static_cast<char>('0' + v % 10);
    return p;
}

// The local date and time as strftime's "%d-%b-%y, %H:%M:%S" in the C
// locale writes them; `local` is the file's clock reading of a time, whose
// broken-down form follows by arithmetic. The date part is kept for the
// next point of the same day.
class LocalTimeText {
public:
    char* write(char* p, std::int64_t local) {
        const std::int64_t days = local / 86400 - (local % 86400 < 0);
        const auto secs = static_cast<int>(local - days * 86400);
        if (days != day_) {
            std::int64_t y;
            int m, d;
            core::civil_from_days(days, y, m, d);
            date(d, m - 1, y);
            day_ = days;
        }
        std::memcpy(p, date_, sizeof date_);
        p += sizeof date_;
        p = write_two(p, secs / 3600);
        *p++ = ':';
        p = write_two(p, secs / 60 % 60);
        *p++ = ':';
        return write_two(p, secs % 60);
    }

private:
    // "dd-Mon-yy, "
    void date(int day, int month, std::int64_t year) {
        static constexpr const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
        char* p = write_two(date_, day);
        *p++ = '-';
        std::memcpy(p, months[month >= 0 && month < 12 ? month : 0], 3);
        p += 3;
        *p++ = '-';
        p = write_two(p, static_cast<int>((year % 100 + 100) % 100));
        *p++ = ',';
        *p = ' ';
    }

    std::int64_t day_ = std::numeric_limits<std::int64_t>::min();
    char date_[11] = {};
};

// One output file with its pending text.
struct Output {
    std::unique_ptr<core::OutputFile> file;
    std::string text;
    // Kept whole until closed: the waypoint and route files stay open while
    // others are written, and on standard output their contents must not
    // interleave with those.
    bool hold = false;

    void flush_if_full() {
        if (!hold && text.size() >= 1 << 16) flush();
    }
    void flush() {
        file->write(text);
        text.clear();
    }
    void close() {
        flush();
        file->commit();
    }
};

void put_header(std::string& out, std::initializer_list<std::string_view> lines) {
    for (std::string_view l : lines) {
        out += l;
        out += '\n';
    }
}

void put_position(std::string& out, const core::Waypoint& w) {
    core::put_fixed(out, clamp(w.lat, -90, 90), 11, 6);
    out += ',';
    core::put_fixed(out, clamp(w.lon, -180, 180), 11, 6);
    out += ',';
}

class Writer {
public:
    Writer(core::Reporter& rep, const core::Store& store, const Selection& sel, const WriteOptions& options)
        : rep_(rep),
          store_(store),
          sel_(sel),
          cfg_(options.config),
          req_(options),
          clock_(cfg_.ozi_time),
          enc_(options.charset ? *options.charset : latin1_) {}

    void run();

private:
    Output open(const std::optional<std::string>& name);
    std::int64_t local_time(std::int64_t time) const;
    void put_date(std::string& out, const core::Waypoint& w) const;
    void put_point(std::string& out, const core::Waypoint& w) const;

    // The number of a record in the waypoint file: the one it was read
    // with, else the next free one; `fresh` the first time the record
    // comes, when its waypoint line is still to be written.
    struct Numbered {
        int number;
        bool fresh;
    };
    Numbered number(const core::Waypoint& w) {
        auto [it, fresh] = numbers_.try_emplace(&w, w.ozi_number);
        if (fresh && it->second == -1) it->second = ++counter_;
        return {it->second, fresh};
    }
    void waypoint(const core::Waypoint& w, int number);
    void route(const core::Route& r);
    void track(const core::Track& t, int number);

    core::Reporter& rep_;
    const core::Store& store_;
    const Selection& sel_;
    const core::Config& cfg_;
    const WriteOptions& req_;
    core::AskFn ask_;  // the overwrite answers, given before any file is opened
    mutable core::LocalClock clock_;  // a cache of offsets
    const core::Charset latin1_ = core::Charset::latin1();
    mutable TextEncoder enc_;
    int counter_ = 0;     // ozi numbers handed out so far
    std::unordered_map<const core::Waypoint*, int> numbers_;  // the records written, with their numbers
    Output wpt_;
    Output rte_;
};

Output Writer::open(const std::optional<std::string>& name) {
    Output out;
    out.text.reserve(1 << 16);
    out.file = core::open_output(rep_, name.value_or(std::string()), ask_);
    return out;
}

// The file's clock reading of `time`; a year no file takes is refused:
// the two-digit year of the text would name another century, and the day
// number would read back as no date.
std::int64_t Writer::local_time(std::int64_t time) const {
    const std::int64_t local = clock_.to_local(time);
    constexpr std::int64_t first = -62135596800, last = 253402300799;  // 0001-01-01 .. 9999-12-31
    if (local < first || local > last) refuse(rep_, core::year_range_message);
    return local;
}

void Writer::put_date(std::string& out, const core::Waypoint& w) const {
    if (w.has_time)
        append_date(out, date_units(local_time(w.time)));
    else
        out += no_date;
    out += ',';
}

// From the position to the display format: the fields a waypoint line and a
// route point line share.
void Writer::put_point(std::string& out, const core::Waypoint& w) const {
    put_position(out, w);
    put_date(out, w);
    core::put_int(out, symbols::ozi_symbol_code(w.symbol), 3, true);
    // The layout a file gave the point, else the configured one.
    const core::WaypointExtra& x = w.details();
    out += ", 1,";
    core::put_int(out, x.ozi_map_display.value_or(4), 2, true);
    out += ',';
    core::put_int(out, x.ozi_foreground.value_or(cfg_.ozi_fcl), 10, true);
    out += ',';
    core::put_int(out, x.ozi_background.value_or(cfg_.ozi_bcl), 10, true);
    out += ',';
    enc_.put(out, core::shown_comment(w));
    out += ", 0,";
    core::put_int(out, display_format(w.display), 2, true);
}

// The waypoint rule: a number for every waypoint, one line per waypoint.
void Writer::waypoint(const core::Waypoint& w, int number) {
    std::string& out = wpt_.text;
    core::put_int(out, number);
    out += ',';
    enc_.put(out, w.name.view());
    out += ',';
    put_point(out, w);
    out += ',';
    const std::optional<double>& near = w.details().proximity;
    std::optional<long long> proximity = req_.from_device || !near ? 0 : truncated(*near);
    std::optional<long long> feet = w.has_alt ? whole_feet(w.alt) : no_altitude;
    if (!proximity || !feet) refuse(rep_, "proximity or altitude beyond the range of OziExplorer files");
    core::put_int(out, *proximity, 5, true);
    out += ',';
    core::put_int(out, *feet, 7, true);
    out += ',';
    core::put_int(out, w.details().ozi_font_size.value_or(cfg_.ozi_fsz), 2, true);
    out += ", 0,";
    core::put_int(out, w.details().ozi_symbol_size.value_or(cfg_.ozi_ssz));
    out += ",0,10.0,2,,,\n";
    wpt_.flush_if_full();
}

void Writer::route(const core::Route& r) {
    std::string& out = rte_.text;
    out += "R,";
    core::put_int(out, static_cast<unsigned>(r.number), 3);  // "%3u"
    out += ',';
    // The name goes through the comma rule like every other text: a bare
    // comma would shift the fields after it.
    put_padded(out, enc_.text(r.name.view()), 16);
    out += ',';
    if (!r.points.empty()) {
        // Without points there is no first and last name: the description
        // stays empty and the route is kept.
        enc_.put(out, r.points.front()->name.view());
        out += " - ";
        enc_.put(out, r.points.back()->name.view());
    }
    out += ',';
    core::put_int(out, static_cast<std::int32_t>(header_colour(r)));
    out += '\n';
    int position = 0;
    for (const core::Waypoint* w : r.points) {
        const Numbered n = number(*w);
        out += "W,";
        core::put_int(out, r.number, 3, true);
        out += ',';
        core::put_int(out, ++position, 3, true);
        out += ',';
        core::put_int(out, n.number, 3, true);
        out += ", ";
        put_padded(out, enc_.text(w->name.view()), 16);
        out += ',';
        put_point(out, *w);
        out += '\n';
        rte_.flush_if_full();
        if (n.fresh) waypoint(*w, n.number);
    }
}

void Writer::track(const core::Track& t, int number) {
    Output plt = open(output_name(req_.file, ".plt", number));
    std::string& out = plt.text;
    put_header(out, {"OziExplorer Track Point File Version 2.1", "WGS 84", "Altitude is in Feet", "Reserved 3"});
    std::uint32_t colour = header_colour(t);
    out += "0,";
    core::put_int(out, cfg_.ozi_tlw);
    out += ',';
    core::put_int(out, colour);
    out += ", ";
    enc_.put(out, t.name.view());
    out += ",0,0,0,";
    core::put_int(out, colour);
    out += '\n';
    core::put_int(out, static_cast<long long>(t.points.size()));
    out += '\n';
    // Each line is built in place and appended once: only the altitude
    // has no bound but max_fixed.
    char line[2 * core::max_fixed];
    LocalTimeText time_text;
    for (const core::Waypoint* p : t.points) {
        char* e = core::write_fixed(line, clamp(p->lat, -90, 90), 11, 6);
        *e++ = ',';
        e = core::write_fixed(e, clamp(p->lon, -180, 180), 11, 6);
        *e++ = ',';
        *e++ = p->new_segment ? '1' : '0';
        *e++ = ',';
        e = core::write_fixed(e, p->has_alt ? track_feet(p->alt) : no_altitude, 7, 1);
        *e++ = ',';
        if (p->has_time) {
            const std::int64_t local = local_time(p->time);
            e = write_date(e, date_units(local));
            *e++ = ',';
            *e++ = ' ';
            e = time_text.write(e, local);
            *e++ = '\n';
        } else {
            std::memcpy(e, no_date.data(), no_date.size());
            e += no_date.size();
            std::memcpy(e, ",,\n", 3);
            e += 3;
        }
        out.append(line, static_cast<std::size_t>(e - line));
        plt.flush_if_full();
    }
    plt.close();
}

void Writer::run() {
    // A time no file takes ends the run before the first of the files is
    // written: not after the waypoint file is already in place.
    for_each_point(sel_, [this](const core::Waypoint& w) {
        if (w.has_time) local_time(w.time);
    });
    // One file that may not be replaced keeps the whole set from being
    // written: a new waypoint file beside an old track file is no set.
    const bool numbered = store_.track_list.size() > 1;
    std::vector<std::string> names;
    auto add = [&](const std::optional<std::string>& name) {
        if (name) names.push_back(*name);
    };
    if (sel_.waypoints || sel_.routes) add(output_name(req_.file, ".wpt"));
    if (sel_.routes) add(output_name(req_.file, ".rte"));
    if (sel_.tracks)
        for (const core::Track* t : sel_.track_list) add(output_name(req_.file, ".plt", numbered ? t->number : -1));
    ask_ = core::refuse_existing(rep_, names, req_.ask);
    if (sel_.waypoints || sel_.routes) {
        wpt_ = open(output_name(req_.file, ".wpt"));
        wpt_.hold = wpt_.file->is_stdout();
        put_header(wpt_.text, {"OziExplorer Waypoint File Version 1.1", "WGS 84", "Reserved 2", "garmin"});
    }
    if (sel_.routes) {
        rte_ = open(output_name(req_.file, ".rte"));
        rte_.hold = rte_.file->is_stdout();
        put_header(rte_.text, {"OziExplorer Route File Version 1.0", "WGS 84", "Reserved 1", "Reserved 2"});
        for (const core::Route* r : sel_.route_list) route(*r);
    }
    if (sel_.waypoints)
        for (const core::Waypoint* w : sel_.waypoint_list)
            if (const Numbered n = number(*w); n.fresh) waypoint(*w, n.number);
    // Standard output carries the files one after the other, each whole:
    // waypoints, routes, tracks.
    if (sel_.waypoints || sel_.routes) wpt_.close();
    if (sel_.routes) rte_.close();
    // One track goes to the base name; of several, each has its number.
    if (sel_.tracks)
        for (const core::Track* t : sel_.track_list) track(*t, numbered ? t->number : -1);
    if (enc_.changed() > 0)
        rep_.warning(std::to_string(enc_.changed()) + " characters that " +
                     (req_.charset ? req_.charset->name() : latin1_.name()) +
                     " or the OziExplorer files cannot hold transliterated or replaced");
}

}  // namespace

std::optional<std::string> output_name(const std::optional<std::string>& base, std::string_view ext, int number) {
    if (!base) return std::nullopt;
    const std::string& b = *base;
    std::string suffix;
    if (number >= 0) {
        char buf[16];  // room for any int, so that no build warns of truncation
        std::snprintf(buf, sizeof buf, "%02d", number);
        suffix = buf;
    }
    auto ends_with = [&](std::string_view e, bool nocase) {
        if (b.size() < e.size()) return false;
        std::string_view tail = std::string_view(b).substr(b.size() - e.size());
        return nocase ? core::equal_nocase(tail, e) : tail == e;
    };
    if (ends_with(ext, true)) {
        if (number < 0) return b;
        return b.substr(0, b.size() - 4) + suffix + std::string(ext);
    }
    for (std::string_view e : {".wpt", ".rte", ".plt"})
        if (ends_with(e, false)) return b.substr(0, b.size() - 4) + suffix + std::string(ext);
    return b + suffix + std::string(ext);
}

WriteStatus write_ozi(core::Reporter& rep, const core::Store& store, const Selection& sel, const WriteOptions& options) {
    return unless_refused([&] { Writer(rep, store, sel, options).run(); });
}

}  // namespace formats::ozi
