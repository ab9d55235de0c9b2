// SPDX-License-Identifier: MIT
#include "formats/ozi/reader.hpp"

#include <climits>

#include <string_view>
#include <vector>

#include "core/settings.hpp"
#include "symbols/symbols.hpp"
#include "formats/ozi/dates.hpp"
#include "formats/ozi/scanner.hpp"
#include "terrakit/datum.hpp"

namespace formats::ozi {

namespace {

constexpr double metres_per_foot = 0.304800609601;
constexpr int no_altitude = -777;

struct SyntaxError {
    const char* message;
    int line;
};

// A text token as a value: 0xD1 is OziExplorer's stand-in for a comma,
// and a text with a comma or a space must be quoted in native files. So
// must one that does not begin with a letter ("007"): a native file
// written from this one could not be read back otherwise.
struct TextValue {
    std::string text;
    bool quoted = false;
};

bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// What one optional field may hold.
enum class Kind {
    integer,  // int_or_dummy
    real,     // float_or_dummy: an integer or a decimal number
    text,     // text_or_dummy
    any,      // whatever
};

struct Field {
    bool present = false;
    int i = 0;
    double d = 0;
    std::string_view text;
};

// Feet to metres; missing and -777 mean no altitude.
void set_altitude(core::Waypoint& w, const Field& feet) {
    if (feet.present && feet.d != no_altitude) w.set_alt(feet.d * metres_per_foot);
}

void set_date(core::LocalClock& clock, core::Waypoint& w, const Field& days) {
    if (!days.present) return;
    if (std::optional<std::int64_t> t = date_to_time(clock, days.d)) w.set_time(*t);
}

// The fields after the longitude of a waypoint line.
constexpr Kind wp_optional[20] = {
    Kind::real,  // date
    Kind::integer,  // symbol
    Kind::any, Kind::any, Kind::any, Kind::any,
    Kind::text,  // description
    Kind::any,
    Kind::integer,  // display format
    Kind::real,     // proximity
    Kind::real,     // altitude in feet
    Kind::any, Kind::any, Kind::any, Kind::any, Kind::any, Kind::any, Kind::any, Kind::any, Kind::any,
};
enum { WP_DATE = 0, WP_SYMBOL = 1, WP_DESCRIPTION = 6, WP_DISPLAY = 8, WP_PROXIMITY = 9, WP_ALTITUDE = 10 };
// Layout fields, the same in waypoint and route point lines, and those of
// waypoint lines alone.
enum { MAP_DISPLAY = 3, FOREGROUND = 4, BACKGROUND = 5, WP_FONT_SIZE = 11, WP_SYMBOL_SIZE = 13 };

// A layout value of the file where it is not the writer's default, so
// that a file read and written again keeps it (and other points pay for
// nothing).
void keep_layout(core::Waypoint& w, const Field& f, std::optional<std::int32_t> core::WaypointExtra::*member,
                 int fallback) {
    if (!f.present || f.text.size() || f.i == fallback || f.d != f.i) return;
    w.extra().*member = f.i;
}

// The fields after the longitude of a route point line.
constexpr Kind rp_optional[9] = {
    Kind::real,     // date
    Kind::integer,  // symbol
    Kind::any,      // status
    Kind::any,      // map display format
    Kind::any,      // foreground colour
    Kind::any,      // background colour
    Kind::text,     // description
    Kind::any,      // pointer direction
    Kind::integer,  // display format
};
enum { RP_DATE = 0, RP_SYMBOL = 1, RP_DESCRIPTION = 6, RP_DISPLAY = 8 };

constexpr Kind rh_optional[3] = {Kind::text, Kind::text, Kind::integer};  // name, description, colour
enum { RH_NAME = 0, RH_COLOUR = 2 };

// segment code, altitude in feet, date, date text, time text
constexpr Kind tp_fields[5] = {Kind::integer, Kind::real, Kind::real, Kind::any, Kind::any};
enum { TP_SEGMENT = 0, TP_ALTITUDE = 1, TP_DATE = 2 };

class Parser {
public:
    Parser(const ReadInput& in, Scanner& sc)
        : in_(in), sc_(sc), limits_(in.limits), charset_(in.charset ? *in.charset : latin1_), clock_(in.file_time) {
        std::string d1;
        charset_.decode("\xD1", d1);
        comma_byte_ = charset_.is_utf8() || d1 == "\xC3\x91";
    }

    // After the file: the one warning for bytes of no character.
    void finish() {
        if (undecodable_ > 0)
            in_.rep.warning(std::to_string(undecodable_) + " bytes that are no " + charset_.name() +
                            " characters replaced in " + in_.file_name);
    }

    void waypoint_file();
    void route_file();
    void trackpoint_file();

    void set_datum(const std::string& name) { datum_ = in_.store.names.intern(name); }
    void start() { advance(); }

private:
    void advance() { tok_ = sc_.next(); }
    [[noreturn]] void fail(const char* message = "parse error") { throw SyntaxError{message, sc_.line()}; }
    [[noreturn]] void fail_line(const char* message, int line) { throw SyntaxError{message, line}; }
    void expect(Token t) {
        if (tok_ != t) fail();
        advance();
    }
    int expect_int() {
        if (tok_ != OE_INT) fail();
        int v = sc_.int_value();
        advance();
        return v;
    }
    double expect_float() {
        if (tok_ != OE_FLOAT) fail();
        double v = sc_.float_value();
        advance();
        return v;
    }
    std::string_view expect_text() {
        if (tok_ != OE_IDENT) fail();
        std::string_view v = sc_.text();
        advance();
        return v;
    }
    // A name field: a text, a number as written (a name of digits), or
    // nothing, as other programs and the writer write a point without a
    // name.
    std::string_view name_field() {
        if (tok_ == OE_EOFLD) return {};
        if (tok_ != OE_IDENT && tok_ != OE_INT && tok_ != OE_FLOAT) fail();
        std::string_view v = sc_.text();
        advance();
        return v;
    }
    // Fields after the last one the format defines, which other programs
    // add: skipped.
    void extra_fields() {
        while (tok_ == OE_EOFLD) {
            advance();
            if (tok_ == OE_INT || tok_ == OE_FLOAT || tok_ == OE_IDENT) advance();
        }
    }
    void blank_lines() {
        while (tok_ == OE_EOL) advance();
    }
    // The line end that closes an item; the item's action runs before the
    // next line is read, while its text tokens are still valid.
    void at_line_end() {
        if (tok_ != OE_EOL) fail();
    }

    void fields(const Kind* kinds, int n, Field* out, bool all_required);
    bool track_point(double& lat, double& lon, Field* f);
    bool take(Kind kind, Field& f);

    struct Point {
        std::string_view name;
        double lat = 0, lon = 0;
    };
    // name , latitude , longitude [ , optional fields ] line end
    Point point_line(const Kind* kinds, int n, Field* opt);

    // A text of the file in the store's UTF-8. OziExplorer writes a comma
    // of a text as the byte 0xD1 (Ñ in ISO-8859-1 and its kin; in UTF-8 no
    // character can start with it alone).
    TextValue text_value(std::string_view raw);
    std::string name_for_store(std::string_view raw, bool& quoted);
    // A new waypoint defined by a waypoint or route point line.
    core::Waypoint* define(int number, const std::string& name, bool quoted, const Point& p, const Field* opt,
                           int date, int symbol, int description, int display);

    const ReadInput& in_;
    Scanner& sc_;
    const core::NameLimits& limits_;
    const core::Charset latin1_ = core::Charset::latin1();
    const core::Charset& charset_;
    bool comma_byte_ = true;  // 0xD1 stands for a comma
    std::size_t undecodable_ = 0;
    Token tok_ = OE_ERR;
    core::Name datum_;
    std::vector<core::Route*> route_definitions_;
    int route_number_ = 0;
    int track_counter_ = 0;
    core::LocalClock clock_;
};

bool Parser::take(Kind kind, Field& f) {
    switch (tok_) {
    case OE_INT:
        if (kind == Kind::text) return false;
        f.i = sc_.int_value();
        f.d = f.i;
        break;
    case OE_FLOAT:
        if (kind != Kind::real && kind != Kind::any) return false;
        f.d = sc_.float_value();
        break;
    case OE_IDENT:
        if (kind != Kind::text && kind != Kind::any) return false;
        f.text = sc_.text();
        break;
    default: return false;
    }
    f.present = true;
    advance();
    return true;
}

// A run of optional fields, each a value or nothing, separated by commas.
// The line may end after any of them unless `all_required`; there is no
// comma after the last one.
void Parser::fields(const Kind* kinds, int n, Field* out, bool all_required) {
    in_.rep.check_interrupt();  // once a record: a long track is read in a while
    for (int k = 0; k < n; ++k) {
        take(kinds[k], out[k]);
        if (k == n - 1) return;
        if (tok_ == OE_EOFLD) {
            advance();
            continue;
        }
        if (tok_ == OE_EOL && !all_required) return;
        fail();
    }
}

TextValue Parser::text_value(std::string_view raw) {
    TextValue v;
    v.quoted = !raw.empty() && !is_letter(raw[0]);
    std::size_t start = 0;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        const char c = raw[i];
        if (c == ' ') v.quoted = true;
        if (c != '\xD1' || !comma_byte_ || (charset_.is_utf8() && core::utf8_sequence(raw.substr(i)) != 0)) continue;
        undecodable_ += charset_.decode(raw.substr(start, i - start), v.text);
        v.text += ',';
        v.quoted = true;
        start = i + 1;
    }
    undecodable_ += charset_.decode(raw.substr(start), v.text);
    return v;
}

// The name as the file has it: a label, kept whole.
std::string Parser::name_for_store(std::string_view raw, bool& quoted) {
    TextValue v = text_value(raw);
    quoted = v.quoted;
    return v.text;
}

Parser::Point Parser::point_line(const Kind* kinds, int n, Field* opt) {
    Point p;
    p.name = name_field();
    expect(OE_EOFLD);
    p.lat = expect_float();
    expect(OE_EOFLD);
    p.lon = expect_float();
    if (tok_ == OE_EOFLD) {
        advance();
        fields(kinds, n, opt, false);
    }
    at_line_end();
    return p;
}

core::Waypoint* Parser::define(int number, const std::string& name, bool quoted, const Point& p, const Field* opt,
                               int date, int symbol, int description, int display) {
    core::Waypoint* w = in_.store.new_waypoint();
    w->ozi_number = number;
    w->name = in_.store.text(name);
    w->name_quoted = quoted;
    w->lat = p.lat;
    w->lon = p.lon;
    w->datum = datum_;
    w->coord_kind = core::COORD_LATLON;
    set_date(clock_, *w, opt[date]);
    int code = 70;  // OziExplorer's plain dot
    if (opt[symbol].present) {
        code = opt[symbol].i;
        in_.store.flags.symbols_seen = true;
    }
    w->symbol = symbols::symbol_from_ozi(code);
    if (opt[description].present) {
        TextValue c = text_value(opt[description].text);
        w->comment = in_.store.text(c.text);
        w->comment_quoted = c.quoted;
    }
    keep_layout(*w, opt[MAP_DISPLAY], &core::WaypointExtra::ozi_map_display, 4);
    keep_layout(*w, opt[FOREGROUND], &core::WaypointExtra::ozi_foreground, core::Config{}.ozi_fcl);
    keep_layout(*w, opt[BACKGROUND], &core::WaypointExtra::ozi_background, core::Config{}.ozi_bcl);
    w->display = 3;
    if (opt[display].present) {
        in_.store.flags.display_seen = true;
        w->display = opt[display].i == 1 ? 1 : opt[display].i == 2 ? 3 : 2;
    }
    return w;
}

// waypoint: OE_INT , OE_IDENT , OE_FLOAT , OE_FLOAT wp_optional OE_EOL
void Parser::waypoint_file() {
    while (tok_ != OE_END) {
        int number = expect_int();
        expect(OE_EOFLD);
        Field opt[20];
        Point p = point_line(wp_optional, 20, opt);

        bool quoted = false;
        std::string name = name_for_store(p.name, quoted);
        {
            core::Waypoint* w = define(number, name, quoted, p, opt, WP_DATE, WP_SYMBOL, WP_DESCRIPTION, WP_DISPLAY);
            set_altitude(*w, opt[WP_ALTITUDE]);
            keep_layout(*w, opt[WP_FONT_SIZE], &core::WaypointExtra::ozi_font_size, core::Config{}.ozi_fsz);
            keep_layout(*w, opt[WP_SYMBOL_SIZE], &core::WaypointExtra::ozi_symbol_size, core::Config{}.ozi_ssz);
            // A proximity of 0 is the format's "off".
            if (opt[WP_PROXIMITY].present && opt[WP_PROXIMITY].d != 0) w->extra().proximity = opt[WP_PROXIMITY].d;
            in_.store.waypoint_list.push_back(w);
        }
        advance();
    }
}

void Parser::route_file() {
    // Blank lines, which other programs leave between the lines of a
    // route file, carry nothing.
    for (blank_lines(); tok_ != OE_END; blank_lines()) {
        // route_header: OE_RTE_HDR , OE_INT rh_optional OE_EOL
        int header_line = sc_.line();
        expect(OE_RTE_HDR);
        expect(OE_EOFLD);
        int number = expect_int();
        Field opt[3];
        if (tok_ == OE_EOFLD) {
            advance();
            fields(rh_optional, 3, opt, false);
        }
        at_line_end();

        TextValue name;
        if (opt[RH_NAME].present) name = text_value(opt[RH_NAME].text);
        bool names_required = limits_.route_names_required != 0;
        if (name.text.empty() && names_required) fail_line("route name(s) are required for this device", header_line);
        // The route number is the absolute value, which the smallest int lacks.
        if (number == INT_MIN) fail_line("route number out of range", header_line);
        if (core::find_route(route_definitions_, number)) fail_line("duplicate route number", header_line);
        if (names_required && core::route_name_exists(route_definitions_, name.text))
            fail_line("duplicate route name", header_line);

        core::Route* route = in_.store.new_route();
        route->number = number < 0 ? -number : number;
        route_number_ = route->number;
        route->name = in_.store.text(name.text);
        route->name_quoted = name.quoted;
        const Field& colour = opt[RH_COLOUR];
        route->color = colour.present && colour.i >= 0 ? symbols::color_from_value(static_cast<std::uint32_t>(colour.i)) : 0;
        advance();
        blank_lines();

        // routepoint: OE_RTE_WP , OE_INT , int_or_dummy OE_INT , OE_IDENT ,
        //             OE_FLOAT , OE_FLOAT rp_optional OE_EOL
        while (tok_ == OE_RTE_WP) {
            int line = sc_.line();
            advance();
            expect(OE_EOFLD);
            int route_number = expect_int();
            expect(OE_EOFLD);
            if (tok_ == OE_INT) advance();  // position in the route, not used
            expect(OE_EOFLD);
            int waypoint_number = expect_int();
            expect(OE_EOFLD);
            Field rp[9];
            Point p = point_line(rp_optional, 9, rp);

            if (route_number != route_number_) fail_line("route points in route with different number", line);
            // Every route point is a record of its own, with its own values.
            bool quoted = false;
            std::string wp_name = name_for_store(p.name, quoted);
            route->points.push_back(
                define(waypoint_number, wp_name, quoted, p, rp, RP_DATE, RP_SYMBOL, RP_DESCRIPTION, RP_DISPLAY));
            advance();
            blank_lines();
        }
        if (route->points.empty()) {
            in_.rep.note(core::MSG_TEXT, "empty route (ignored)");
            continue;
        }
        route_definitions_.push_back(route);
        in_.store.route_list.push_back(route);
    }
}

// A number field the scanner read in one pass, as take() makes it.
Field number_field(const NumberField& n) {
    Field f;
    f.present = n.token != OE_END;
    f.i = n.token == OE_INT ? n.int_value : 0;
    f.d = n.token == OE_INT ? n.int_value : n.token == OE_FLOAT ? n.float_value : 0;
    return f;
}

// trackpoint: OE_FLOAT , OE_FLOAT , int_or_dummy float_or_dummy
//             float_or_dummy whatever whatever2 OE_EOL
// False, with the first token of the line read, where the points end.
bool Parser::track_point(double& lat, double& lon, Field* f) {
    for (int k = 0; k < 5; ++k) f[k] = Field{};
    TrackPointStart start;
    if (sc_.track_point_start(start)) {
        // Most lines: the numbers in one pass, the two texts too or as
        // tokens.
        lat = start.lat;
        lon = start.lon;
        f[TP_SEGMENT] = number_field(start.segment);
        f[TP_ALTITUDE] = number_field(start.altitude);
        f[TP_DATE] = number_field(start.date);
        if (start.whole_line) {
            in_.rep.check_interrupt();  // as fields() does
            tok_ = OE_EOL;
        } else {
            advance();
            fields(tp_fields + 3, 2, f + 3, true);
            extra_fields();
        }
    } else {
        advance();
        if (tok_ != OE_FLOAT) return false;
        lat = sc_.float_value();
        advance();
        expect(OE_EOFLD);
        lon = expect_float();
        expect(OE_EOFLD);
        fields(tp_fields, 5, f, true);
        extra_fields();
    }
    at_line_end();
    return true;
}

void Parser::trackpoint_file() {
    while (tok_ != OE_END) {
        // track_header: OE_INT , OE_INT , OE_INT , OE_IDENT , OE_INT , OE_INT ,
        //               OE_INT , OE_INT OE_EOL OE_INT OE_EOL
        expect_int();
        expect(OE_EOFLD);
        expect_int();  // line width
        expect(OE_EOFLD);
        int colour = expect_int();
        expect(OE_EOFLD);
        // The writer leaves the field blank for a track without a name.
        TextValue name;
        name.quoted = true;
        if (tok_ != OE_EOFLD) name = text_value(name_field());
        for (int k = 0; k < 4; ++k) {
            expect(OE_EOFLD);
            expect_int();
        }
        expect(OE_EOL);
        const int count = expect_int();  // points to come: only a hint
        at_line_end();

        core::Track* track = in_.store.new_track();
        track->number = track_counter_++;
        track->name = in_.store.text(name.text);
        track->name_quoted = name.quoted;
        track->color = colour >= 0 ? symbols::color_from_value(static_cast<std::uint32_t>(colour)) : 0;
        // Room for the points the header announces, so that a long track's
        // list is not copied as it grows; within a bound, as the header
        // may say anything. Pages not used are never touched.
        constexpr int hint_bound = 1 << 22;
        if (count > 0) track->points.reserve(static_cast<std::size_t>(count < hint_bound ? count : hint_bound));

        double lat = 0, lon = 0;
        Field f[5];
        while (track_point(lat, lon, f)) {
            core::Waypoint* p = in_.store.new_waypoint();
            p->lat = lat;
            p->lon = lon;
            set_altitude(*p, f[TP_ALTITUDE]);
            p->datum = datum_;
            p->coord_kind = core::COORD_LATLON;
            set_date(clock_, *p, f[TP_DATE]);
            p->new_segment = f[TP_SEGMENT].present && f[TP_SEGMENT].i != 0;
            track->points.push_back(p);
        }
        if (track->points.empty()) {
            in_.rep.note(core::MSG_TEXT, "empty track (ignored)");
            continue;
        }
        track->points.front()->new_segment = true;
        in_.store.track_list.push_back(track);
    }
}

}  // namespace

ReadResult read_ozi(const ReadInput& in) {
    Scanner sc(in.in);
    Token kind = sc.header();
    if (kind == OE_ERR) return ReadResult::not_mine();  // the next reader may try
    Parser parser(in, sc);
    try {
        if (sc.datum() != OE_DATUM) throw SyntaxError{"parse error", sc.line()};
        // The database's own name for the file's ("WGS 84" is WGS84); a
        // datum it does not know ends the run there.
        parser.set_datum(in.geodesy ? terrakit::tk_find_datum(*in.geodesy, sc.datum_name())->name : sc.datum_name());
        parser.start();
        switch (kind) {
        case OE_WP: parser.waypoint_file(); break;
        case OE_RT: parser.route_file(); break;
        default: parser.trackpoint_file(); break;
        }
        parser.finish();
    } catch (const SyntaxError& e) {
        return ReadResult::malformed_at(e.line, 0, e.message);
    }
    return ReadResult::read_whole();
}

}  // namespace formats::ozi
