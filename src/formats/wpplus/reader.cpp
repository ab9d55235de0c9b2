// SPDX-License-Identifier: MIT
#include "formats/wpplus/reader.hpp"

#include <cctype>
#include <cstdlib>
#include <ctime>
#include <string>
#include <unordered_set>

#include "core/local_time.hpp"
#include "formats/wpplus/scanner.hpp"
#include "terrakit/datum.hpp"

namespace formats::wpplus {

namespace {

struct SyntaxError {
    std::string message;
    int line;
};

// The fields of one WP, RP or TP line, kept between lines so that their
// texts do not allocate again.
struct PointLine {
    bool grid = false;
    std::string grid_name;
    bool grid_quoted = false;
    std::string name;
    bool name_quoted = false;
    std::string zone;
    bool zone_quoted = false;
    double first = 0;  // latitude or northing
    double second = 0; // longitude or easting
    std::string date;  // "MM/DD/YYYY"
    std::string time;  // "hh:mm:ss"
    std::string comment;
    bool comment_quoted = true;
    bool segment = false;
};

std::string_view cut(std::string_view s, std::size_t n) { return s.size() > n ? s.substr(0, n) : s; }

class Reader {
public:
    Reader(const ReadInput& in, const TemporaryDatum& define_datum)
        : in_(in), define_datum_(define_datum), sc_(in.in) {}

    ReadResult run();

private:
    // The parser: `tok_` is the lookahead. A record's last token is only
    // checked; the next token is read after the record's action has run.
    void advance() { tok_ = sc_.next(); }
    [[noreturn]] void syntax_error() { throw SyntaxError{"parse error", sc_.token_line()}; }
    void check(Token t) {
        if (tok_ != t) syntax_error();
    }
    void shift(Token t) {
        check(t);
        advance();
    }
    void take_text(std::string& to, bool* quoted = nullptr) {
        check(WP_STRING);
        to = sc_.value().text;
        if (quoted) *quoted = sc_.value().quoted;
        advance();
    }
    double take_number() {
        check(WP_NUM);
        double v = sc_.value().number;
        advance();
        return v;
    }

    void datum_line();
    void waypoint();
    void track_point();
    void route();
    void point_data(bool named);
    core::Waypoint* define_point();
    // A text of the file in the store's UTF-8.
    const std::string& decoded(std::string_view bytes);
    void set_position(core::Waypoint& w);
    core::Name intern(core::Name& last, std::string_view text);
    // A whole record was read: from here on an error is the file's.
    void recognise() { recognised_ = true; }
    bool recognised() const { return recognised_; }

    const ReadInput& in_;
    const TemporaryDatum& define_datum_;
    Scanner sc_;
    Token tok_ = WP_EOF;

    PointLine p_;
    std::string zone_;  // a UTM zone as stored
    core::LocalClock clock_{in_.file_time};
    core::Name datum_ = in_.store.names.intern("WGS84");
    core::Name last_grid_, last_zone_;
    bool recognised_ = false;
    bool datum_seen_ = false;
    bool route_open_ = false;
    core::Track* track_ = nullptr;
    std::unordered_set<int> route_numbers_;
    const core::Charset latin1_ = core::Charset::latin1();
    const core::Charset& charset_ = in_.charset ? *in_.charset : latin1_;
    std::string decoded_;
    std::size_t undecodable_ = 0;
};

ReadResult Reader::run() {
    try {
        advance();
        if (tok_ == WP_DAT) datum_line();
        while (tok_ != WP_EOF) {
            switch (tok_) {
            case WP_WP: waypoint(); break;
            case WP_TP: track_point(); break;
            case WP_RN: route(); break;
            case WP_DAT:
                // Only the first line may be a datum line; a later one
                // after it is reported and otherwise ignored.
                if (!datum_seen_) syntax_error();
                datum_line();
                break;
            default: syntax_error();
            }
        }
    } catch (const SyntaxError& e) {
        if (!recognised()) return ReadResult::not_mine();
        return ReadResult::malformed_at(e.line, 0, e.message);
    }
    if (undecodable_ > 0)
        in_.rep.warning(std::to_string(undecodable_) + " bytes that are no " + charset_.name() +
                        " characters replaced in " + in_.file_name);
    return ReadResult::read_whole();
}

void Reader::datum_line() {
    int line = sc_.token_line();
    shift(WP_DAT);
    long double v[5];
    for (int i = 0; i < 5; ++i) {
        if (i > 0) shift(WP_TZ);
        v[i] = take_number();
    }
    check(WP_END);
    recognise();
    if (datum_seen_) {
        in_.rep.note(core::MSG_TEXT, "duplicate datum in WP+ file (ignored)");
    } else {
        datum_seen_ = true;
        if (v[0] != 0 || v[1] != 0 || v[2] != 0 || v[3] != 0 || v[4] != 0) {
            // A figure the conversions cannot use ends the run here, before
            // any point is read in it.
            std::string problem = define_datum_(v[0], v[1] * 0.0001L, v[2], v[3], v[4]);
            if (!problem.empty()) throw SyntaxError{"invalid datum: " + problem, line};
            datum_ = in_.store.names.intern("_temporary_");
        }
    }
    advance();
}

// wp_waypoint: WP_WP WP_TZ wp_data1 (latitude/longitude or grid); the
// waypoint joins waypoint_list once.
void Reader::waypoint() {
    shift(WP_WP);
    shift(WP_TZ);
    point_data(true);
    in_.store.waypoint_list.push_back(define_point());
    advance();
}

// wp_trackpoint: WP_TP WP_TZ wp_data2 (latitude/longitude or grid); every
// track point of the file goes into one track.
void Reader::track_point() {
    shift(WP_TP);
    shift(WP_TZ);
    point_data(false);
    recognise();
    core::Waypoint* w = in_.store.new_waypoint();
    w->name_quoted = true;
    set_position(*w);
    w->new_segment = p_.segment;
    if (!track_) {
        track_ = in_.store.new_track();
        track_->number = -1;
        track_->name = "the track";
        track_->name_quoted = true;
        in_.store.track_list.push_back(track_);
    }
    track_->points.push_back(w);
    advance();
}

// wp_route: wp_route_header (with or without a name) and its
// wp_routepoints. A header without route points is taken as an
// empty route, which is what the writer makes of one.
void Reader::route() {
    int line = sc_.token_line();
    shift(WP_RN);
    shift(WP_TZ);
    check(WP_INT);
    long number = std::labs(sc_.value().integer);
    advance();
    shift(WP_TZ);
    std::string name;
    bool quoted = true;
    if (tok_ == WP_STRING) take_text(name, &quoted);
    check(WP_END);
    if (!route_numbers_.insert(static_cast<int>(number)).second) throw SyntaxError{"duplicate route number", line};
    recognise();
    core::Route* r = in_.store.new_route();
    r->number = static_cast<int>(number);
    r->name = in_.store.text(decoded(name));
    r->name_quoted = quoted;
    advance();

    route_open_ = true;
    while (tok_ == WP_RP) {
        shift(WP_RP);
        shift(WP_TZ);
        point_data(true);
        r->points.push_back(define_point());
        advance();
    }
    route_open_ = false;
    in_.store.route_list.push_back(r);
}

// wp_data1 (named) or wp_data2, up to and including the check of WP_END.
void Reader::point_data(bool named) {
    in_.rep.check_interrupt();  // once a point: a long track is read in a while
    if (tok_ == WP_GRID) {
        p_.grid = true;
        p_.grid_name = sc_.value().text;
        p_.grid_quoted = sc_.value().quoted;
    } else {
        check(WP_LL);
        p_.grid = false;
    }
    advance();
    shift(WP_TZ);
    if (named) {
        // An empty name field is a point without a name, as the writer
        // writes one.
        if (tok_ == WP_TZ) {
            p_.name.clear();
            p_.name_quoted = true;
        } else {
            take_text(p_.name, &p_.name_quoted);
        }
        shift(WP_TZ);
    }
    if (p_.grid) {
        take_text(p_.zone, &p_.zone_quoted);
        shift(WP_TZ);
    }
    p_.first = take_number();
    shift(WP_TZ);
    p_.second = take_number();
    shift(WP_TZ);
    take_text(p_.date);
    shift(WP_TZ);
    take_text(p_.time);
    shift(WP_TZ);
    if (named) {
        p_.comment.clear();
        p_.comment_quoted = true;  // an empty comment counts as quoted
        if (tok_ == WP_STRING) take_text(p_.comment, &p_.comment_quoted);
    } else {
        if (tok_ != WP_TFT && tok_ != WP_TFF) syntax_error();
        p_.segment = tok_ == WP_TFT;
        advance();
    }
    check(WP_END);
}

// The record for a WP or RP line, one of its own: a name is a label, and
// names the six characters of the field make equal are still other
// records.
core::Waypoint* Reader::define_point() {
    recognise();
    core::Waypoint* w = in_.store.new_waypoint();
    w->name = in_.store.text(decoded(p_.name));
    w->name_quoted = p_.name_quoted;
    w->comment = in_.store.text(decoded(p_.comment));
    w->comment_quoted = p_.comment_quoted;
    set_position(*w);
    return w;
}

const std::string& Reader::decoded(std::string_view bytes) {
    decoded_.clear();
    undecodable_ += charset_.decode(bytes, decoded_);
    return decoded_;
}

core::Name Reader::intern(core::Name& last, std::string_view text) {
    text = cut(text, core::max_text);
    if (last.view() != text) last = in_.store.names.intern(text);
    return last;
}

void Reader::set_position(core::Waypoint& w) {
    if (p_.grid) {
        core::GridPosition& g = in_.store.make_grid_position(w);
        core::GridFrame f;
        g.northing = p_.first;
        g.easting = p_.second;
        f.datum = datum_;
        f.datum_quoted = false;
        f.grid = intern(last_grid_, p_.grid_name);
        f.grid_quoted = p_.grid_quoted;
        if (p_.grid_name == "UTM") {
            // The zone number, and a latitude band letter after it: the
            // band is what tells a southern point from a northern one.
            if (p_.zone.empty() || p_.zone[0] < '0' || p_.zone[0] > '9')
                in_.rep.fatal(core::MSG_TEXT, "invalid UTM grid zone");
            std::size_t n = 0;
            while (n < p_.zone.size() && p_.zone[n] >= '0' && p_.zone[n] <= '9') ++n;
            std::string_view digits(p_.zone.data(), n);
            while (digits.size() > 1 && digits[0] == '0') digits.remove_prefix(1);
            zone_.assign(digits);
            if (p_.zone.size() == n + 1) {
                char band = static_cast<char>(std::toupper(static_cast<unsigned char>(p_.zone[n])));
                if (band >= 'C' && band <= 'X' && band != 'I' && band != 'O') zone_ += band;
            }
            f.zone = intern(last_zone_, zone_);
            f.zone_quoted = true;
        } else {
            f.zone = intern(last_zone_, p_.zone);
            f.zone_quoted = p_.zone_quoted;
        }
        g.frame = in_.store.names.frame(f);
        w.coord_kind = core::COORD_PROJ;
    } else {
        w.lat = p_.first;
        w.lon = p_.second;
        w.datum = datum_;
        w.datum_quoted = false;
        w.coord_kind = core::COORD_LATLON;
    }
    w.symbol = 18;
    w.display = 2;
    auto num = [](const std::string& s, std::size_t at, std::size_t n) {
        int v = 0;
        for (std::size_t i = at; i < at + n; ++i) v = v * 10 + (s[i] - '0');
        return v;
    };
    if (p_.date == "00/00/0000") return;  // the writer's "no time"
    w.set_time(clock_.to_utc(core::civil_seconds(num(p_.date, 6, 4), num(p_.date, 0, 2), num(p_.date, 3, 2),
                                                 num(p_.time, 0, 2), num(p_.time, 3, 2), num(p_.time, 6, 2))));
}

}  // namespace

ReadResult read_wpplus(const ReadInput& in, const TemporaryDatum& define_datum) {
    Reader r(in, define_datum);
    return r.run();
}

ReadResult read_wpplus(const ReadInput& in) {
    return read_wpplus(in, [&in](long double da, long double df, long double dx, long double dy, long double dz) {
        // Reading the points in the wrong datum would be worse than stopping.
        if (!in.geodesy) in.rep.fatal(core::MSG_TEXT, "no geodesy library for the datum line");
        std::string problem;
        terrakit::tk_temporary_datum(*in.geodesy, da, df, dx, dy, dz, &problem);
        return problem;
    });
}

}  // namespace formats::wpplus
