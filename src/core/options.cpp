// SPDX-License-Identifier: MIT
#include "core/options.hpp"

#include <bitset>
#include <climits>
#include <iterator>
#include <string>

#include "core/messages.hpp"
#include "core/text.hpp"
#include "numtext/read.hpp"

#ifndef VELMOR_VERSION
// Stands in when the build passes no version of its own; program_version() and the first line of
// the usage text both print it.
#define VELMOR_VERSION "unknown"
#endif

namespace core {

namespace {

// Keys of the options that have no letter; below every printable letter.
constexpr char key_port = 1;
// Help and version have no case in apply() and no rule: parse_options() returns as soon as it
// reads one of them, so they don't get as far as take(). A key added here must differ from the
// others and stay below 128, the size of State::given.
constexpr char key_help = 2;
constexpr char key_version = 3;
constexpr char key_force = 4;
constexpr char key_no_clobber = 5;
constexpr char key_filter = 6;  // a track tool: kept by name, in order
constexpr char key_routes_too = 7;
constexpr char key_list = 8;
constexpr char key_verbose = 9;
constexpr char key_speed = 10;
constexpr char key_rollover = 11;
constexpr char key_live = 12;
constexpr char key_port_out = 13;
constexpr char key_live_interval = 14;
constexpr char key_charset = 15;
constexpr char key_ozi_time = 16;
constexpr char key_lines_as_routes = 17;

// The capital letters that mean the same as their small letter.
char canonical(char c) {
    // Folds by offset in ASCII: 'S' is 83, 83 - 65 + 97 = 115, which is 's'. R, W and T are absent
    // on purpose: they take an argument and have rules and cases of their own, apart from r, w and
    // t. The letterless keys fall to the default and come back unchanged, which lets long options
    // go through take() as well.
    switch (c) {
    case 'S': case 'X': case 'H': case 'U': case 'M': case 'N': case 'Y':
    case 'O': case 'E': case 'F': case 'D': case 'G': case 'Z': case 'C': case 'I': case 'L':
        return static_cast<char>(c - 'A' + 'a');
    case 'P':
        return 'p';  // -P is -p that does not ask; the rules treat them alike
    default:
        return c;
    }
}

// What the rules look at: the options in force, and which options appeared
// at all (an option that was refused still counts as given).
struct State {
    // The caller's own options, changed in place, so each rule sees the result of the options read
    // before it.
    Options& o;
    // Indexed by the canonical key, not by the letter typed. Together with `o` it tells two cases
    // apart: -u refused after -c leaves o.upload false, but its bit is set here.
    std::bitset<128> given;
};

using Condition = bool (*)(const State&);
using Effect = void (*)(Options&);

// One conflict rule: when `option` is read and `when` holds, `warning` is
// written and `effect` runs after the option has been applied. A rule
// without effect refuses the option: it is not applied, and no later rule
// of that option is looked at.
struct Rule {
    // Compared with the canonical key: a rule written for 'S' or 'P' could not match, while 'R',
    // 'W' and 'T' stand for themselves.
    char option;
    // Asked before the option is applied and before its own bit is set, so given<'c'> in a rule of
    // 'c' means an earlier -c, not the one being read.
    Condition when;
    const char* warning;
    // Null means refuse; an option that is to be kept with a mere warning needs keep() here
    // instead.
    Effect effect;
};

// The key is a template argument so that each instantiation is a plain function, whose address
// fits Condition and can stand in a constexpr table.
template <char Key>
bool given(const State& s) {
    return s.given[static_cast<unsigned char>(Key)];
}
// True while the member is in force: a bool that is true, or an optional that holds a value, even
// an empty string. Unlike given(), it turns false again once an effect clears the member. It
// doesn't suit route_number, where -1 means no filter but converts to true; the rules ask
// given<'R'> for that.
template <auto Member>
bool set(const State& s) {
    return static_cast<bool>(s.o.*Member);
}
// Puts the member back to its empty value: false for a bool, no value for an optional.
template <auto Member>
void clear(Options& o) {
    o.*Member = {};
}
// Does nothing, but is not null, and that is the point: the option is still applied and the later
// rules are still looked at.
void keep(Options&) {}
// Writes -1, the value for no filter. clear() would leave 0 in an int, and 0 is a route number
// like another.
void all_routes(Options& o) { o.route_number = -1; }
constexpr Effect refuse = nullptr;

// In the order the checks are made; the warnings name the small letter
// whatever letter was typed.
constexpr Rule rules[] = {
    {'c', given<'c'>, "multiple -c in commandline (take last)\n", keep},
    {'c', set<&Options::upload>, "-u used with -c in commandline (ignored)\n", clear<&Options::upload>},
    {'c', set<&Options::power_down>, "-p used with -c in commandline (ignored)\n", clear<&Options::power_down>},
    {'d', given<'d'>, "multiple -d in commandline (take last)\n", keep},
    {'f', given<'f'>, "multiple -f in commandline (take last)\n", keep},
    {'z', given<'z'>, "multiple -z in commandline (take last)\n", keep},
    {'g', given<'g'>, "multiple -g in commandline (take last)\n", keep},
    {'g', set<&Options::force_dms>, "-n used with grid in commandline (ignored)\n", clear<&Options::force_dms>},
    {'g', set<&Options::force_dd>, "-m used with grid in commandline (ignored)\n", clear<&Options::force_dd>},
    {'i', given<'i'>, "multiple -i in commandline (ignored)\n", refuse},
    {'l', given<'l'>, "multiple -l in commandline (ignored)\n", refuse},
    {'m', given<'m'>, "multiple -m in commandline (ignored)\n", refuse},
    {'m', given<'g'>, "-m used with grid in commandline (ignored)\n", refuse},
    {'m', set<&Options::ozi>, "-m used with -o in commandline (ignored)\n", refuse},
    {'m', set<&Options::wpplus>, "-m used with -y in commandline (ignored)\n", refuse},
    {'m', set<&Options::gpx>, "-m used with -e in commandline (ignored)\n", refuse},
    {'m', set<&Options::geojson>, "-m used with -j in commandline (ignored)\n", refuse},
    {'m', set<&Options::kml>, "-m used with -k in commandline (ignored)\n", refuse},
    {'m', set<&Options::force_dms>, "-m used with -n in commandline (ignored)\n", refuse},
    {'n', given<'n'>, "multiple -n in commandline (ignored)\n", refuse},
    {'n', given<'g'>, "-n used with grid in commandline (ignored)\n", refuse},
    {'n', set<&Options::ozi>, "-n used with -o in commandline (ignored)\n", refuse},
    {'n', set<&Options::wpplus>, "-n used with -y in commandline (ignored)\n", refuse},
    {'n', set<&Options::gpx>, "-n used with -e in commandline (ignored)\n", refuse},
    {'n', set<&Options::geojson>, "-n used with -j in commandline (ignored)\n", refuse},
    {'n', set<&Options::kml>, "-n used with -k in commandline (ignored)\n", refuse},
    {'n', set<&Options::force_dd>, "-n used with -m in commandline (ignored)\n", refuse},
    {'o', given<'o'>, "multiple -o in commandline (ignored)\n", refuse},
    {'o', set<&Options::upload>, "-o used with -u in commandline (ignored)\n", refuse},
    {'o', set<&Options::wpplus>, "-o used with -y in commandline (ignored)\n", refuse},
    {'o', set<&Options::gpx>, "-o used with -e in commandline (ignored)\n", refuse},
    {'y', given<'y'>, "multiple -y in commandline (ignored)\n", refuse},
    {'y', set<&Options::upload>, "-y used with -u in commandline (ignored)\n", refuse},
    {'y', set<&Options::ozi>, "-y used with -o in commandline (ignored)\n", refuse},
    {'y', set<&Options::gpx>, "-y used with -e in commandline (ignored)\n", refuse},
    {'e', given<'e'>, "multiple -e in commandline (ignored)\n", refuse},
    {'e', set<&Options::upload>, "-e used with -u in commandline (ignored)\n", refuse},
    {'e', set<&Options::ozi>, "-e used with -o in commandline (ignored)\n", refuse},
    {'e', set<&Options::wpplus>, "-e used with -y in commandline (ignored)\n", refuse},
    // One output format per run: the first given holds.
    {'o', set<&Options::geojson>, "-o used with -j in commandline (ignored)\n", refuse},
    {'o', set<&Options::kml>, "-o used with -k in commandline (ignored)\n", refuse},
    {'y', set<&Options::geojson>, "-y used with -j in commandline (ignored)\n", refuse},
    {'y', set<&Options::kml>, "-y used with -k in commandline (ignored)\n", refuse},
    {'e', set<&Options::geojson>, "-e used with -j in commandline (ignored)\n", refuse},
    {'e', set<&Options::kml>, "-e used with -k in commandline (ignored)\n", refuse},
    {'j', given<'j'>, "multiple -j in commandline (ignored)\n", refuse},
    {'j', set<&Options::upload>, "-j used with -u in commandline (ignored)\n", refuse},
    {'j', set<&Options::ozi>, "-j used with -o in commandline (ignored)\n", refuse},
    {'j', set<&Options::wpplus>, "-j used with -y in commandline (ignored)\n", refuse},
    {'j', set<&Options::gpx>, "-j used with -e in commandline (ignored)\n", refuse},
    {'j', set<&Options::kml>, "-j used with -k in commandline (ignored)\n", refuse},
    {'k', given<'k'>, "multiple -k in commandline (ignored)\n", refuse},
    {'k', set<&Options::upload>, "-k used with -u in commandline (ignored)\n", refuse},
    {'k', set<&Options::ozi>, "-k used with -o in commandline (ignored)\n", refuse},
    {'k', set<&Options::wpplus>, "-k used with -y in commandline (ignored)\n", refuse},
    {'k', set<&Options::gpx>, "-k used with -e in commandline (ignored)\n", refuse},
    {'k', set<&Options::geojson>, "-k used with -j in commandline (ignored)\n", refuse},
    // A repeated -p still takes effect; the warning only reports it.
    {'p', given<'p'>, "multiple -p in commandline (ignored)\n", keep},
    {'p', given<'c'>, "-p used with -c in commandline (ignored)\n", clear<&Options::power_down>},
    {'R', given<'R'>, "multiple -R in commandline (take last)\n", keep},
    {'R', set<&Options::routes>, "-r overrides -R\n", all_routes},
    {'r', given<'r'>, "multiple -r in commandline (ignored)\n", refuse},
    {'r', given<'R'>, "-r overrides -R\n", all_routes},
    {'W', given<'W'>, "multiple -W in commandline (take last)\n", keep},
    {'W', set<&Options::waypoints>, "-w overrides -W\n", clear<&Options::waypoint_name>},
    {'w', given<'w'>, "multiple -w in commandline (ignored)\n", refuse},
    {'w', set<&Options::waypoint_name>, "-w overrides -W\n", clear<&Options::waypoint_name>},
    {'T', given<'T'>, "multiple -T in commandline (take last)\n", keep},
    {'T', set<&Options::tracks>, "-t overrides -T\n", clear<&Options::track_name>},
    {'t', given<'t'>, "multiple -t in commandline (ignored)\n", refuse},
    {'t', set<&Options::track_name>, "-t overrides -T\n", clear<&Options::track_name>},
    {'s', set<&Options::marks_symbols>, "multiple -s in commandline (ignored)\n", refuse},
    {'s', set<&Options::marks_text>, "-s used with -x in commandline (ignored)\n", refuse},
    {'s', given<'g'>, "-s used with grid in commandline (ignored)\n", refuse},
    {'x', set<&Options::marks_text>, "multiple -x in commandline (ignored)\n", refuse},
    {'x', set<&Options::marks_symbols>, "-x used with -s in commandline (ignored)\n", refuse},
    {'x', given<'g'>, "-x used with grid in commandline (ignored)\n", refuse},
    {'u', given<'u'>, "multiple -u in commandline (ignored)\n", refuse},
    {'u', given<'c'>, "-u used with -c in commandline (ignored)\n", refuse},
    {key_port, given<key_port>, "multiple --port in commandline (take last)\n", keep},
    {key_charset, given<key_charset>, "multiple --charset in commandline (take last)\n", keep},
    {key_speed, given<key_speed>, "multiple --speed in commandline (take last)\n", keep},
};

// What an option does when no rule refuses it.
void apply(Options& o, char key, char typed, const char* arg) {
    // Expects the canonical key. `arg` is null for options without a value; the cases that use it
    // without a test belong to options for which parse_options() has made sure of one.
    switch (key) {
    case 'c': o.convert = arg; break;
    case 'd': o.datum = arg; break;
    case 'f': o.file = arg; break;
    case 'z': o.zone = arg; break;
    case 'g': o.grid = arg; break;
    case 'i': o.no_warnings = true; break;
    case 'l': o.log = true; break;
    case 'm': o.force_dd = true; break;
    case 'n': o.force_dms = true; break;
    case 'o': o.ozi = true; break;
    case 'y': o.wpplus = true; break;
    case 'e': o.gpx = true; break;
    case 'j': o.geojson = true; break;
    case 'k': o.kml = true; break;
    case 'p':
        o.power_down = true;
        // The one place where the typed letter matters, since canonical() has folded P into p. The
        // flag is not taken back by a later -p: "-P -p" still switches off without asking.
        if (typed == 'P') o.power_down_now = true;
        break;
    // parse_options() has turned away text that is no number before it gets here, so the fallback
    // is a second guard; -1 selects no single route.
    case 'R': o.route_number = parse_route_number(arg).value_or(-1); break;
    case 'r': o.routes = true; break;
    case 'W': o.waypoint_name = arg; break;
    case 'w': o.waypoints = true; break;
    case 'T': o.track_name = arg; break;
    case 't': o.tracks = true; break;
    case 's': o.marks_symbols = true; break;
    case 'x': o.marks_text = true; break;
    case 'u': o.upload = true; break;
    case key_port: o.port = arg; break;
    case key_charset: o.charset = arg; break;
    case key_force: o.force = true; break;  // the last of the two counts
    case key_no_clobber: o.force = false; break;
    case key_list: o.list = arg; break;
    case key_verbose: o.verbose = true; break;
    case key_routes_too: o.routes_too = true; break;
    case key_lines_as_routes: o.lines_as_routes = true; break;
    // The text has passed parse_speed() once in parse_options(), which reports a bad rate; here it
    // is converted again for its value.
    case key_speed: o.speed = parse_speed(arg); break;
    case key_rollover: o.rollover = arg; break;
    // Compares with "utc" alone, because parse_options() lets no other word than "utc" and "local"
    // through; the remaining case is therefore "local".
    case key_ozi_time: o.ozi_time = std::string_view(arg) == "utc" ? TimeBasis::utc : TimeBasis::standard; break;
    // Null means a bare --live. With "--live=" the pointer is not null but points at an empty
    // string, so the default is not filled in.
    case key_live: o.live = arg ? arg : "nmea"; break;
    // Here a bare --port-out and "--port-out=" come to the same: the option is given, with an
    // empty path.
    case key_port_out: o.port_out = arg ? arg : ""; break;
    case key_live_interval: o.live_interval = arg; break;
    }
}

// Reads one option through the rules: warnings in table order, the option
// applied unless refused, then the effects of the rules that held.
void take(State& s, char typed, const char* arg, Reporter& rep) {
    // The rules and the bits work with the canonical key; `typed` is kept beside it for apply().
    const char key = canonical(typed);
    // One slot for each rule of the table, so the count can't run past the end even if all of them
    // held.
    Effect effects[std::size(rules)];
    std::size_t count = 0;
    bool refused = false;
    for (const Rule& rule : rules) {
        // The conditions are evaluated while nothing of this option is in the state yet. Setting
        // the bit or applying the option before this loop would make the first -c on a command
        // line report itself as a repeated one.
        if (rule.option != key || !rule.when(s)) continue;
        rep.write_text(rule.warning);
        // Ends the search, so a refused option writes no warning after this one. With "-e -o -o"
        // the first -o is refused because of -e, and the second stops at the rule for repeats and
        // says "multiple -o".
        if (rule.effect == refuse) {
            refused = true;
            break;
        }
        // Collected rather than run at once, so that the conditions of the later rules still see
        // the options as they were before this one.
        effects[count++] = rule.effect;
    }
    // Comes after the conditions and before the refusal returns: a refused option has to count as
    // given for the options that follow.
    s.given.set(static_cast<unsigned char>(key));
    // Leaves the options untouched; effects collected before the refusal are dropped with it.
    if (refused) return;
    apply(s.o, key, typed, arg);
    // The effects must come after apply(), because some undo what it has just set. For "-c in.txt
    // -p", apply() sets power_down and the rule's effect clears it again; for "-r -R5"
    // route_number becomes 5 and then -1. In the other order both would stay in force.
    for (std::size_t i = 0; i < count; ++i) effects[i](s.o);
}

// The long options: each is its letter, or one of the options without a
// letter.
struct LongOption {
    // Without the two dashes. It also names a filter: parse_options() stores it in opt.filters,
    // where the key alone could not tell --merge from --split.
    std::string_view name;
    // With a letter here the long option shares that letter's rules, its bit and its case in
    // apply(): "--gpx -e" is reported as a repeated -e.
    char key;
    // The value is required: either attached as --name=value or the whole next word.
    bool argument;
    bool optional_argument = false;  // only as --name=value
};

// The order of the entries doesn't change what find_long() returns, so a new option may go
// anywhere. It can, however, make an abbreviation ambiguous that was unique before: --ver fits
// both version and verbose.
constexpr LongOption long_options[] = {
    {"help", key_help, false}, {"version", key_version, false}, {"port", key_port, true},
    {"gpx", 'e', false},       {"ozi", 'o', false},            {"wpplus", 'y', false},
    {"geojson", 'j', false},   {"kml", 'k', false},
    {"quiet", 'i', false},     {"log", 'l', false},             {"force", key_force, false},
    {"no-clobber", key_no_clobber, false},
    {"simplify", key_filter, true}, {"merge", key_filter, false}, {"split", key_filter, true},
    {"shift", key_filter, true},    {"between", key_filter, true}, {"dedupe", key_filter, false},
    {"near", key_filter, true},     {"summary", key_filter, false}, {"plot", key_filter, true},
    {"fit", key_filter, false, true},
    {"routes-too", key_routes_too, false}, {"list", key_list, true}, {"verbose", key_verbose, false},
    {"charset", key_charset, true},
    {"speed", key_speed, true},
    {"rollover", key_rollover, true}, {"ozi-time", key_ozi_time, true},
    {"lines-as-routes", key_lines_as_routes, false},
    {"live", key_live, false, true}, {"live-interval", key_live_interval, true},
    {"port-out", key_port_out, false, true},
};

// The long option that `name` is or abbreviates; the message and null when
// there is none, or more than one. A name that starts the others it shares
// an abbreviation with is the one meant: --po is --port, not --port-out, and
// a whole name is never taken for an abbreviation of a longer one.
const LongOption* find_long(std::string_view name, const char* word, Reporter& rep) {
    // substr() cuts at the end of a text shorter than the head, so such a text simply compares
    // unequal.
    auto starts = [](std::string_view text, std::string_view head) { return text.substr(0, head.size()) == head; };
    const LongOption* shortest = nullptr;
    for (const LongOption& l : long_options) {
        // An empty name comes from a word such as "--=x". It would be the start of every entry, so
        // it is left out here and ends as unrecognized.
        if (name.empty() || !starts(l.name, name)) continue;
        if (l.name == name) return &l;
        // Looks for the shortest candidate, the only one that can be the start of all the others.
        // Of two with the same length the first stays, and the check below then finds that the
        // other doesn't begin with it.
        if (!shortest || l.name.size() < shortest->name.size()) shortest = &l;
    }
    if (!shortest) {
        // Quotes the word as it was typed, with its dashes and any "=value".
        rep.write_line(std::string("unrecognized option '") + word + "'");
        return nullptr;
    }
    // Every candidate has to continue the shortest one. --liv fits live and live-interval, and the
    // second begins with "live", so live is meant; --li also fits list and lines-as-routes, which
    // share no such beginning, so it is ambiguous.
    for (const LongOption& l : long_options)
        if (starts(l.name, name) && !starts(l.name, shortest->name)) {
            rep.write_line(std::string("option '") + word + "' is ambiguous");
            return nullptr;
        }
    return shortest;
}

// Position of `c` in the option string, or npos. ':' is never an option.
std::size_t find_option(char c) {
    // In the option string a colon marks the letter before it as one that takes an argument.
    // Without this test "-:" would be found there and taken for an option.
    if (c == ':') return std::string_view::npos;
    return option_string.find(c);
}

}  // namespace

// Yields speed_auto for "auto", the rate itself for one of line_rates, and nothing for other text.
// parse_options() uses it as a check, apply() for the value.
std::optional<int> parse_speed(std::string_view text) {
    if (text == "auto") return speed_auto;
    // Compares as text, so a rate must be spelt just as std::to_string() writes it: a leading
    // zero, a plus sign or a blank makes it no match.
    for (int r : line_rates)
        if (text == std::to_string(r)) return r;
    return std::nullopt;
}

// Takes leading white space, one optional sign and decimal digits up to the end of the text. " -1"
// gives -1; "", "-", "5x" and "5 " give nothing.
std::optional<int> parse_route_number(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
    // The number with its sign begins here, `digits` below marks where the digits do; the first is
    // needed for the conversion, the second to see whether there are digits at all.
    std::size_t start = i;
    bool negative = false;
    // The increment steps over either sign, while the comparison remembers a minus.
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    std::size_t digits = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
    // The first half rejects a text without digits, the second one with something left after them.
    if (i == digits || i != text.size()) return std::nullopt;
    // The digits as far as they go, saturated at the ends of an int.
    int v = 0;
    // With a well-formed number too large for an int the sign picks the end: 99999999999 becomes
    // INT_MAX, and the same with a minus INT_MIN. Such a number is thus not reported as an error.
    if (numtext::read_integer(text.substr(start, i - start), v) == numtext::Status::overflow)
        v = negative ? INT_MIN : INT_MAX;
    return v;
}

// Reads the words from left to right and applies each option at once, so the order on the command
// line decides which of two conflicting options gives way. On an early return `opt` keeps what the
// options before that point have set. Any result but `proceed` means the rest of the line was not
// read or was not acceptable.
OptionsResult parse_options(Options& opt, int argc, const char* const* argv, Reporter& rep) {
    State state{opt, {}};
    // Word 0 is the program's name.
    int index = 1;
    // Stays above 0 while letters of a bundle such as -wrt are left; every path that finishes a
    // word has to bring it back to 0.
    std::size_t pos = 0;  // within argv[index]; 0 = at the start of a word
    while (index < argc) {
        const char* word = argv[index];
        if (pos == 0) {
            // A word without a dash, or a lone "-", ends the options; the test after the loop then
            // reports it.
            if (word[0] != '-' || word[1] == '\0') break;
            if (word[1] == '-') {
                if (word[2] == '\0') break;  // "--"
                // A long option is a word of its own: --name, --name=value
                // or --name value.
                std::string_view body(word + 2);
                // With no '=' this is npos, and substr(0, npos) below yields the whole body as the
                // name.
                std::size_t equals = body.find('=');
                const LongOption* l = find_long(body.substr(0, equals), word, rep);
                if (!l) return OptionsResult::usage_error;
                const char* arg = nullptr;
                if (l->argument) {
                    if (equals != std::string_view::npos) {
                        // Points into the word itself, behind the '='. For "--port=com1" the '='
                        // is at 4 in the body, so the value starts at 2 + 4 + 1 = 7.
                        arg = word + 2 + equals + 1;
                    } else if (index + 1 < argc) {
                        // The next word is taken whatever it looks like, so "--shift -30s" works
                        // although the value starts with a dash. The increment steps onto the
                        // value; the one further down steps past it.
                        arg = argv[++index];
                    } else {
                        rep.write_line("option '--" + std::string(l->name) + "' requires an argument");
                        return OptionsResult::usage_error;
                    }
                } else if (equals != std::string_view::npos && l->optional_argument) {
                    // An optional value has to be attached. In "--live json" the second word is
                    // not a value and ends up as an unexpected word.
                    arg = word + 2 + equals + 1;
                } else if (equals != std::string_view::npos) {
                    rep.write_line("option '--" + std::string(l->name) + "' doesn't allow an argument");
                    return OptionsResult::usage_error;
                }
                // Done before any of the branches below, since two of them continue the loop and
                // would otherwise read the same word again. `pos` is still 0 here, so the next
                // round starts a fresh word.
                ++index;
                // Returns at once: the words after --help are not checked, while warnings about
                // earlier ones have already been written.
                if (l->key == key_help) return OptionsResult::full_help;
                if (l->key == key_version) return OptionsResult::version;
                // Checked here because apply() has no way to report an error. `arg` can't be null:
                // the table requires a value for --speed, as it does for --ozi-time below.
                if (l->key == key_speed && !parse_speed(arg)) {
                    rep.write_line(std::string("invalid --speed '") + arg +
                                   "' (9600, 19200, 38400, 57600, 115200 or auto)");
                    return OptionsResult::usage_error;
                }
                if (l->key == key_ozi_time && std::string_view(arg) != "utc" && std::string_view(arg) != "local") {
                    rep.write_line(std::string("invalid --ozi-time '") + arg + "' (utc or local)");
                    return OptionsResult::usage_error;
                }
                // Track tools bypass take(), so they may repeat and don't conflict with each
                // other: "--simplify=100 --merge --simplify=5m" leaves three entries in that
                // order. The full name is stored even when it was abbreviated, and a missing value
                // becomes an empty string.
                if (l->key == key_filter) {
                    opt.filters.push_back({std::string(l->name), arg ? arg : ""});
                    continue;
                }
                // The key serves as the typed letter. No entry of the table has 'P', so a long
                // option can't ask for the power-off without a question.
                take(state, l->key, arg, rep);
                continue;
            }
            pos = 1;
        }
        // From here on `pos` is the place after the letter: the next letter of the bundle, an
        // attached argument or the end of the word.
        char letter = word[pos++];
        std::size_t at = find_option(letter);
        if (at == std::string_view::npos) {
            rep.write_line(std::string("illegal option -- ") + letter);
            return OptionsResult::usage_error;
        }
        const char* arg = nullptr;
        // The size is tested first because the letter may be the last character of the option
        // string.
        if (at + 1 < option_string.size() && option_string[at + 1] == ':') {
            if (word[pos] != '\0') {
                // The rest of the word is the argument, even if it looks like more letters:
                // "-wfout" is -w and then -f with "out".
                arg = word + pos;
                ++index;
            } else if (index + 1 < argc) {
                arg = argv[index + 1];
                // Skips both the option's word and its argument.
                index += 2;
            } else {
                rep.write_line(std::string("option requires an argument -- ") + letter);
                return OptionsResult::usage_error;
            }
            pos = 0;
        } else if (word[pos] == '\0') {
            ++index;
            pos = 0;
        }
        // The short usage text, as opposed to full_help for --help. The letter is folded first, so
        // -H works too, also inside a bundle.
        if (canonical(letter) == 'h') return OptionsResult::help;
        // A route number that is no number would silently select route 0.
        if (letter == 'R' && !parse_route_number(arg)) {
            rep.write_line(std::string("-R needs a route number, not '") + arg + "'");
            return OptionsResult::usage_error;
        }
        // Passes the letter as it was typed, which take() hands on to apply() to tell -P from -p.
        take(state, letter, arg, rep);
    }
    // velmor takes no operands: a word that is neither an option nor an
    // option's value would otherwise be dropped without a word ("velmor -c
    // in.gpx out -e" writing to standard output).
    if (index < argc && !(std::string_view(argv[index]) == "--" && index + 1 == argc)) {
        const char* word = argv[index];
        // There is a next word in this case, since a "--" at the very end has not come in here;
        // the message names that word rather than the dashes.
        if (std::string_view(word) == "--") word = argv[index + 1];
        rep.write_line(std::string("unexpected word on the command line: '") + word + "'");
        return OptionsResult::usage_error;
    }
    return OptionsResult::proceed;
}

namespace {

// The datum and grid an output format can carry: WGS 84 always, and either
// UTM (the grid is made UTM) or no grid at all.
struct FormatLimits {
    // The member of Options that switches the format on. Using a pointer to it lets one loop in
    // reconcile_options() serve all the formats.
    bool Options::*flag;
    const char* datum_warning;
    const char* grid_warning;
    // True: a UTM grid may stay and any other is replaced by UTM. False: no grid may stay.
    bool utm_only;
};

constexpr FormatLimits format_limits[] = {
    {&Options::wpplus, "WP+ format currently supports WGS84 datum only\n\n", "WP+ format supports UTM grid only\n\n",
     true},
    {&Options::ozi, "OziExplorer output currently supports WGS84 datum only\n\n",
     "OziExplorer file format is lon/lat only (no grid)\n\n", false},
    {&Options::gpx, "GPX output currently supports WGS84 datum only\n\n", "GPX file format is lon/lat only (no grid)\n\n",
     false},
    {&Options::geojson, "GeoJSON output is WGS84 only\n\n", "GeoJSON is lon/lat only (no grid)\n\n", false},
    {&Options::kml, "KML output is WGS84 only\n\n", "KML is lon/lat only (no grid)\n\n", false},
};

}  // namespace

// Works on the finished set of options, where the rules above look at one option at a time, and
// fills in the configured defaults. `dd_output` is written only if -n or -m decides it (0 or 1)
// and is otherwise left as the caller had it.
OptionsResult reconcile_options(Options& o, const Config& cfg, int& dd_output, Reporter& rep) {
    auto say = [&rep](const char* text) { rep.write_text(text); };

    // A name or number implies its kind. This has to come first, ahead of the checks below that
    // ask o.selection().
    if (o.waypoint_name) o.waypoints = true;
    if (o.track_name) o.tracks = true;
    if (o.route_number != -1) o.routes = true;

    if (o.upload) {
        if (o.datum || o.grid || o.zone) {
            say("datum and grid parameters are for download and conversion only (ignored)\n\n");
            // All three go together, so an upload passes the zone check at the end without a
            // second message.
            o.datum.reset();
            o.grid.reset();
            o.zone.reset();
        }
        if (!o.file) {
            say("missing input file for upload\n\n");
            return OptionsResult::missing_upload_file;
        }
    }

    // The stream is a job of its own: not beside a conversion, an upload or
    // a transfer, which it would never come back from to do.
    if (o.live && (o.convert || o.upload || o.selection())) {
        say("--live is a job of its own, not with -c, -u, -w, -r or -t (ignored)\n\n");
        o.live.reset();
    }

    if (o.wpplus && !o.upload && !o.convert && !o.selection()) {
        // Runs after the --live check, so both can speak up on one command line: with --live and
        // -y but no transfer, the stream stays and -y is dropped.
        say("-y is for download and conversion only\n\n");
        o.wpplus = false;
    }

    // An upload gets none of the configured datum, grid or zone, and the limits of the output
    // formats don't concern it.
    if (!o.upload) {
        if (!o.datum) o.datum = cfg.datum;
        if (!o.grid) {
            // -n and -m ask for latitude and longitude, so the configured grid is not taken over.
            // The rules refuse either one once the other is in force, so the order of these two
            // tests decides nothing for options that came through them.
            if (o.force_dms) {
                dd_output = 0;
            } else if (o.force_dd) {
                dd_output = 1;
            } else {
                o.grid = cfg.grid;
                // The configured zone belongs to the configured grid and comes along with it
                // alone. With -g and no -z the zone stays empty; a zone given by -z is kept with
                // the configured grid.
                if (!o.zone) o.zone = cfg.zone;
            }
        }
        // Comes after the defaults so that configured values are held to the same limits: with -e
        // and a grid set in the configuration, the grid warning appears and the grid is dropped
        // although no -g was typed.
        for (const FormatLimits& f : format_limits) {
            if (!(o.*f.flag)) continue;
            // Names match ignoring case, here as in the databases.
            if (o.datum && !equal_nocase(*o.datum, "WGS84")) {
                say(f.datum_warning);
                // Leaves no datum at all rather than the name WGS84.
                o.datum.reset();
            }
            // With utm_only, no grid and "utm" in any case both pass and keep their zone;
            // otherwise the mere presence of a grid is enough for the warning.
            if (f.utm_only ? o.grid && !equal_nocase(*o.grid, "UTM") : o.grid.has_value()) {
                say(f.grid_warning);
                o.grid = f.utm_only ? std::optional<std::string>("UTM") : std::nullopt;
                // The zone was meant for the grid just replaced or dropped. Clearing it here also
                // keeps the message below from following the grid warning.
                o.zone.reset();
            }
        }
    }

    // Reached for instance by "-m -z 32": -m keeps the configured grid out, so the zone has
    // nothing to refer to.
    if (o.zone && !o.grid) {
        say("grid not specified, zone ignored\n\n");
        o.zone.reset();
    }
    return OptionsResult::proceed;
}

const char* program_version() { return VELMOR_VERSION; }

void write_usage(std::FILE* f) {
    std::fprintf(f,
                 "%s %s - waypoints, routes and tracks between Garmin GPS receivers and files\n"
                 "This program is free software under the MIT licence and comes with ABSOLUTELY NO WARRANTY.\n\n",
                 program_name, VELMOR_VERSION);
    std::fputs("usage:\t", f);
    std::fprintf(f, "%s <options>\n", program_name);
    // The entries go in pairs, the left column padded with blanks and the right one ending the
    // line, so an entry added alone shifts the columns after it.
    static const char* const pieces[] = {
        "\t-h...........this help screen        ", "\t-i...........no warnings\n",
        "\t-r...........routes                  ", "\t-R<number>...route\n",
        "\t-w...........waypoints               ", "\t-W<name>.....waypoint\n",
        "\t-t...........trackpoints             ", "\t-T<name>.....track\n",
        "\t-c<name>.....convert file (no upload)", "\t-f<name>.....file\n",
        "\t-u...........upload                  ", "\t-p...........power down\n",
        "\t-d<name>.....datum                   ", "\t-g<name>.....grid\n",
        "\t-z<name>.....zone                    ", "\t-n...........force DMS output\n",
        "\t-m...........force DD output         ", "\t\n",
        "\t-s...........force DMS symbols       ", "\t-x...........force DMS text\n",
        "\t-o...........create OziExplorer file ", "\t-y...........create WP+ file\n",
        "\t-e...........create GPX file\n       ",
        "\t\n",
    };
    for (const char* p : pieces) std::fputs(p, f);
    std::fputs("Every option, the long options and the exit statuses: velmor --help\n", f);
    std::fflush(f);
}

// The long text is written in pieces: fprintf where a name or path is filled in, fputs for the
// fixed text, in which a percent sign would need no doubling.
void write_help(std::FILE* f, const SearchPlaces& places) {
    std::fprintf(f,
                 "Usage: %s [OPTION]...\n"
                 "Moves waypoints, routes and tracks between a Garmin GPS receiver and files.\n"
                 "\n",
                 program_name);
    std::fputs(
        "What to transfer:\n"
        "  -w                 waypoints\n"
        "  -W NAME            only the waypoint NAME (implies -w)\n"
        "  -r                 routes\n"
        "  -R NUMBER          only the route NUMBER (implies -r; -1: no filter)\n"
        "  -t                 tracks\n"
        "  -T NAME            only the track NAME (implies -t)\n"
        "\n"
        "The job:\n"
        "  -f NAME            the file: input of an upload, output of a download or\n"
        "                     conversion (default: standard output)\n"
        "  -c NAME            convert the file NAME; no receiver is used\n"
        "  -u                 upload the -f file into the receiver\n"
        "  -p                 switch the receiver off at the end, after asking\n"
        "  -P                 switch the receiver off at the end without asking\n"
        "      --port=DEVICE  the receiver's port in place of the configured one:\n"
        "                     com1 to com4, a serial device such as /dev/ttyUSB0,\n"
        "                     or usb: (usb:N) for the first (N-th) Garmin USB unit\n"
        "  -l, --log          log the serial transfer to logfile.txt\n"
        "      --speed=RATE   switch a serial receiver to RATE baud for the transfers:\n"
        "                     9600 (the default), 19200, 38400, 57600, 115200, or\n"
        "                     auto for the fastest of 115200, 57600, 38400 it takes\n"
        "      --rollover=auto|off|WEEKS\n"
        "                     times of a unit with the GPS week-number rollover:\n"
        "                     corrected by its clock (auto), kept (off), or moved\n"
        "                     on by WEEKS weeks\n"
        "      --ozi-time=utc|local\n"
        "                     times of OziExplorer and WP+ files in UTC or in local\n"
        "                     standard time (the default; ozi_time: in velmor.cfg)\n"
        "      --force        replace an existing output file without asking\n"
        "      --no-clobber   never replace one: stop with exit status 255\n"
        "                     (without either, velmor asks on the terminal)\n"
        "\n"
        "Live position (until stopped; Ctrl-C ends it):\n"
        "      --live[=FORMAT]  stream the receiver's fixes to -f or standard output\n"
        "                     as nmea (the default), json (gpsd's TPV) or gpx\n"
        "      --live-interval=SECONDS  how often the gpx file is rewritten (10)\n"
        "      --port-out[=PATH]  also NMEA on a new pseudo-terminal, PATH a link to it\n"
        "\n"
        "Output:\n"
        "  -d NAME            datum\n"
        "  -g NAME            grid (coordinates as grid values)\n"
        "  -z NAME            zone of the grid\n"
        "  -n                 latitude/longitude as degrees, minutes, seconds\n"
        "  -m                 latitude/longitude as decimal degrees\n"
        "  -s                 DMS marks as symbols (the default)\n"
        "  -x                 DMS marks as text (deg, min, sec)\n"
        "      --lines-as-routes  lines of GeoJSON and KML files read as routes\n"
        "      --charset=NAME the character set of native, OziExplorer and WP+\n"
        "                     files read and written (ISO-8859-1; UTF-8, CP1252, ...)\n",
        f);
    // Inserted as it stands at the end of the "Output:" section, so the string has to bring its
    // own indentation and line ends.
    std::fputs(places.output_options.c_str(), f);
    std::fputs(
        "\n"
        "Track and route tools, applied in the order given, between reading and\n"
        "writing:\n"
        "      --simplify=N|D thin tracks to at most N points, or while no removed\n"
        "                     point lies farther than D (5m, 0.1km) from the line\n"
        "      --routes-too   --simplify thins routes as well\n"
        "      --merge        all tracks into one, in time order, repeats dropped\n"
        "      --split=GAP    cut tracks where the time (10min) or distance (2km)\n"
        "                     between points exceeds GAP, or at local midnight (day)\n"
        "      --shift=DUR    add DUR (+1h, -30s, +1024w) to every time\n"
        "      --between=START,END  keep track points and timed waypoints in the\n"
        "                     range (ISO 8601 dates or times; either may be empty)\n"
        "      --dedupe       drop waypoints that repeat an earlier one exactly\n"
        "      --near=D       drop waypoints within D of one kept before\n"
        "      --summary      figures per track, route and waypoint set\n"
        "      --plot=FILE    an SVG map and elevation profiles\n"
        "      --fit[=ID[/VER]]  fit the records as an upload to the receiver on the\n"
        "                     port would (not sending anything), or to the unit of\n"
        "                     product ID (software version VER) without a receiver\n"
        "\n"
        "Messages:\n"
        "  -i, --quiet        no warnings\n"
        "  -h                 the short usage text\n"
        "      --help         this help\n"
        "      --version      the versions and the files in use\n"
        "      --list=WHAT    the names velmor knows, one a line: datums, grids,\n"
        "                     zones (of the -g grid), symbols or formats\n"
        "      --verbose      with --list: where each name comes from\n"
        "\n"
        "Every letter except r R w W t T p P may also be given as its capital letter.\n"
        "Letters may share one dash (-wrt); an argument may be attached (-fout.txt).\n"
        "\n"
        "Configuration file: the first velmor.cfg found of\n"
        "  ./velmor.cfg, then DIR/velmor.cfg for each directory DIR of PATH,\n",
        f);
    // Without a per-user file the line is left out; otherwise the list would show a bare comma.
    if (!places.user_config.empty()) std::fprintf(f, "  %s,\n", places.user_config.c_str());
    // The two paths fill the two %s in this order: the system-wide configuration file ends the
    // first list, the data directory the second.
    std::fprintf(f,
                 "  %s.\n"
                 "Geodesy databases ell.cfg, datum.cfg, grid.cfg: the current directory,\n"
                 "  the directories of PATH, $VELMOR_DATA, then %s.\n"
                 "\n"
                 "Exit status:\n"
                 "  0    the job is done; also after -h, --help and --version\n"
                 "  2    a geodesy database could not be read\n"
                 "  255  an error; also an upload that could not send everything, and\n"
                 "       data written to standard output instead of the file asked for\n"
                 "  128+N  stopped by signal N: 130 Ctrl-C, 143 SIGTERM, 129 SIGHUP,\n"
                 "       141 standard output a pipe whose reader went away\n",
                 places.system_config.c_str(), places.data_dir.c_str());
    std::fflush(f);
}

}  // namespace core
