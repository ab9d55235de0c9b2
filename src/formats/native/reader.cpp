// SPDX-License-Identifier: MIT
#include "formats/native/reader.hpp"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <optional>
#include <cmath>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "core/charset.hpp"
#include "symbols/symbols.hpp"
#include "formats/native/scanner.hpp"

namespace formats::native {

namespace {

using T = Token;

// A text token kept across the following tokens.
struct Word {
    std::string text;
    bool quoted = false;
};

// A degree/minute/second token value.
struct Dms {
    double value = 0;
    bool minus_zero = false;
};

void to_upper(std::string& s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
}

// Degrees with optional minutes and seconds; "-0" degrees keep the sign.
double dms_value(const Dms& d, const Dms* m, const Dms* s) {
    if (!m && !s) return d.minus_zero ? 0 : d.value;
    bool negative = d.value < 0 || d.minus_zero;
    double deg = std::fabs(d.value);
    double min = m ? (m->minus_zero ? 0 : m->value) : 0;
    double sec = s ? (s->minus_zero ? 0 : s->value) : 0;
    if (negative) {
        min = std::fabs(min);
        sec = std::fabs(sec);
    }
    double r = deg + min / 60 + sec / 3600;
    return negative ? -r : r;
}

class Parser {
public:
    explicit Parser(const ReadInput& in)
        : in_(in),
          rep_(in.rep),
          store_(in.store),
          limits_(in.limits),
          charset_(in.charset ? *in.charset : latin1_),
          sc_(in.in) {}

    ReadResult run() {
        int r = rfile();
        if (sc_.read_error()) rep_.fatal(core::MSG_READ, in_.file_name);
        if (r == 0 && undecodable_ > 0)
            rep_.warning(std::to_string(undecodable_) + " bytes that are no " + charset_.name() +
                         " characters replaced in " + in_.file_name);
        if (r == 0) return ReadResult::read_whole();
        if (!recognised_) return ReadResult::not_mine();
        return ReadResult{ReadResult::Status::malformed, error_};
    }

private:
    bool recognised() const { return recognised_; }
    void recognise() { recognised_ = true; }

    void advance() { tok_ = sc_.next(); }

    // A grammar or action error: silent before recognition, the error line
    // after it. Either way the reader fails.
    int error(const char* text) {
        // The input ended early because it could not be read: say so instead.
        if (sc_.read_error()) rep_.fatal(core::MSG_READ, in_.file_name);
        if (recognised() && error_.reason.empty()) error_ = {sc_.line_number(), 0, text};
        return -1;
    }

    static bool starts_point(T t) {
        return t == T::E_DEG || t == T::E_INT || t == T::E_FLOAT || t == T::E_IDENT || t == T::E_IDENT_W;
    }
    static bool is_id(T t) { return t == T::E_IDENT || t == T::E_IDENT_W; }
    static bool is_num(T t) { return t == T::E_INT || t == T::E_FLOAT; }

    int rfile() {
        advance();
        bool any = false;
        for (;;) {
            switch (tok_) {
            case T::E_EOF:
                return any ? 0 : error("parse error");
            case T::E_EC:
                advance();
                break;
            case T::E_ERR:
                // Between records: a stray character gives up (before
                // recognition) or is the error of its line (after it).
                return error("parse error");
            case T::E_BEGIN:
                advance();
                if (tok_ == T::E_ROUTE) {
                    if (route() != 0) return -1;
                } else if (tok_ == T::E_TRACK) {
                    if (track() != 0) return -1;
                } else {
                    return error("parse error");
                }
                break;
            default:
                if (!starts_point(tok_)) return error("parse error");
                core::Waypoint* w = nullptr;
                if (waypoint(w) != 0) return -1;
                store_.waypoint_list.push_back(w);
                break;
            }
            any = true;
        }
    }

    // E_BEGIN E_ROUTE E_INT id_wr_or_empty (route start) E_EC wp_or_empty
    // E_END E_ROUTE E_EC
    int route() {
        advance();
        if (tok_ != T::E_INT) return error("parse error");
        long long number = sc_.value().integer;
        advance();
        bool named = is_id(tok_);
        Word name;
        if (named) {
            take_word(name);
            advance();
        }
        recognise();  // route start
        route_open_ = true;
        if (tok_ != T::E_EC) return error("parse error");
        advance();

        core::PointList points;
        for (;;) {
            if (tok_ == T::E_EC) {
                advance();
            } else if (tok_ == T::E_END) {
                break;
            } else if (starts_point(tok_)) {
                core::Waypoint* w = nullptr;
                if (waypoint(w) != 0) return -1;
                points.push_back(w);
            } else {
                return error("parse error");
            }
        }
        advance();
        if (tok_ != T::E_ROUTE) return error("parse error");
        advance();
        if (tok_ != T::E_EC) return error("parse error");

        route_open_ = false;
        if (points.empty()) {
            rep_.note(core::MSG_TEXT, "empty route (ignored)");
        } else {
            if (!named && limits_.route_names_required) return error("route name(s) are required for this device");
            if (number < -INT_MAX || number > INT_MAX) return error("route number out of range");
            int abs_number = static_cast<int>(number < 0 ? -number : number);
            if (!taken().route_numbers.insert(abs_number).second) return error("duplicate route number");
            if (limits_.route_names_required && !taken().route_names.insert(folded(name.text)).second)
                return error("duplicate route name");
            core::Route* r = store_.new_route();
            r->number = abs_number;
            r->name = store_.text(decoded(name.text));
            r->name_quoted = named ? name.quoted : true;
            r->points = std::move(points);
            store_.route_list.push_back(r);
        }
        advance();
        return 0;
    }

    // E_BEGIN E_TRACK id_wr_or_empty (track start) E_EC tp_or_empty E_END
    // E_TRACK E_EC
    int track() {
        advance();
        bool named = is_id(tok_);
        Word name;
        if (named) {
            take_word(name);
            advance();
        }
        recognise();  // track start
        if (tok_ != T::E_EC) return error("parse error");
        advance();

        core::PointList points;
        for (;;) {
            if (tok_ == T::E_EC) {
                advance();
            } else if (tok_ == T::E_END) {
                break;
            } else if (tok_ == T::E_DEG || is_num(tok_)) {
                core::Waypoint* p = nullptr;
                if (trackpoint(p) != 0) return -1;
                points.push_back(p);
            } else {
                return error("parse error");
            }
        }
        advance();
        if (tok_ != T::E_TRACK) return error("parse error");
        advance();
        if (tok_ != T::E_EC) return error("parse error");

        if (points.empty()) {
            rep_.note(core::MSG_TEXT, "empty track (ignored)");
        } else {
            if (!named && limits_.track_names_required) return error("track name(s) are required for this device");
            core::Track* t = store_.new_track();
            t->number = ++track_number_;
            t->name = store_.text(decoded(name.text));
            t->name_quoted = named ? name.quoted : true;
            points.front()->new_segment = true;
            t->points = std::move(points);
            store_.track_list.push_back(t);
        }
        advance();
        return 0;
    }

    void take_word(Word& w) {
        w.text.assign(sc_.value().text);
        w.quoted = tok_ == T::E_IDENT_W;
    }

    bool word(Word& w) {
        if (!is_id(tok_)) return false;
        take_word(w);
        advance();
        return true;
    }

    bool number(double& v) {
        if (!is_num(tok_)) return false;
        v = sc_.value().number;
        advance();
        return true;
    }

    // w_dms: E_DEG [E_MIN] [E_SEC]
    bool w_dms(double& v) {
        if (tok_ != T::E_DEG) return false;
        Dms d{sc_.value().number, sc_.value().minus_zero}, m, s;
        bool has_m = false, has_s = false;
        advance();
        if (tok_ == T::E_MIN) {
            m = {sc_.value().number, sc_.value().minus_zero};
            has_m = true;
            advance();
        }
        if (tok_ == T::E_SEC) {
            s = {sc_.value().number, sc_.value().minus_zero};
            has_s = true;
            advance();
        }
        v = dms_value(d, has_m ? &m : nullptr, has_s ? &s : nullptr);
        // Degrees and minutes near the largest double add up beyond it: no
        // such value enters the store.
        return std::isfinite(v);
    }

    // Coordinates shared by waypoints and track points. Lat/lon: w_dms w_dms
    // wnum id_wr; grid: wnum wnum wnum id_wr id_wr, then the words that
    // follow are left in words_[2..].
    struct Coords {
        bool grid = false;
        double a = 0, b = 0, c = 0;
        bool has_c = true;  // the altitude, which "-" leaves out
    };

    bool altitude(Coords& k) {
        if (tok_ == T::E_NONE) {
            k.has_c = false;
            advance();
            return true;
        }
        return number(k.c);
    }

    int coords(Coords& k) {
        if (tok_ == T::E_DEG) {
            if (!w_dms(k.a) || !w_dms(k.b) || !altitude(k) || !word(words_[0])) return error("parse error");
            return 0;
        }
        k.grid = true;
        if (!number(k.a) || !number(k.b) || !altitude(k) || !word(words_[0]) || !word(words_[1]))
            return error("parse error");
        return 0;
    }

    void set_coords(core::Waypoint& w, const Coords& k, Word* zone) {
        if (!k.grid) {
            w.lat = k.a;
            w.lon = k.b;
            if (k.has_c) w.set_alt(k.c);
            w.datum = name_of(words_[0], datum_cache_);
            w.datum_quoted = words_[0].quoted;
            w.coord_kind = core::COORD_LATLON;
            return;
        }
        core::GridPosition& g = store_.make_grid_position(w);
        core::GridFrame f;
        g.easting = k.a * 1000;  // the file holds kilometres
        g.northing = k.b * 1000;
        if (k.has_c) {
            g.alt = k.c;
            w.set_alt(k.c);
        }
        f.datum = name_of(words_[0], datum_cache_);
        f.datum_quoted = words_[0].quoted;
        f.grid = name_of(words_[1], grid_cache_);
        f.grid_quoted = words_[1].quoted;
        if (zone) {
            f.zone = name_of(*zone, zone_cache_);
            f.zone_quoted = zone->quoted;
        } else {
            f.zone = core::Name();
            f.zone_quoted = true;
        }
        g.frame = store_.names.frame(f);
        w.coord_kind = core::COORD_PROJ;
    }

    // Points repeat their datum, grid and zone: intern each text once.
    struct NameCache {
        std::string text;
        core::Name name;
        bool set = false;
    };
    core::Name name_of(Word& w, NameCache& c) {
        if (!c.set || c.text != w.text) {
            c.text = w.text;
            c.name = store_.names.intern(w.text);
            c.set = true;
        }
        return c.name;
    }

    // waypoint: a definition in grid coordinates (with or without zone) or
    // in latitude/longitude, or a reference `id_wr E_EC`. `out` is the
    // defined (or referred) record.
    int waypoint(core::Waypoint*& out) {
        rep_.check_interrupt();  // a file of a million points takes a while
        if (is_id(tok_)) {  // reference: id_wr E_EC
            take_word(words_[0]);
            advance();
            if (tok_ != T::E_EC) return error("parse error");
            if (!recognised()) return -1;
            // The first record defined under the name, ignoring case: the
            // writer refers by name only to that one.
            const std::string& name = decoded(words_[0].text);
            out = index_.find(name);
            if (!out) rep_.fatal(core::MSG_NO_WAYPOINT, name);
            advance();
            return 0;
        }
        Coords k;
        if (coords(k) != 0) return -1;
        Word* zone = nullptr;
        Word *name, *comment;
        if (!k.grid) {
            if (!word(words_[1]) || !word(words_[2])) return error("parse error");
            name = &words_[1];
            comment = &words_[2];
        } else {
            if (!word(words_[2]) || !word(words_[3])) return error("parse error");
            if (is_id(tok_)) {  // grid with zone
                word(words_[4]);
                zone = &words_[2];
                name = &words_[3];
                comment = &words_[4];
            } else {
                name = &words_[2];
                comment = &words_[3];
            }
        }
        int symbol = 18, display = 2;
        if (symbol_and_mode(symbol, display) != 0) return -1;
        if (tok_ != T::E_EC) return error("parse error");

        recognise();
        // Every full line is a record of its own: a name is a label, not
        // a key. The first of a name is the one a reference line means.
        core::Waypoint* w = store_.new_waypoint();
        set_coords(*w, k, zone);
        w->name = store_.text(decoded(name->text));
        w->name_quoted = name->quoted;
        w->comment = store_.text(decoded(comment->text));
        w->comment_quoted = comment->quoted;
        w->symbol = symbol;
        w->display = static_cast<std::uint8_t>(display);
        if (!w->name.empty()) index_.add(w);
        out = w;
        advance();
        return 0;
    }

    // A text of the file in the store's UTF-8.
    const std::string& decoded(std::string_view bytes) {
        decoded_.clear();
        undecodable_ += charset_.decode(bytes, decoded_);
        return decoded_;
    }

    // symbol_and_mode: E_EA symbol mode E_EZ / empty
    int symbol_and_mode(int& symbol, int& display) {
        if (tok_ != T::E_EA) return 0;
        advance();
        if (tok_ == T::E_INT) {
            long long n = sc_.value().integer;
            if (n >= 0 && n <= 65535) {
                symbol = static_cast<int>(n);
            } else {
                rep_.note(core::MSG_SYMBOL, std::to_string(n));
            }
        } else if (is_id(tok_)) {
            symbol = symbol_number(sc_.value().text);
            if (symbol < 0) {
                rep_.note(core::MSG_SYMBOL, sc_.value().text);
                symbol = 18;
            }
        } else {
            return error("parse error");
        }
        advance();
        switch (tok_) {
        case T::E_INT: {
            long long n = sc_.value().integer;
            display = n >= 0 && n <= 3 ? static_cast<int>(n) : 2;
            break;
        }
        case T::E_N: display = 2; break;
        case T::E_S: display = 1; break;
        case T::E_C: display = 3; break;
        case T::E_X: display = 0; break;
        default: display = -1; break;
        }
        if (display >= 0) {
            store_.flags.display_seen = true;
            advance();
        } else {
            display = 2;
        }
        if (tok_ != T::E_EZ) return error("parse error");
        store_.flags.symbols_seen = true;
        advance();
        return 0;
    }

    // Symbol names repeat from waypoint to waypoint; the table is searched
    // once per distinct name.
    int symbol_number(std::string_view name) {
        symbol_key_.assign(name);
        to_upper(symbol_key_);
        auto it = symbol_cache_.find(symbol_key_);
        if (it == symbol_cache_.end()) it = symbol_cache_.emplace(symbol_key_, symbols::symbol_number(name)).first;
        return it->second;
    }

    // trackpoint: in grid coordinates (with or without zone) or in
    // latitude/longitude, each with its time and first_tp.
    int trackpoint(core::Waypoint*& out) {
        rep_.check_interrupt();
        Coords k;
        if (coords(k) != 0) return -1;
        Word* zone = nullptr;
        if (k.grid && is_id(tok_)) {
            word(words_[2]);
            zone = &words_[2];
        }
        std::optional<std::int64_t> time;
        if (tok_ == T::E_TIME) {
            time = sc_.value().time;
            advance();
        }
        bool first = false;
        if (tok_ == T::E_EA) {  // first_tp: E_EA E_INT E_EZ
            advance();
            if (tok_ != T::E_INT) return error("parse error");
            long long n = sc_.value().integer;
            if (n == 1)
                first = true;
            else if (n != 0)
                rep_.warning("invalid track mode");
            advance();
            if (tok_ != T::E_EZ) return error("parse error");
            advance();
        }
        if (tok_ != T::E_EC) return error("parse error");
        recognise();
        core::Waypoint* p = store_.new_waypoint();
        set_coords(*p, k, zone);
        if (time) p->set_time(*time);
        p->new_segment = first;
        out = p;
        advance();
        return 0;
    }

    // The route numbers and names and the track names in the store, for the
    // duplicate checks: looked up, not searched for, so that a file of many
    // routes or tracks reads in linear time. Filled from the store on first
    // use, which may hold records from before.
    struct Taken {
        std::unordered_set<int> route_numbers;
        std::unordered_set<std::string> route_names;  // folded to upper case
    };
    static std::string folded(std::string s) {
        to_upper(s);
        return s;
    }
    Taken& taken() {
        if (!taken_) {
            taken_.emplace();
            for (const core::Route* r : store_.route_list) {
                taken_->route_numbers.insert(r->number);
                taken_->route_names.insert(folded(r->name.str()));
            }
        }
        return *taken_;
    }

    std::optional<Taken> taken_;
    const ReadInput& in_;
    core::Reporter& rep_;
    core::Store& store_;
    const core::NameLimits& limits_;
    const core::Charset latin1_ = core::Charset::latin1();
    const core::Charset& charset_;
    Scanner sc_;
    T tok_ = T::E_EOF;
    bool route_open_ = false;
    int track_number_ = 0;
    Word words_[5];
    NameCache datum_cache_, grid_cache_, zone_cache_;
    std::string symbol_key_;
    std::unordered_map<std::string, int> symbol_cache_;
    core::WaypointIndex index_;
    std::string decoded_;
    std::size_t undecodable_ = 0;
    bool recognised_ = false;  // a route or track start or a whole waypoint line was read
    ParseError error_;         // the first, once recognised
};

}  // namespace

ReadResult read_native(const ReadInput& in) { return Parser(in).run(); }

}  // namespace formats::native
