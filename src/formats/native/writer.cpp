#include "formats/native/writer.hpp"

#include <ctime>
#include <memory>

#include "core/local_time.hpp"
#include "core/number_text.hpp"
#include "core/output_file.hpp"
#include "symbols/symbols.hpp"
#include "present/coord_text.hpp"

namespace formats::native {

namespace {

void append_2(std::string& out, int v) {
    out += static_cast<char>('0' + v / 10);
    out += static_cast<char>('0' + v % 10);
}

enum class EmptyAs { quotes, invalid };

class Writer {
public:
    Writer(core::Reporter& rep, const core::Store& store, const core::OutputStyle& style,
           const core::NameLimits& limits, const WriteParams& p, core::OutputFile& out)
        : rep_(rep), store_(store), style_(style), limits_(limits), p_(p), out_(out) {
        buf_.reserve(kFlushAt + 1024);
    }

    void run() {
        header();
        statistics();
        if (selected(p_.sel_routes, store_.route_list.empty())) routes();
        if (selected(p_.sel_waypoints, store_.waypoint_list.empty())) waypoints();
        if (selected(p_.sel_tracks, store_.track_list.empty())) tracks();
        flush();
    }

private:
    static constexpr std::size_t kFlushAt = 1 << 16;

    static bool selected(int sel, bool empty) { return sel == 1 || (sel == -1 && !empty); }

    void flush() {
        out_.write(buf_);
        buf_.clear();
    }
    void maybe_flush() {
        if (buf_.size() >= kFlushAt) flush();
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
            buf_ += header_time(p_.now ? *p_.now : static_cast<std::int64_t>(std::time(nullptr)));
            buf_ += ";\n;\n;\n";
        }
    }

    // Counts the whole store, whatever the filters write below.
    void statistics() {
        bool any = false;
        if (!store_.route_list.empty()) {
            std::size_t points = 0;
            for (const core::Route* r : store_.route_list) points += r->points.size();
            buf_ += core::format(";number of routes:      %zu\n", store_.route_list.size());
            buf_ += core::format(";number of routeponts:  %zu\n", points);
            any = true;
        }
        if (!store_.waypoint_list.empty()) {
            buf_ += core::format(";number of waypoints:   %zu\n", store_.waypoint_list.size());
            any = true;
        }
        if (!store_.track_list.empty()) {
            std::size_t points = 0;
            for (const core::Track* t : store_.track_list) points += t->points.size();
            buf_ += core::format(";number of tracks:      %zu\n", store_.track_list.size());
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
        bool found = false;
        for (const core::Route* r : store_.route_list) {
            if (p_.route_number != -1 && r->number != p_.route_number) continue;
            buf_ += core::format("\nBEGIN ROUTE %02d", r->number);
            if (!r->name.empty() || limits_.route_names_required) {
                buf_ += ' ';
                text(r->name.view(), r->name_quoted, EmptyAs::quotes);
            }
            buf_ += '\n';
            point_block(r->points, true);
            buf_ += "END ROUTE\n\n";
            found = true;
            if (p_.route_number != -1) break;
        }
        if (p_.route_number != -1 && !found) rep_.report(false, core::MSG_TEXT, "no such route");
    }

    void waypoints() {
        if (store_.waypoint_list.empty()) {
            buf_ += ";no waypoints\n";
            return;
        }
        if (!p_.waypoint_name) {
            point_block(store_.waypoint_list, false);
            return;
        }
        buf_ += '\n';
        for (const core::Waypoint* w : store_.waypoint_list) {
            if (!w) linked_list_error();
            if (core::equal_nocase(w->name.view(), *p_.waypoint_name)) {
                point(*w, false);
                break;
            }
        }
        buf_ += '\n';
    }

    void tracks() {
        if (store_.track_list.empty()) {
            buf_ += ";no tracks\n";
            return;
        }
        bool found = false;
        for (const core::Track* t : store_.track_list) {
            if (p_.track_name && !core::equal_nocase(t->name.view(), *p_.track_name)) continue;
            buf_ += "\nBEGIN TRACK";
            if (!t->name.empty() || limits_.track_names_required) {
                buf_ += ' ';
                text(t->name.view(), t->name_quoted, EmptyAs::quotes);
            }
            buf_ += '\n';
            point_block(t->points, false, true);
            buf_ += "END TRACK\n\n";
            found = true;
            if (p_.track_name) break;
        }
        if (p_.track_name && !found) rep_.report(false, core::MSG_NO_TRACK, *p_.track_name);
    }

    void point_block(const core::PointList& points, bool in_route, bool track = false) {
        buf_ += '\n';
        for (const core::Waypoint* w : points) {
            if (!w) linked_list_error();
            point(*w, in_route, track);
        }
        buf_ += '\n';
    }

    // A named point already written in this output appears in full once:
    // later route points refer to it by name, elsewhere it is left out.
    void point(const core::Waypoint& w, bool in_route, bool track = false) {
        // Entered before its line is written: one probe of the index.
        if (!w.name.empty() && !written_.add(const_cast<core::Waypoint*>(&w))) {
            if (in_route) {
                text(w.name.view(), w.name_quoted, EmptyAs::invalid);  // not empty here
                buf_ += ";\n";
            }
            return;
        }
        point_line(w, track);
        maybe_flush();
    }

    // A waypoint without a name (from a GPX file, say) is written with an
    // empty quoted name: the line of a track point would not read back in
    // a waypoint or route section.
    void point_line(const core::Waypoint& w, bool track) {
        if (p_.form == 1) {
            if (style_.dd_output == 1) {
                present::append_dd(buf_, style_.dms_marks, w.lat, false);
                buf_ += ' ';
                present::append_dd(buf_, style_.dms_marks, w.lon, true);
            } else {
                present::append_dms(buf_, style_.dms_marks, w.lat, false);
                buf_ += ' ';
                present::append_dms(buf_, style_.dms_marks, w.lon, true);
            }
            buf_ += ' ';
            present::append_fixed(buf_, w.alt, 0, 1);
            buf_ += ' ';
            text(w.datum.view(), w.datum_quoted, EmptyAs::invalid);
            buf_ += ' ';
        } else if (p_.form == 2) {
            const core::GridPosition& g = w.grid_position();
            present::append_fixed(buf_, static_cast<long double>(g.easting) / 1000, 0, 3);
            buf_ += ' ';
            present::append_fixed(buf_, static_cast<long double>(g.northing) / 1000, 0, 3);
            buf_ += ' ';
            present::append_fixed(buf_, g.alt, 0, 0);
            buf_ += ' ';
            text(g.datum.view(), g.datum_quoted, EmptyAs::invalid);
            buf_ += ' ';
            text(g.grid.view(), g.grid_quoted, EmptyAs::invalid);
            buf_ += ' ';
            if (!g.zone.empty()) {
                text(g.zone.view(), g.zone_quoted, EmptyAs::invalid);
                buf_ += ' ';
            }
        } else {
            rep_.fatal(core::MSG_TEXT, "invlaid waypoint mode in dump_wp");
        }

        if (track) {
            // A year the file cannot hold is an error, not another time.
            if (!append_point_time(buf_, w.time))
                rep_.fatal(core::MSG_TEXT, "track point time beyond the years 0000 to 9999");
            buf_ += w.new_segment ? " [1];\n" : " [0];\n";
            return;
        }
        // The name right-aligned in six columns, quotes included.
        std::size_t at = buf_.size();
        text(w.name.view(), w.name_quoted, EmptyAs::quotes);
        std::size_t n = buf_.size() - at;
        if (n < 6) buf_.insert(at, 6 - n, ' ');
        buf_ += ' ';
        text(w.comment.view(), w.comment_quoted, EmptyAs::quotes);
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

    // A text whose flag says bare is still quoted when the reader could not
    // take it back as one word (a full stop or comma in a receiver comment,
    // a datum name with a space, a waypoint named END): the file would
    // otherwise be unreadable.
    static bool reads_back_bare(std::string_view s) {
        auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
        if (s.empty() || !letter(s[0])) return false;
        for (char c : s)
            if (!letter(c) && !(c >= '0' && c <= '9') && c != '-' && c != '_') return false;
        return s != "BEGIN" && s != "END" && s != "ROUTE" && s != "TRACK";
    }

    // The quoting rule shared by every text field.
    void text(std::string_view s, bool quoted, EmptyAs empty_as) {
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

    void quoted_text(std::string_view s) {
        buf_ += '"';
        std::size_t from = buf_.size();
        buf_ += s;
        // A quote or a line end would end the string early: the nearest
        // characters a quoted string can hold stand in for them.
        if (s.find_first_of("\"\r\n") != std::string_view::npos)
            for (std::size_t i = from; i < buf_.size(); ++i) {
                if (buf_[i] == '"') buf_[i] = '\'';
                else if (buf_[i] == '\r' || buf_[i] == '\n') buf_[i] = ' ';
            }
        buf_ += '"';
    }

    // Symbols repeat from point to point; the table is searched once per change.
    std::string_view symbol_name(int number) {
        if (number != last_symbol_) {
            last_symbol_ = number;
            last_symbol_name_ = symbols::symbol_name(number);
        }
        return last_symbol_name_;
    }

    [[noreturn]] void linked_list_error() {
        std::fputs("linked list error\n", rep_.stream());
        std::fflush(rep_.stream());
        core::end_run(255);
    }

    core::Reporter& rep_;
    const core::Store& store_;
    const core::OutputStyle& style_;
    const core::NameLimits& limits_;
    const WriteParams& p_;
    core::OutputFile& out_;
    std::string buf_;
    core::WaypointIndex written_;
    int last_symbol_ = -1;
    std::string_view last_symbol_name_ = symbols::symbol_name(-1);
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
    if (y < 0 || y > 9999) return false;  // the reader takes four digits
    int s = static_cast<int>(secs);
    append_2(out, s / 3600);
    out += ':';
    append_2(out, s / 60 % 60);
    out += ':';
    append_2(out, s % 60);
    out += '-';
    append_2(out, static_cast<int>(y / 100));
    append_2(out, static_cast<int>(y % 100));
    out += '/';
    append_2(out, m);
    out += '/';
    append_2(out, d);
    return true;
}

int write_native(core::Reporter& rep, const core::Store& store, const core::OutputStyle& style,
                 const core::NameLimits& limits, const WriteParams& params) {
    auto out = core::open_output(rep, params.file, params.ask, true);
    Writer(rep, store, style, limits, params, *out).run();
    out->commit();
    return 0;
}

}  // namespace formats::native
