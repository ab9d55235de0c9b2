// SPDX-License-Identifier: MIT
// The file formats, each once: how a file of it is recognised and read, how
// it is chosen for output and written, and what it can hold. Loading, the
// output option, --help and --version work from this table; a new format is
// a folder under src/formats and one row here.
#pragma once

#include <cstddef>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>

#include "core/settings.hpp"
#include "core/store.hpp"
#include "formats/reader.hpp"
#include "formats/writer.hpp"

namespace app {

// How a reader is offered a file.
enum class Recognition {
    by_content,  // its test of the first bytes picks it, before any preprocessor
    by_reading,  // tried in table order on the (preprocessed) file; it gives up quietly on a file not its own
};

// A filter (-W, -R, -T) that matches nothing is named in a message; the
// native file names a missing route or track only when the store has some,
// and never a missing waypoint.
enum class MissingRecords { named, named_in_native_sections };

// The order of the sections in the file, which is the order in which the
// selection names missing records.
enum class SectionOrder { routes_first, waypoints_first };

// Lengths of texts the format keeps; 0: no limit of its own.
struct TextLimits {
    std::size_t name = 0;
    std::size_t comment = 0;
    std::size_t route_name = 0;
};

struct FileFormat {
    core::Format id = core::Format::none;
    std::string_view name = {};  // short name, as --version lists it
    std::string_view title = {};  // as --help names the output
    // The output option: the Options member it sets, its letter and long
    // name; no member for the default output.
    bool core::Options::*chosen_by = nullptr;
    char letter = 0;
    std::string_view long_name = {};
    std::string_view extensions = {};  // of the files written, as the -f name gets them
    Recognition recognition = Recognition::by_reading;
    bool (*looks_like)(std::FILE* in) = nullptr;  // by_content only
    formats::ReadFn read = nullptr;
    formats::WriteFn write = nullptr;
    std::string_view charset = {};  // of the texts in the file
    TextLimits limits = {};
    MissingRecords missing = MissingRecords::named;
    SectionOrder order = SectionOrder::routes_first;
    // How its parse errors name the file: "<reason> in line L while
    // processing <kind> file F", or, for a format that counts columns,
    // "<kind> error in line L column C: <reason> while processing ...".
    std::string_view kind_in_messages = {};
    bool bell_on_parse_error = false;
};

std::span<const FileFormat> file_formats();

// The format the options choose for output: the row whose option is set,
// else the default output.
const FileFormat& output_format(const core::Options& o);

// The message of a parse error in the file `file` of format `f`.
std::string parse_error_message(const FileFormat& f, const formats::ParseError& e, std::string_view file);

// The --help lines of the output options ("  -e, --gpx          a GPX file").
std::string output_option_help();

// The --version lines: one per format with its option, files, character
// set and limits.
std::string format_lines();

}  // namespace app
