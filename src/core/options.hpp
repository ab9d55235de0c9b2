// The command line: getopt-style parsing with the conflict warnings, the
// reconciliation with the configured defaults, and the usage text.
#pragma once

#include <cstdio>
#include <string_view>

#include "core/settings.hpp"

namespace core {

inline constexpr std::string_view option_string = "sSxXhHuUmMnNyYoOeErR:wW:tT:f:F:d:D:g:G:z:Z:c:C:pPiIlL";

enum class OptionsResult {
    proceed,              // go on with the job
    help,                 // -h: usage, exit 0
    usage_error,          // unknown letter or missing argument: usage, exit 255
    missing_upload_file,  // -u without -f: usage, exit 0
};

// Reads argv[1..] with POSIX getopt conventions (options end at the first
// word that is not one, or after "--"). Conflict warnings and the getopt
// messages go to `warn` as they stand; the getopt messages name argv[0].
OptionsResult parse_options(Options& opt, int argc, const char* const* argv, std::FILE* warn);

// The steps after the last option: implied selections, upload and format
// restrictions, configured datum, grid and zone. `dd_output` holds the
// configured DMS/DD choice and is changed by -n/-m.
OptionsResult reconcile_options(Options& opt, const Config& cfg, int& dd_output, std::FILE* warn);

// Banner, "usage:" line and the option list.
void write_usage(std::FILE* f);

// A decimal integer the way -R reads it: optional sign, digits, the rest
// ignored; no digits give 0. Out-of-range values saturate.
int parse_route_number(std::string_view text);

}  // namespace core
