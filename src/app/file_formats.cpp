// SPDX-License-Identifier: MIT
#include "app/file_formats.hpp"

#include "formats/gpx/reader.hpp"
#include "formats/gpx/writer.hpp"
#include "formats/geojson/reader.hpp"
#include "formats/geojson/writer.hpp"
#include "formats/kml/reader.hpp"
#include "formats/kml/writer.hpp"
#include "formats/native/reader.hpp"
#include "formats/native/writer.hpp"
#include "formats/ozi/reader.hpp"
#include "formats/ozi/writer.hpp"
#include "formats/wpplus/reader.hpp"
#include "formats/wpplus/writer.hpp"

namespace app {

namespace {

// Keeps one constant row per file format and derives from the rows the choice of output format,
// the wording of parse errors and the help and version texts. A row ties its texts and limits to
// the reader and writer functions and to the Options member that selects it for output. The row
// without such a member is the default output, and the functions below treat it apart. They only
// read the table, so they share no changing state and may be called in any order.
formats::ReadResult read_wpplus(const formats::ReadInput& in) { return formats::wpplus::read_wpplus(in); }

// Formats recognised by content come first; the others are tried in this
// order. The output options are listed in this order too. KML comes
// before GPX, which takes any other XML file for its own.
constexpr FileFormat table[] = {
    {
        .id = core::Format::kml,
        .name = "kml",
        .title = "a KML file",
        .chosen_by = &core::Options::kml,
        .letter = 'k',
        .long_name = "kml",
        .extensions = ".kml",
        .recognition = Recognition::by_content,
        .looks_like = formats::kml::looks_like_kml,
        .read = formats::kml::read_kml,
        .write = formats::kml::write_kml,
        .charset = "UTF-8",
        .order = SectionOrder::waypoints_first,
        .kind_in_messages = "KML",
    },
    {
        .id = core::Format::gpx,
        .name = "gpx",
        .title = "a GPX file",
        .chosen_by = &core::Options::gpx,
        .letter = 'e',
        .long_name = "gpx",
        .extensions = ".gpx",
        .recognition = Recognition::by_content,
        .looks_like = formats::gpx::looks_like_gpx,
        .read = formats::gpx::read_gpx,
        .write = formats::gpx::write_gpx,
        .charset = "UTF-8",
        .order = SectionOrder::waypoints_first,
        .kind_in_messages = "GPX",
    },
    {
        .id = core::Format::geojson,
        .name = "geojson",
        .title = "a GeoJSON file",
        .chosen_by = &core::Options::geojson,
        .letter = 'j',
        .long_name = "geojson",
        .extensions = ".geojson",
        .recognition = Recognition::by_content,
        .looks_like = formats::geojson::looks_like_geojson,
        .read = formats::geojson::read_geojson,
        .write = formats::geojson::write_geojson,
        .charset = "UTF-8",
        .order = SectionOrder::waypoints_first,
        .kind_in_messages = "GeoJSON",
    },
    {
        .id = core::Format::native,
        .name = "native",
        .title = "the native data file",
        .read = formats::native::read_native,
        .write = formats::native::write_native,
        .charset = "bytes as read",
        .missing = MissingRecords::named_in_native_sections,
        .kind_in_messages = "VELMOR",
    },
    {
        .id = core::Format::ozi,
        .name = "ozi",
        .title = "OziExplorer files",
        .chosen_by = &core::Options::ozi,
        .letter = 'o',
        .long_name = "ozi",
        .extensions = ".wpt .rte .plt",
        .read = formats::ozi::read_ozi,
        .write = formats::ozi::write_ozi,
        .charset = "bytes as read",
        .kind_in_messages = "OziExplorer",
    },
    {
        .id = core::Format::wpplus,
        .name = "wpplus",
        .title = "a WP+ file",
        .chosen_by = &core::Options::wpplus,
        .letter = 'y',
        .long_name = "wpplus",
        .read = read_wpplus,
        .write = formats::wpplus::write_wpplus,
        .charset = "bytes as read",
        .limits = {formats::wpplus::name_length, formats::wpplus::comment_length, formats::wpplus::route_name_length},
        .kind_in_messages = "WP+",
        .bell_on_parse_error = true,
    },
};

}  // namespace

// The span points at the constant table itself, so it stays valid for the whole run and callers
// need not copy it.
std::span<const FileFormat> file_formats() { return table; }

// Walks the rows in table order, so when several output options are set the earliest row wins:
// with both kml and gpx set, the result is kml.
const FileFormat& output_format(const core::Options& o) {
    const FileFormat* fallback = nullptr;
    for (const FileFormat& f : table) {
        if (f.chosen_by && o.*f.chosen_by) return f;
        // Remembered rather than returned at once, because a row further down may still have its
        // option set: native stands before ozi and wpplus.
        if (!f.chosen_by) fallback = &f;
    }
    // Relies on the table holding a row without chosen_by, which native is; without one this would
    // dereference null.
    return *fallback;
}

std::string parse_error_message(const FileFormat& f, const formats::ParseError& e, std::string_view file) {
    // Copied into strings because the %s arguments below need a terminating zero, which a
    // string_view does not promise.
    const std::string kind(f.kind_in_messages), name(file);
    // A file that parses and still cannot be read names no place.
    if (e.line == 0) return core::format("%s while processing %s file %s", e.reason.c_str(), kind.c_str(), name.c_str());
    // A column of 0 or less falls through to the wording without a column.
    if (e.column > 0)
        return core::format("%s error in line %ld column %ld: %s while processing %s file %s", kind.c_str(), e.line,
                            e.column, e.reason.c_str(), kind.c_str(), name.c_str());
    return core::format("%s in line %ld while processing %s file %s", e.reason.c_str(), e.line, kind.c_str(),
                        name.c_str());
}

std::string output_option_help() {
    std::string out;
    for (const FileFormat& f : table) {
        // The default output has no letter or long name to show, so it gets no help line.
        if (!f.chosen_by) continue;
        std::string line = std::string("  -") + f.letter + ", --" + std::string(f.long_name);
        // Pads the option to 21 characters so that the titles line up: "  -e, --gpx" has 11 and
        // gains 10 spaces. It would also cut a longer one, so a long name of more than 13
        // characters loses its end and the gap before the title.
        line.resize(21, ' ');
        out += line + std::string(f.title) + "\n";
    }
    return out;
}

std::string format_lines() {
    std::string out = "formats:\n";
    for (const FileFormat& f : table) {
        out += "  " + std::string(f.name) + ":";
        // The std::string around the literal makes + append the letter; on a bare literal it would
        // move the pointer by the letter's value.
        out += f.chosen_by ? std::string(" -") + f.letter : std::string(" default output");
        if (!f.extensions.empty()) out += ", " + std::string(f.extensions);
        out += ", " + std::string(f.charset);
        const TextLimits& l = f.limits;
        // A limit of 0 means the format sets none, so it is left out instead of being printed as a
        // length of zero.
        if (l.name) out += ", names " + std::to_string(l.name);
        if (l.comment) out += ", comments " + std::to_string(l.comment);
        if (l.route_name) out += ", route names " + std::to_string(l.route_name);
        out += "\n";
    }
    return out;
}

}  // namespace app
