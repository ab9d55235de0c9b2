// SPDX-License-Identifier: MIT
// The command line: getopt-style parsing with the conflict warnings, the
// reconciliation with the configured defaults, and the usage text.
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "core/messages.hpp"
#include "core/settings.hpp"

namespace core {

inline constexpr std::string_view option_string = "sSxXhHuUmMnNyYoOeEjkrR:wW:tT:f:F:d:D:g:G:z:Z:c:C:pPiIlL";

enum class OptionsResult {
    proceed,              // go on with the job
    help,                 // -h: usage, exit 0
    full_help,            // --help: the full help on standard output, exit 0
    version,              // --version: versions and files in use, exit 0
    usage_error,          // unknown option or missing argument: usage, exit 255
    missing_upload_file,  // -u without -f: usage, exit 255
};

// Reads argv[1..] with POSIX getopt conventions (options end at the first
// word that is not one, or after "--"), and GNU long options beside the
// letters (--name, --name=value, --name value, an unambiguous abbreviation).
// Conflict warnings and the getopt messages are lines of `rep` (not
// dropped by -i).
OptionsResult parse_options(Options& opt, int argc, const char* const* argv, Reporter& rep);

// The steps after the last option: implied selections, upload and format
// restrictions, configured datum, grid and zone. `dd_output` holds the
// configured DMS/DD choice and is changed by -n/-m.
OptionsResult reconcile_options(Options& opt, const Config& cfg, int& dd_output, Reporter& rep);

// The version of this build ("0.1.0").
const char* program_version();

// Banner, "usage:" line, the option list and the line that points to
// --help.
void write_usage(std::FILE* f);

// After a usage error, in place of the usage text (standard error carries
// messages only).
inline constexpr const char* usage_hint = "try 'velmor -h' for the usage, 'velmor --help' for every option";

// Where the configuration file and the databases are looked for, and the
// output formats, as the full help lists them.
struct SearchPlaces {
    std::string user_config;    // the user's velmor.cfg; empty without HOME
    std::string system_config;  // the install prefix's velmor.cfg
    std::string data_dir;       // the installed databases
    std::string output_options;  // the lines of the output format options
};

// The full help of --help: every option, the files searched, the exit
// statuses.
void write_help(std::FILE* f, const SearchPlaces& places);

// The value of --speed or "speed:": one of line_rates, or speed_auto for
// "auto"; nullopt for anything else.
std::optional<int> parse_speed(std::string_view text);

// The route number of -R: leading blanks, an optional sign and digits, and
// nothing after them; nullopt for any other text. Out-of-range values
// saturate.
std::optional<int> parse_route_number(std::string_view text);

}  // namespace core
