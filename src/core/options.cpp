#include "core/options.hpp"

#include <climits>
#include <string>

#include "core/messages.hpp"

#ifndef VELMOR_VERSION
#define VELMOR_VERSION "unknown"
#endif

namespace core {

namespace {

// Which options appeared at all, as opposed to which are still in force.
struct Given {
    bool c = false, d = false, f = false, z = false, g = false, i = false, l = false;
    bool m = false, n = false, o = false, y = false, e = false, p = false, u = false;
    bool r = false, R = false, w = false, W = false, t = false, T = false;
};

// The capital letters that mean the same as their small letter.
char canonical(char c) {
    switch (c) {
    case 'S': case 'X': case 'H': case 'U': case 'M': case 'N': case 'Y':
    case 'O': case 'E': case 'F': case 'D': case 'G': case 'Z': case 'C': case 'I': case 'L':
        return static_cast<char>(c - 'A' + 'a');
    default:
        return c;
    }
}

class OptionReader {
public:
    OptionReader(Options& opt, std::FILE* warn) : o_(opt), warn_(warn) {}

    // False for -h.
    bool take(char letter, const char* arg);

private:
    void say(const char* text) { std::fputs(text, warn_); }

    Options& o_;
    std::FILE* warn_;
    Given g_;
};

bool OptionReader::take(char letter, const char* arg) {
    switch (canonical(letter)) {
    case 'c':
        if (g_.c) say("multiple -c in commandline (take last)\n");
        g_.c = true;
        o_.convert = arg;
        if (o_.upload) {
            say("-u used with -c in commandline (ignored)\n");
            o_.upload = false;
        }
        if (o_.power_down) {
            say("-p used with -c in commandline (ignored)\n");
            o_.power_down = false;
        }
        break;
    case 'd':
        if (g_.d) say("multiple -d in commandline (take last)\n");
        g_.d = true;
        o_.datum = arg;
        break;
    case 'f':
        if (g_.f) say("multiple -f in commandline (take last)\n");
        g_.f = true;
        o_.file = arg;
        break;
    case 'z':
        if (g_.z) say("multiple -z in commandline (take last)\n");
        g_.z = true;
        o_.zone = arg;
        break;
    case 'g':
        if (g_.g) say("multiple -g in commandline (take last)\n");
        g_.g = true;
        o_.grid = arg;
        if (o_.force_dms) {
            say("-n used with grid in commandline (ignored)\n");
            o_.force_dms = false;
        }
        if (o_.force_dd) {
            say("-m used with grid in commandline (ignored)\n");
            o_.force_dd = false;
        }
        break;
    case 'i':
        if (g_.i) {
            say("multiple -i in commandline (ignored)\n");
        } else {
            g_.i = true;
            o_.no_warnings = true;
        }
        break;
    case 'l':
        if (g_.l) {
            say("multiple -l in commandline (ignored)\n");
        } else {
            g_.l = true;
            o_.log = true;
        }
        break;
    case 'm':
        if (g_.m) say("multiple -m in commandline (ignored)\n");
        else if (g_.g) say("-m used with grid in commandline (ignored)\n");
        else if (o_.ozi) say("-m used with -o in commandline (ignored)\n");
        else if (o_.wpplus) say("-m used with -y in commandline (ignored)\n");
        else if (o_.gpx) say("-m used with -e in commandline (ignored)\n");
        else if (o_.force_dms) say("-m used with -n in commandline (ignored)\n");
        else o_.force_dd = true;
        g_.m = true;
        break;
    case 'n':
        if (g_.n) say("multiple -n in commandline (ignored)\n");
        else if (g_.g) say("-n used with grid in commandline (ignored)\n");
        else if (o_.ozi) say("-n used with -o in commandline (ignored)\n");
        else if (o_.wpplus) say("-n used with -y in commandline (ignored)\n");
        else if (o_.gpx) say("-n used with -e in commandline (ignored)\n");
        else if (o_.force_dd) say("-n used with -m in commandline (ignored)\n");
        else o_.force_dms = true;
        g_.n = true;
        break;
    case 'o':
        if (g_.o) say("multiple -o in commandline (ignored)\n");
        else if (o_.upload) say("-o used with -u in commandline (ignored)\n");
        else if (o_.wpplus) say("-o used with -y in commandline (ignored)\n");
        else if (o_.gpx) say("-o used with -e in commandline (ignored)\n");
        else o_.ozi = true;
        g_.o = true;
        break;
    case 'y':
        if (g_.y) say("multiple -y in commandline (ignored)\n");
        else if (o_.upload) say("-y used with -u in commandline (ignored)\n");
        else if (o_.ozi) say("-y used with -o in commandline (ignored)\n");
        else if (o_.gpx) say("-y used with -e in commandline (ignored)\n");
        else o_.wpplus = true;
        g_.y = true;
        break;
    case 'e':
        if (g_.e) say("multiple -e in commandline (ignored)\n");
        else if (o_.upload) say("-e used with -u in commandline (ignored)\n");
        else if (o_.ozi) say("-e used with -o in commandline (ignored)\n");
        else if (o_.wpplus) say("-e used with -y in commandline (ignored)\n");
        else o_.gpx = true;
        g_.e = true;
        break;
    case 'p':
    case 'P':
        // A repeated -p still takes effect; the warning only reports it.
        if (g_.p) say("multiple -p in commandline (ignored)\n");
        g_.p = true;
        o_.power_down = true;
        if (letter == 'P') o_.power_down_now = true;
        if (g_.c) {
            say("-p used with -c in commandline (ignored)\n");
            o_.power_down = false;
        }
        break;
    case 'R':
        if (g_.R) say("multiple -R in commandline (take last)\n");
        g_.R = true;
        o_.route_number = parse_route_number(arg);
        if (o_.routes) {
            say("-r overrides -R\n");
            o_.route_number = -1;
        }
        break;
    case 'r':
        if (g_.r) {
            say("multiple -r in commandline (ignored)\n");
            break;
        }
        g_.r = true;
        o_.routes = true;
        if (g_.R) {
            say("-r overrides -R\n");
            o_.route_number = -1;
        }
        break;
    case 'W':
        if (g_.W) say("multiple -W in commandline (take last)\n");
        g_.W = true;
        o_.waypoint_name = arg;
        if (o_.waypoints) {
            say("-w overrides -W\n");
            o_.waypoint_name.reset();
        }
        break;
    case 'w':
        if (g_.w) {
            say("multiple -w in commandline (ignored)\n");
            break;
        }
        g_.w = true;
        o_.waypoints = true;
        if (o_.waypoint_name) {
            say("-w overrides -W\n");
            o_.waypoint_name.reset();
        }
        break;
    case 'T':
        if (g_.T) say("multiple -T in commandline (take last)\n");
        g_.T = true;
        o_.track_name = arg;
        if (o_.tracks) {
            say("-t overrides -T\n");
            o_.track_name.reset();
        }
        break;
    case 't':
        if (g_.t) {
            say("multiple -t in commandline (ignored)\n");
            o_.tracks = true;
            break;
        }
        g_.t = true;
        o_.tracks = true;
        if (o_.track_name) {
            say("-t overrides -T\n");
            o_.track_name.reset();
        }
        break;
    case 's':
        if (o_.marks_symbols) say("multiple -s in commandline (ignored)\n");
        else if (o_.marks_text) say("-s used with -x in commandline (ignored)\n");
        else if (g_.g) say("-s used with grid in commandline (ignored)\n");
        else o_.marks_symbols = true;
        break;
    case 'x':
        if (o_.marks_text) say("multiple -x in commandline (ignored)\n");
        else if (o_.marks_symbols) say("-x used with -s in commandline (ignored)\n");
        else if (g_.g) say("-x used with grid in commandline (ignored)\n");
        else o_.marks_text = true;
        break;
    case 'u':
        if (g_.u) say("multiple -u in commandline (ignored)\n");
        else if (g_.c) say("-u used with -c in commandline (ignored)\n");
        else o_.upload = true;
        g_.u = true;
        break;
    case 'h':
        return false;
    }
    return true;
}

// Position of `c` in the option string, or npos. ':' is never an option.
std::size_t find_option(char c) {
    if (c == ':') return std::string_view::npos;
    return option_string.find(c);
}

}  // namespace

int parse_route_number(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    long long v = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        v = v * 10 + (text[i] - '0');
        if (v > static_cast<long long>(INT_MAX) + 1) v = static_cast<long long>(INT_MAX) + 1;
    }
    if (negative) v = -v;
    if (v > INT_MAX) v = INT_MAX;
    if (v < INT_MIN) v = INT_MIN;
    return static_cast<int>(v);
}

OptionsResult parse_options(Options& opt, int argc, const char* const* argv, std::FILE* warn) {
    const char* prog = argc > 0 && argv[0] ? argv[0] : program_name;
    OptionReader reader(opt, warn);
    int index = 1;
    std::size_t pos = 0;  // within argv[index]; 0 = at the start of a word
    while (index < argc) {
        const char* word = argv[index];
        if (pos == 0) {
            if (word[0] != '-' || word[1] == '\0') break;
            if (word[1] == '-' && word[2] == '\0') break;  // "--"
            pos = 1;
        }
        char letter = word[pos++];
        std::size_t at = find_option(letter);
        if (at == std::string_view::npos) {
            std::fprintf(warn, "%s: illegal option -- %c\n", prog, letter);
            return OptionsResult::usage_error;
        }
        const char* arg = nullptr;
        if (at + 1 < option_string.size() && option_string[at + 1] == ':') {
            if (word[pos] != '\0') {
                arg = word + pos;
                ++index;
            } else if (index + 1 < argc) {
                arg = argv[index + 1];
                index += 2;
            } else {
                std::fprintf(warn, "%s: option requires an argument -- %c\n", prog, letter);
                return OptionsResult::usage_error;
            }
            pos = 0;
        } else if (word[pos] == '\0') {
            ++index;
            pos = 0;
        }
        if (!reader.take(letter, arg)) return OptionsResult::help;
    }
    return OptionsResult::proceed;
}

OptionsResult reconcile_options(Options& o, const Config& cfg, int& dd_output, std::FILE* warn) {
    auto say = [warn](const char* text) { std::fputs(text, warn); };

    if (o.waypoint_name) o.waypoints = true;
    if (o.track_name) o.tracks = true;
    if (o.route_number != -1) o.routes = true;

    if (o.upload) {
        if (o.datum || o.grid || o.zone) {
            say("datum and grid parameters are for download and conversion only (ignored)\n\n");
            o.datum.reset();
            o.grid.reset();
            o.zone.reset();
        }
        if (!o.file) {
            say("missing input file for upload\n\n");
            return OptionsResult::missing_upload_file;
        }
    }

    if (o.wpplus && !o.upload && !o.convert && !o.selection()) {
        say("-y is for download and conversion only\n\n");
        o.wpplus = false;
    }

    if (!o.upload) {
        if (!o.datum) o.datum = cfg.datum;
        if (!o.grid) {
            if (o.force_dms) {
                dd_output = 0;
            } else if (o.force_dd) {
                dd_output = 1;
            } else {
                o.grid = cfg.grid;
                if (!o.zone) o.zone = cfg.zone;
            }
        }
        if (o.wpplus) {
            if (o.datum && *o.datum != "WGS84") {
                say("WP+ format currently supports WGS84 datum only\n\n");
                o.datum.reset();
            }
            if (o.grid && *o.grid != "UTM") {
                say("WP+ format supports UTM grid only\n\n");
                o.grid = "UTM";
                o.zone.reset();
            }
        }
        if (o.ozi) {
            if (o.datum && *o.datum != "WGS84") {
                say("OziExplorer output currently supports WGS84 datum only\n\n");
                o.datum.reset();
            }
            if (o.grid) {
                say("OziExplorer file format is lon/lat only (no grid)\n\n");
                o.grid.reset();
                o.zone.reset();
            }
        }
        if (o.gpx) {
            if (o.datum && *o.datum != "WGS84") {
                say("GPX output currently supports WGS84 datum only\n\n");
                o.datum.reset();
            }
            if (o.grid) {
                say("GPX file format is lon/lat only (no grid)\n\n");
                o.grid.reset();
                o.zone.reset();
            }
        }
    }

    if (o.zone && !o.grid) {
        say("grid not specified, zone ignored\n\n");
        o.zone.reset();
    }
    return OptionsResult::proceed;
}

void write_usage(std::FILE* f) {
    std::fprintf(f,
                 "%s %s - waypoints, routes and tracks between Garmin GPS receivers and files\n"
                 "This program is free software and comes with ABSOLUTELY NO WARRANTY.\n\n",
                 program_name, VELMOR_VERSION);
    std::fputs("usage:\t", f);
    std::fprintf(f, "%s <options>\n", program_name);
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
    std::fflush(f);
}

}  // namespace core
