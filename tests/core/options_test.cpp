// SPDX-License-Identifier: MIT
#include "core/options.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/file_formats.hpp"
#include "capture.hpp"
#include "usage_text.hpp"

namespace {

using testsupport::Capture;

// The options in force, in a fixed order, for one-line comparisons.
std::string describe(const core::Options& o) {
    // The order of the words is fixed here and does not follow the command line: "-W HOME -T day1
    // -R 3" reads "W=HOME R=3 T=day1". A new word must be added in the same place in the expected
    // strings of the tables.
    std::string s;
    auto flag = [&s](bool on, const char* name) {
        if (on) s += std::string(s.empty() ? "" : " ") + name;
    };
    // Tests whether the option was given, not whether it has text. An empty value shows as "f=",
    // which differs from no -f at all.
    auto text = [&s](const std::optional<std::string>& v, const char* name) {
        if (v) s += std::string(s.empty() ? "" : " ") + name + "=" + *v;
    };
    flag(o.waypoints, "w");
    text(o.waypoint_name, "W");
    flag(o.routes, "r");
    // -1 stands for no route number, so "-R -1" leaves no trace in the line.
    if (o.route_number != -1) s += std::string(s.empty() ? "" : " ") + "R=" + std::to_string(o.route_number);
    flag(o.tracks, "t");
    text(o.track_name, "T");
    text(o.file, "f");
    text(o.convert, "c");
    flag(o.upload, "u");
    flag(o.power_down, "p");
    flag(o.power_down_now, "P");
    text(o.datum, "d");
    text(o.grid, "g");
    text(o.zone, "z");
    flag(o.force_dms, "n");
    flag(o.force_dd, "m");
    flag(o.marks_symbols, "s");
    flag(o.marks_text, "x");
    flag(o.ozi, "o");
    flag(o.wpplus, "y");
    flag(o.gpx, "e");
    flag(o.geojson, "j");
    flag(o.kml, "k");
    flag(o.no_warnings, "i");
    flag(o.log, "l");
    // The test is for presence, since 0 is a real value here: auto shows as speed=0, and no
    // --speed shows nothing.
    if (o.speed) s += std::string(s.empty() ? "" : " ") + "speed=" + std::to_string(*o.speed);
    text(o.port, "port");
    text(o.live, "live");
    text(o.port_out, "port-out");
    text(o.live_interval, "live-interval");
    return s;
}

// The warnings of the tables as they reach standard error: each line with
// the program's name before it, blank lines gone.
std::string prefixed(const std::string& text) {
    std::string out;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        // A last line without a line end runs to the end of the text.
        if (end == std::string::npos) end = text.size();
        // Two line ends in a row make start equal to end, and the empty line is dropped. "a\n\n"
        // becomes "velmor: a\n".
        if (end > start) out += "velmor: " + text.substr(start, end - start) + "\n";
        // Steps over the line end. After an unfinished last line this goes past the size, which
        // ends the loop.
        start = end + 1;
    }
    return out;
}

// Keeps the options together with the result, so that a test can pass them on to reconcile_options
// as a second stage.
struct Parsed {
    core::OptionsResult result;
    core::Options opt;
    std::string warnings;
};

// Runs parse_options on an argument list built like the one main() receives, with a Reporter whose
// output is kept. The arguments are taken by value because the program's name is put in front of
// them.
Parsed parse(std::vector<std::string> args) {
    args.insert(args.begin(), "./velmor");
    std::vector<const char*> argv;
    // The pointers refer to the strings in args, so args must not change from here on. This is why
    // the program's name is inserted first.
    for (const auto& a : args) argv.push_back(a.c_str());
    // The list ends with a null pointer, as main's does, and the count passed below leaves it out.
    argv.push_back(nullptr);
    Capture cap;
    core::Reporter rep(cap.f);
    Parsed p;
    p.result = core::parse_options(p.opt, static_cast<int>(args.size()), argv.data(), rep);
    p.warnings = cap.text();
    return p;
}

// One command line with its expected outcome. The warnings are written without the "velmor: "
// prefix, which check() adds.
struct Case {
    std::vector<std::string> args;
    const char* warnings;
    const char* in_force;
};

// For command lines that parsing accepts, with or without warnings. Rows that expect an error or
// help compare the result themselves.
void check(const Case& c, const Parsed& p) {
    // Joins the arguments, so that a failure names the row.
    std::string label;
    for (const auto& a : c.args) label += a + " ";
    EXPECT_EQ(p.result, core::OptionsResult::proceed) << label;
    EXPECT_EQ(p.warnings, prefixed(c.warnings)) << label;
    EXPECT_EQ(describe(p.opt), c.in_force) << label;
}

// An option that needs a value takes the rest of its group, or the next word if nothing is left:
// "-wfx" gives f=x, and so does "-wrtf x". The next word is taken whatever it looks like, so "-f
// -w" names a file "-w" and does not select waypoints.
TEST(Options, ArgumentsAttachedSeparateAndGrouped) {
    const Case cases[] = {
        {{"-fout.txt"}, "", "f=out.txt"},
        {{"-f", "out.txt"}, "", "f=out.txt"},
        {{"-wrtf", "x"}, "", "w r t f=x"},
        {{"-wfx", "-t"}, "", "w t f=x"},
        {{"-f", "-w"}, "", "f=-w"},
        {{"-f", ""}, "", "f="},
        // Capital aliases, and the four capitals with their own meaning.
        {{"-F", "a", "-D", "b", "-G", "c", "-Z", "d"}, "", "f=a d=b g=c z=d"},
        {{"-C", "in", "-I", "-L"}, "", "c=in i l"},
        {{"-S"}, "", "s"},
        {{"-X", "-O"}, "", "x o"},
        {{"-N", "-Y"}, "", "n y"},
        {{"-M"}, "", "m"},
        {{"-U"}, "", "u"},
        {{"-P"}, "", "p P"},
        {{"-W", "HOME", "-T", "day1", "-R", "3"}, "", "W=HOME R=3 T=day1"},
        {{"-c", "-", "-w"}, "", "w c=-"},  // standard input
        {{"-w", "--"}, "", "w"},          // the end of the options, with nothing after it
    };
    for (const auto& c : cases) check(c, parse(c.args));
}

// velmor takes no operands: a word that is neither an option nor an
// option's value is a usage error that names it, never dropped.
TEST(Options, AStrayWordIsAUsageErrorNamingIt) {
    // Each row expects the first word that nothing consumes. After "--" even "-r" is such a word,
    // a lone "-" is one when no option takes it, and "json" is one because --live accepts a value
    // just after "=".
    const struct {
        std::vector<std::string> args;
        const char* word;
    } cases[] = {
        {{"-c", "in.gpx", "out", "-e"}, "out"}, {{"-w", "file", "-r"}, "file"}, {{"-w", "--", "-r"}, "-r"},
        {{"-w", "-", "-r"}, "-"},               {{"--live", "json", "-w"}, "json"}, {{"-w", "file", "--ozi"}, "file"},
    };
    for (const auto& c : cases) {
        Parsed p = parse(c.args);
        EXPECT_EQ(p.result, core::OptionsResult::usage_error) << c.word;
        // The text must match in full, so one message is written and no warning comes with it.
        EXPECT_EQ(p.warnings, std::string("velmor: unexpected word on the command line: '") + c.word + "'\n");
    }
}

// The whole text must be a number, with an optional sign and leading blanks allowed: " 42" gives
// 42, but "4 " and "5abc" give nothing. Numbers too large for an int are clamped to its limits,
// not refused.
TEST(Options, RouteNumberIsANumberOrNothing) {
    struct {
        const char* text;
        // No value means the text was refused. The smallest int is written as -2147483647 - 1
        // because 2147483648 does not fit an int, so negating it would not give an int constant.
        std::optional<int> value;
    } cases[] = {{"12", 12}, {"+7", 7}, {"-1", -1}, {"-0", 0}, {" 42", 42}, {"99999999999", 2147483647},
                 {"-99999999999", -2147483647 - 1}, {"5abc", std::nullopt}, {"abc", std::nullopt},
                 {"", std::nullopt}, {"-", std::nullopt}, {"4 ", std::nullopt}};
    for (const auto& c : cases) EXPECT_EQ(core::parse_route_number(c.text), c.value) << c.text;
}

// Three outcomes recur. A repeated option with a value takes the last one, a repeated or
// conflicting flag is ignored in favour of the first, and -r, -t and -w override their selective
// capitals in either order. Most checks look just at what came before: "-o -m" drops -m, while "-m
// -o" keeps both. -c is different, as it also removes an earlier -u or -p. A -P refused as a
// second -p, or because of -c, still leaves its own flag set, so "-c a -P" reads "c=a P".
TEST(Options, ConflictTable) {
    const Case cases[] = {
        {{"-c", "a", "-c", "b"}, "multiple -c in commandline (take last)\n", "c=b"},
        {{"-u", "-c", "a"}, "-u used with -c in commandline (ignored)\n", "c=a"},
        {{"-p", "-c", "a"}, "-p used with -c in commandline (ignored)\n", "c=a"},
        {{"-u", "-p", "-c", "a"}, "-u used with -c in commandline (ignored)\n-p used with -c in commandline (ignored)\n",
         "c=a"},
        {{"-d", "a", "-d", "b"}, "multiple -d in commandline (take last)\n", "d=b"},
        {{"-f", "a", "-F", "b"}, "multiple -f in commandline (take last)\n", "f=b"},
        {{"-z", "a", "-z", "b"}, "multiple -z in commandline (take last)\n", "z=b"},
        {{"-g", "a", "-g", "b"}, "multiple -g in commandline (take last)\n", "g=b"},
        {{"-n", "-g", "UTM"}, "-n used with grid in commandline (ignored)\n", "g=UTM"},
        {{"-m", "-g", "UTM"}, "-m used with grid in commandline (ignored)\n", "g=UTM"},
        {{"-i", "-i"}, "multiple -i in commandline (ignored)\n", "i"},
        {{"-l", "-L"}, "multiple -l in commandline (ignored)\n", "l"},
        {{"-m", "-m"}, "multiple -m in commandline (ignored)\n", "m"},
        {{"-g", "UTM", "-m"}, "-m used with grid in commandline (ignored)\n", "g=UTM"},
        {{"-o", "-m"}, "-m used with -o in commandline (ignored)\n", "o"},
        {{"-y", "-m"}, "-m used with -y in commandline (ignored)\n", "y"},
        {{"-n", "-m"}, "-m used with -n in commandline (ignored)\n", "n"},
        {{"-n", "-n"}, "multiple -n in commandline (ignored)\n", "n"},
        {{"-g", "UTM", "-n"}, "-n used with grid in commandline (ignored)\n", "g=UTM"},
        {{"-o", "-n"}, "-n used with -o in commandline (ignored)\n", "o"},
        {{"-y", "-n"}, "-n used with -y in commandline (ignored)\n", "y"},
        {{"-m", "-n"}, "-n used with -m in commandline (ignored)\n", "m"},
        // Only the listed checks: -m before -o stays.
        {{"-m", "-o"}, "", "m o"},
        {{"-o", "-o"}, "multiple -o in commandline (ignored)\n", "o"},
        {{"-u", "-o"}, "-o used with -u in commandline (ignored)\n", "u"},
        {{"-y", "-o"}, "-o used with -y in commandline (ignored)\n", "y"},
        {{"-y", "-y"}, "multiple -y in commandline (ignored)\n", "y"},
        {{"-u", "-y"}, "-y used with -u in commandline (ignored)\n", "u"},
        {{"-o", "-y"}, "-y used with -o in commandline (ignored)\n", "o"},
        // GPX against the other output formats and upload, both ways round.
        {{"-e", "-E"}, "multiple -e in commandline (ignored)\n", "e"},
        {{"-u", "-e"}, "-e used with -u in commandline (ignored)\n", "u"},
        {{"-o", "-e"}, "-e used with -o in commandline (ignored)\n", "o"},
        {{"-y", "-e"}, "-e used with -y in commandline (ignored)\n", "y"},
        {{"-e", "-o"}, "-o used with -e in commandline (ignored)\n", "e"},
        {{"-e", "-y"}, "-y used with -e in commandline (ignored)\n", "e"},
        {{"-e", "-m"}, "-m used with -e in commandline (ignored)\n", "e"},
        {{"-e", "-n"}, "-n used with -e in commandline (ignored)\n", "e"},
        // GeoJSON and KML: one output format per run, the first holds.
        {{"-j", "-j"}, "multiple -j in commandline (ignored)\n", "j"},
        {{"-k", "-k"}, "multiple -k in commandline (ignored)\n", "k"},
        {{"-u", "-j"}, "-j used with -u in commandline (ignored)\n", "u"},
        {{"-e", "-j"}, "-j used with -e in commandline (ignored)\n", "e"},
        {{"-j", "-e"}, "-e used with -j in commandline (ignored)\n", "j"},
        {{"-j", "-k"}, "-k used with -j in commandline (ignored)\n", "j"},
        {{"-k", "-j"}, "-j used with -k in commandline (ignored)\n", "k"},
        {{"-k", "-o"}, "-o used with -k in commandline (ignored)\n", "k"},
        {{"-y", "-k"}, "-k used with -y in commandline (ignored)\n", "y"},
        {{"-k", "-m"}, "-m used with -k in commandline (ignored)\n", "k"},
        {{"-j", "-n"}, "-n used with -j in commandline (ignored)\n", "j"},
        // -u after -o, -y or -e is accepted.
        {{"-o", "-u"}, "", "u o"},
        {{"-e", "-u"}, "", "u e"},
        {{"-p", "-p"}, "multiple -p in commandline (ignored)\n", "p"},
        {{"-p", "-P"}, "multiple -p in commandline (ignored)\n", "p P"},
        {{"-c", "a", "-p"}, "-p used with -c in commandline (ignored)\n", "c=a"},
        {{"-c", "a", "-P"}, "-p used with -c in commandline (ignored)\n", "c=a P"},
        {{"-R", "1", "-R", "2"}, "multiple -R in commandline (take last)\n", "R=2"},
        {{"-r", "-R", "2"}, "-r overrides -R\n", "r"},
        {{"-R", "2", "-r"}, "-r overrides -R\n", "r"},
        {{"-r", "-r"}, "multiple -r in commandline (ignored)\n", "r"},
        {{"-W", "A", "-W", "B"}, "multiple -W in commandline (take last)\n", "W=B"},
        {{"-W", "A", "-w"}, "-w overrides -W\n", "w"},
        {{"-w", "-W", "A"}, "-w overrides -W\n", "w"},
        {{"-w", "-w"}, "multiple -w in commandline (ignored)\n", "w"},
        {{"-T", "A", "-T", "B"}, "multiple -T in commandline (take last)\n", "T=B"},
        {{"-T", "A", "-t"}, "-t overrides -T\n", "t"},
        {{"-t", "-T", "A"}, "-t overrides -T\n", "t"},
        {{"-t", "-t"}, "multiple -t in commandline (ignored)\n", "t"},
        {{"-s", "-s"}, "multiple -s in commandline (ignored)\n", "s"},
        {{"-x", "-s"}, "-s used with -x in commandline (ignored)\n", "x"},
        {{"-g", "UTM", "-s"}, "-s used with grid in commandline (ignored)\n", "g=UTM"},
        {{"-x", "-x"}, "multiple -x in commandline (ignored)\n", "x"},
        {{"-s", "-x"}, "-x used with -s in commandline (ignored)\n", "s"},
        {{"-g", "UTM", "-x"}, "-x used with grid in commandline (ignored)\n", "g=UTM"},
        // -s or -x before -g stay in force.
        {{"-x", "-g", "UTM"}, "", "g=UTM x"},
        {{"-u", "-u"}, "multiple -u in commandline (ignored)\n", "u"},
        {{"-c", "a", "-u"}, "-u used with -c in commandline (ignored)\n", "c=a"},
        // Warnings use the small letter whatever letter was typed.
        {{"-O", "-o"}, "multiple -o in commandline (ignored)\n", "o"},
    };
    for (const auto& c : cases) check(c, parse(c.args));
}

TEST(Options, HelpAndGetoptErrors) {
    // The second -w would give a "multiple -w" warning if it were read, so the empty warnings
    // below prove that parsing ended at -h.
    Parsed help = parse({"-w", "-h", "-w"});
    EXPECT_EQ(help.result, core::OptionsResult::help);
    EXPECT_EQ(help.warnings, "");  // parsing stops at -h
    EXPECT_EQ(parse({"-H"}).result, core::OptionsResult::help);

    // In a group the message names the letter at fault and not the group, so "-wq" reports q. A
    // value can be missing at the end of a group too, as in "-tR". The last two rows show that -R
    // refuses a bad number whether it is separate or attached.
    struct {
        std::vector<std::string> args;
        // Complete with the program's name, so it is compared directly and does not go through
        // prefixed().
        const char* message;
    } errors[] = {
        {{"-q"}, "velmor: illegal option -- q\n"},
        {{"-wq"}, "velmor: illegal option -- q\n"},
        {{"-:"}, "velmor: illegal option -- :\n"},
        {{"-K"}, "velmor: illegal option -- K\n"},
        {{"-f"}, "velmor: option requires an argument -- f\n"},
        {{"-w", "-Z"}, "velmor: option requires an argument -- Z\n"},
        {{"-tR"}, "velmor: option requires an argument -- R\n"},
        {{"-R", "abc"}, "velmor: -R needs a route number, not 'abc'\n"},
        {{"-r", "-R2x"}, "velmor: -R needs a route number, not '2x'\n"},
    };
    for (const auto& e : errors) {
        Parsed p = parse(e.args);
        EXPECT_EQ(p.result, core::OptionsResult::usage_error) << e.message;
        EXPECT_EQ(p.warnings, e.message);
    }
}

// Instead of listing the expected results again, this runs each command line twice, once with the
// long name and once with the letter, and requires the same result, warnings and options. A
// conflict rule tested for the letter thus covers the long name as well.
TEST(Options, LongOptionsBehaveAsTheirLetters) {
    const std::pair<const char*, const char*> aliases[] = {
        {"--gpx", "-e"}, {"--ozi", "-o"}, {"--wpplus", "-y"}, {"--quiet", "-i"}, {"--log", "-l"},
    };
    // Alone, repeated, and beside the options they conflict with; "@" is
    // the option under test.
    const std::vector<std::vector<std::string>> contexts = {
        {"@"}, {"@", "@"}, {"-u", "@"}, {"-o", "@"}, {"-y", "@"}, {"-e", "@"}, {"@", "-m"}, {"@", "-n"}, {"@", "-w"},
    };
    for (const auto& [name, letter] : aliases) {
        EXPECT_EQ(describe(parse({name}).opt), describe(parse({letter}).opt)) << name;
        // Two empty descriptions would also be equal, so the long name must be shown to set
        // something.
        EXPECT_NE(describe(parse({name}).opt), "") << name;
        for (const auto& context : contexts) {
            std::vector<std::string> with_name, with_letter;
            for (const auto& word : context) {
                // Both lists are filled from the same context and differ just where "@" stands.
                // For --ozi, "-u @" becomes "-u --ozi" and "-u -o".
                with_name.push_back(word == "@" ? name : word);
                with_letter.push_back(word == "@" ? letter : word);
            }
            Parsed a = parse(with_name), b = parse(with_letter);
            EXPECT_EQ(a.result, b.result) << name;
            // The warnings must be identical, which also requires them to name the letter when the
            // long name was typed.
            EXPECT_EQ(a.warnings, b.warnings) << name << " " << context.size();
            EXPECT_EQ(describe(a.opt), describe(b.opt)) << name;
        }
    }
    // The warnings name the letter.
    EXPECT_EQ(parse({"-o", "--ozi"}).warnings, "velmor: multiple -o in commandline (ignored)\n");
}

// A required value may follow "=" or be the next word, and the text is split at the first "=", so
// "--port=a=b" gives a=b. An optional value needs the "=": in "--port-out -w" the -w stays an
// option, and port-out is set but empty.
TEST(Options, LongOptionForms) {
    const Case cases[] = {
        {{"--port=/dev/ttyUSB0"}, "", "port=/dev/ttyUSB0"},
        {{"--port", "/dev/ttyUSB0", "-w"}, "", "w port=/dev/ttyUSB0"},
        {{"--port", "-w"}, "", "port=-w"},
        {{"--port=a=b"}, "", "port=a=b"},
        {{"--po=com2"}, "", "port=com2"},  // an abbreviation, of the name the longer ones start with
        // An optional argument is taken only after '='.
        {{"--live"}, "", "live=nmea"},
        {{"--live=json"}, "", "live=json"},
        {{"--liv=gpx", "--live-i", "5"}, "", "live=gpx live-interval=5"},
        {{"--port-out", "-w"}, "", "w port-out="},
        {{"--port-o=/tmp/gps"}, "", "port-out=/tmp/gps"},
        {{"--wp", "--qu"}, "", "y i"},
        {{"--port=a", "--port=b"}, "multiple --port in commandline (take last)\n", "port=b"},
        {{"-w", "--ozi", "-t"}, "", "w t o"},
        // --speed: a standard rate from 9600 to 115200, or auto (0).
        {{"--speed=115200"}, "", "speed=115200"},
        {{"--speed", "9600", "-t"}, "", "t speed=9600"},
        {{"--spe=auto"}, "", "speed=0"},
        {{"--speed=19200", "--speed=57600"}, "multiple --speed in commandline (take last)\n", "speed=57600"},
    };
    for (const auto& c : cases) check(c, parse(c.args));

    // The -q after --help is an illegal option, so getting full_help shows that parsing stops
    // there. The next line does the same for --version.
    EXPECT_EQ(parse({"-w", "--help", "-q"}).result, core::OptionsResult::full_help);
    EXPECT_EQ(parse({"--version", "-q"}).result, core::OptionsResult::version);
    EXPECT_EQ(parse({"--vers"}).result, core::OptionsResult::version);

    // An unknown name is echoed with its value, as in '--x=1'. A known option given a value it
    // does not take is reported by name alone, so "--help=all" names '--help'. --speed accepts the
    // exact spellings listed in its message, so "09600" and "AUTO" are refused although they
    // resemble valid ones.
    struct {
        std::vector<std::string> args;
        const char* message;
    } errors[] = {
        {{"--x"}, "velmor: unrecognized option '--x'\n"},
        {{"--x=1"}, "velmor: unrecognized option '--x=1'\n"},
        {{"--ozix"}, "velmor: unrecognized option '--ozix'\n"},
        {{"--Ozi"}, "velmor: unrecognized option '--Ozi'\n"},
        {{"--=x"}, "velmor: unrecognized option '--=x'\n"},
        {{"--ozi=yes"}, "velmor: option '--ozi' doesn't allow an argument\n"},
        {{"-w", "--port"}, "velmor: option '--port' requires an argument\n"},
        {{"--live-interval"}, "velmor: option '--live-interval' requires an argument\n"},
        {{"--li=x"}, "velmor: option '--li=x' is ambiguous\n"},  // --list or --live
        {{"--help=all"}, "velmor: option '--help' doesn't allow an argument\n"},
        {{"-w--ozi"}, "velmor: illegal option -- -\n"},
        // Between the standard rates, beyond them, in other spellings.
        {{"--speed=4800"}, "velmor: invalid --speed '4800' (9600, 19200, 38400, 57600, 115200 or auto)\n"},
        {{"--speed=230400"}, "velmor: invalid --speed '230400' (9600, 19200, 38400, 57600, 115200 or auto)\n"},
        {{"--speed=38000"}, "velmor: invalid --speed '38000' (9600, 19200, 38400, 57600, 115200 or auto)\n"},
        {{"--speed=09600"}, "velmor: invalid --speed '09600' (9600, 19200, 38400, 57600, 115200 or auto)\n"},
        {{"--speed=AUTO"}, "velmor: invalid --speed 'AUTO' (9600, 19200, 38400, 57600, 115200 or auto)\n"},
        {{"--speed="}, "velmor: invalid --speed '' (9600, 19200, 38400, 57600, 115200 or auto)\n"},
    };
    for (const auto& e : errors) {
        Parsed p = parse(e.args);
        EXPECT_EQ(p.result, core::OptionsResult::usage_error) << e.message;
        EXPECT_EQ(p.warnings, e.message);
    }
}

// Ties the help text to the option table: a lower-case letter added to core::option_string without
// a line in the help makes this test fail.
TEST(Options, FullHelpNamesEveryOption) {
    Capture cap;
    // The paths are made up, and the test looks for them again below to show that the help prints
    // what it is given.
    core::write_help(cap.f, {"/home/u/.config/velmor/velmor.cfg", "/opt/v/etc/velmor/velmor.cfg", "/opt/v/share/velmor",
                             app::output_option_help()});
    std::string help = cap.text();
    // An option line starts "  -x " or "  -x, --long".
    auto describes = [&help](char letter) {
        // Starting with a line end keeps a letter mentioned inside a sentence from counting. A
        // blank or ", --" must follow it, which allows for options with and without a long name.
        std::string head = std::string("\n  -") + letter;
        return help.find(head + " ") != std::string::npos || help.find(head + ", --") != std::string::npos;
    };
    for (char c : core::option_string) {
        // The colons mark options that take a value and are not options themselves.
        if (c == ':' || c < 'a' || c > 'z') continue;  // the capital aliases are described together
        EXPECT_TRUE(describes(c)) << c;
    }
    // The loop above skips capitals, so the four that have a meaning of their own are checked
    // here.
    for (char c : {'P', 'R', 'W', 'T'}) EXPECT_TRUE(describes(c)) << c;
    // The expected names include the form of the value, so a help line that drops "=RATE" or the
    // brackets of an optional value fails too.
    for (const char* name : {"--help", "--version", "--port=DEVICE", "--gpx", "--ozi", "--wpplus", "--quiet", "--log",
                             "--speed=RATE", "--live[=FORMAT]", "--live-interval=SECONDS", "--port-out[=PATH]"})
        EXPECT_NE(help.find(name), std::string::npos) << name;
    for (const char* place : {"/home/u/.config/velmor/velmor.cfg", "/opt/v/etc/velmor/velmor.cfg", "/opt/v/share/velmor",
                              "PATH", "$VELMOR_DATA", "Exit status"})
        EXPECT_NE(help.find(place), std::string::npos) << place;
}

// Like Case, with a configuration added. The expectations hold after reconcile_options, not after
// parsing.
struct ReconcileCase {
    std::vector<std::string> args;
    core::Config cfg;
    const char* warnings;
    const char* in_force;
    // The expected value after the call: 1 for decimal degrees, 0 otherwise.
    int dd_output;
};

// Sets just the fields that reconciliation is tested with here, and the rest keep the defaults of
// Config.
core::Config config_with(std::optional<std::string> datum, std::optional<std::string> grid,
                         std::optional<std::string> zone, bool dec_deg = false) {
    core::Config c;
    c.datum = std::move(datum);
    c.grid = std::move(grid);
    c.zone = std::move(zone);
    c.dec_deg = dec_deg;
    return c;
}

// Command line options come first and the configuration fills the gaps: with the UTM
// configuration, "-w -d CH1903" keeps CH1903 and takes the grid and the zone from the file. A grid
// from the command line drops the configured zone, which belongs to the other grid, so "-w -g
// SWISS" has none. A format that cannot take a datum or grid warns and corrects the options,
// whether they were typed or configured.
TEST(Options, Reconciliation) {
    const core::Config none;
    // Neither value suits WP+, OziExplorer or GPX, so one row with it can bring out the datum and
    // the grid warning together, in that order.
    const core::Config swiss = config_with("CH1903", "SWISS", std::nullopt);
    // Supplies all three defaults. Its datum suits the formats with fixed datums, so a warning in
    // those rows is about the grid alone.
    const core::Config utm = config_with("WGS84", "UTM", "32T");
    // Turns decimal degrees on from the file. "-w" then ends with 1, and "-w -n" brings it back to
    // 0.
    const core::Config dd = config_with(std::nullopt, std::nullopt, std::nullopt, true);
    const ReconcileCase cases[] = {
        // Filters imply their selection; -R-1 does not select routes.
        {{"-W", "A", "-T", "B", "-R", "4"}, none, "", "w W=A r R=4 t T=B", 0},
        {{"-R", "-1"}, none, "", "", 0},
        // Upload: datum and grid dropped.
        {{"-u", "-f", "x", "-d", "a", "-g", "UTM", "-z", "32"}, utm,
         "datum and grid parameters are for download and conversion only (ignored)\n\n", "f=x u", 0},
        {{"-u", "-f", "x"}, utm, "", "f=x u", 0},
        // -y given before -u stays recorded, without effect and without a warning.
        {{"-y", "-u", "-f", "x"}, none, "", "f=x u y", 0},
        {{"-y"}, none, "-y is for download and conversion only\n\n", "", 0},
        {{"--live=json", "-w"}, none, "--live is a job of its own, not with -c, -u, -w, -r or -t (ignored)\n\n", "w", 0},
        {{"-c", "x", "--live"}, none, "--live is a job of its own, not with -c, -u, -w, -r or -t (ignored)\n\n", "c=x",
         0},
        {{"--live", "-g", "UTM"}, none, "", "g=UTM live=nmea", 0},
        {{"-y", "-w"}, none, "", "w y", 0},
        {{"-y", "-c", "in"}, none, "", "c=in y", 0},
        // Configured defaults; -z keeps its zone with the configured grid.
        {{"-w"}, utm, "", "w d=WGS84 g=UTM z=32T", 0},
        {{"-w", "-z", "31U"}, utm, "", "w d=WGS84 g=UTM z=31U", 0},
        {{"-w", "-d", "CH1903"}, utm, "", "w d=CH1903 g=UTM z=32T", 0},
        {{"-w", "-g", "SWISS"}, utm, "", "w d=WGS84 g=SWISS", 0},
        // -n/-m decide the style and keep the configured grid away.
        {{"-w", "-m"}, utm, "", "w d=WGS84 m", 1},
        {{"-w", "-n"}, dd, "", "w n", 0},
        {{"-w"}, dd, "", "w", 1},
        // WP+: WGS84 datum and UTM grid only.
        {{"-w", "-y", "-d", "CH1903"}, none, "WP+ format currently supports WGS84 datum only\n\n", "w y", 0},
        {{"-w", "-y", "-g", "SWISS", "-z", "1"}, none, "WP+ format supports UTM grid only\n\n", "w g=UTM y", 0},
        {{"-w", "-y", "-g", "UTM", "-z", "32T"}, none, "", "w g=UTM z=32T y", 0},
        {{"-w", "-y"}, swiss, "WP+ format currently supports WGS84 datum only\n\nWP+ format supports UTM grid only\n\n",
         "w g=UTM y", 0},
        // OziExplorer: WGS84 lat/lon only; no zone warning after the grid warning.
        {{"-w", "-o", "-d", "CH1903"}, none, "OziExplorer output currently supports WGS84 datum only\n\n", "w o", 0},
        {{"-w", "-o", "-g", "UTM", "-z", "32T"}, none, "OziExplorer file format is lon/lat only (no grid)\n\n", "w o", 0},
        {{"-w", "-o"}, utm, "OziExplorer file format is lon/lat only (no grid)\n\n", "w d=WGS84 o", 0},
        // WGS 84 and UTM in any letter case are what these formats take.
        {{"-w", "-y", "-d", "wgs84", "-g", "utm"}, none, "", "w d=wgs84 g=utm y", 0},
        {{"-w", "-o", "-d", "Wgs84"}, none, "", "w d=Wgs84 o", 0},
        // GPX: WGS84 lat/lon only, like OziExplorer.
        {{"-w", "-e", "-d", "CH1903"}, none, "GPX output currently supports WGS84 datum only\n\n", "w e", 0},
        {{"-w", "-e", "-g", "UTM", "-z", "32T"}, none, "GPX file format is lon/lat only (no grid)\n\n", "w e", 0},
        {{"-w", "-e"}, swiss,
         "GPX output currently supports WGS84 datum only\n\nGPX file format is lon/lat only (no grid)\n\n", "w e", 0},
        {{"-e", "-u", "-f", "x"}, utm, "", "f=x u e", 0},
        // A zone without a grid.
        {{"-w", "-z", "32T"}, none, "grid not specified, zone ignored\n\n", "w", 0},
        {{"-w", "-z", "32T", "-n"}, utm, "grid not specified, zone ignored\n\n", "w d=WGS84 n", 0},
    };
    for (const auto& c : cases) {
        Parsed p = parse(c.args);
        std::string label;
        for (const auto& a : c.args) label += a + " ";
        // Ends the test at a row that does not parse, since reconciling its options would mean
        // nothing.
        ASSERT_EQ(p.result, core::OptionsResult::proceed) << label;
        // A second capture, so the text compared below holds just what reconcile_options reports
        // and nothing from parsing.
        Capture cap;
        core::Reporter rep(cap.f);
        // Starts from the configured style and is passed by reference. -m sets it to 1 and -n to
        // 0, and without either it keeps this value.
        int dd_output = c.cfg.dec_deg ? 1 : 0;
        EXPECT_EQ(core::reconcile_options(p.opt, c.cfg, dd_output, rep), core::OptionsResult::proceed) << label;
        // The rows hold the warnings with a blank line after each, and prefixed() drops those
        // lines to match the captured text.
        EXPECT_EQ(cap.text(), prefixed(c.warnings)) << label;
        EXPECT_EQ(describe(p.opt), c.in_force) << label;
        EXPECT_EQ(dd_output, c.dd_output) << label;
    }
}

// The missing file is found by reconcile_options and not by the parser, and it has a result of its
// own. The warning about the grid is written first, so the order of the two lines is part of the
// test.
TEST(Options, UploadWithoutFile) {
    Parsed p = parse({"-u", "-g", "UTM"});
    Capture cap;
    core::Reporter rep(cap.f);
    int dd_output = 0;
    EXPECT_EQ(core::reconcile_options(p.opt, core::Config{}, dd_output, rep),
              core::OptionsResult::missing_upload_file);
    EXPECT_EQ(cap.text(),
              "velmor: datum and grid parameters are for download and conversion only (ignored)\n"
              "velmor: missing input file for upload\n");
}

TEST(Options, UsageListsTheOptions) {
    Capture cap;
    core::write_usage(cap.f);
    std::string text = cap.text();
    // The option list is kept in a shared test header, so the text expected here is not repeated.
    const std::string& list = testsupport::usage_option_list;
    // Stops at once if the usage text is too short to contain the list.
    ASSERT_GE(text.size(), list.size());
    EXPECT_NE(text.find(list), std::string::npos) << text;
    // The first and the last place found must be the same, which rules out a second "usage:" line.
    EXPECT_EQ(text.find("usage:"), text.rfind("usage:"));  // the banner comes before, once
    EXPECT_NE(text.find("--help"), std::string::npos) << text;
}

}  // namespace
