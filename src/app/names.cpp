// SPDX-License-Identifier: MIT
// The names a user gives (-d, -g, -z) or asks for (--list): matched to the
// databases' own spelling before any job starts, so that a typing slip
// costs no download, and told with the names that were probably meant.
#include <cstdio>

#include "app/file_formats.hpp"
#include "app/run.hpp"
#include "symbols/garmin_symbols.hpp"
#include "symbols/symbols.hpp"
#include "terrakit/datum.hpp"
#include "terrakit/grid.hpp"
#include "terrakit/named.hpp"

namespace app {

namespace {

// A path that is not set shows as "?", so messages and verbose listings keep their file part.
std::string path_text(const std::optional<std::string>& path) { return path ? *path : std::string("?"); }

// "A, B or C"
std::string choice_text(const std::vector<std::string>& names) {
    std::string text;
    // The last name is joined with " or " and the others with ", ". With three names, i = 1 adds
    // ", " and i = 2 adds " or ", since 2 + 1 == 3. Two names give "A or B", one stands alone, and
    // an empty list gives an empty text.
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i > 0) text += i + 1 == names.size() ? " or " : ", ";
        text += names[i];
    }
    return text;
}

// Ends the run for a name no database holds.
[[noreturn]] void unknown_name(Run& r, const char* kind, const std::string& typed, const std::string& file,
                               const std::vector<std::string>& near, const char* list) {
    std::string text = std::string("unknown ") + kind + " " + typed + " (in " + file + "); ";
    // `list` is pasted straight after "--list=", so it may carry further options: the zone caller
    // passes "zones -g" and the grid, which makes the hint a complete command.
    if (near.empty()) text += std::string("velmor --list=") + list + " shows them all";
    else text += "did you mean " + choice_text(near) + "?";
    r.reporter.write_line(text, true);
    core::end_run(255);
}

// `alias_of` runs parallel to `names`: a verbose listing reads alias_of[i] for each name, so it
// must be at least as long. An empty entry marks a name that is not an alias.
void print_names(Run& r, const std::vector<std::string>& names, const std::vector<std::string>& alias_of,
                 const std::string& file) {
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (!r.options.verbose) {
            std::printf("%s\n", names[i].c_str());
        } else if (alias_of[i].empty()) {
            std::printf("%s\t%s\n", names[i].c_str(), file.c_str());
        } else {
            std::printf("%s\t%s\talias of %s\n", names[i].c_str(), file.c_str(), alias_of[i].c_str());
        }
    }
}

}  // namespace

// Replaces the grid, zone and datum in the options by the databases' spelling, in that order: the
// zone is looked up within the matched grid, and the grid may set the datum that the last step
// then matches. `datum_typed` is false when the datum is absent or only a configured default. A
// zone without a grid is left as it is.
void match_output_names(Run& r, bool datum_typed) {
    core::Options& o = r.options;
    terrakit::Context& tk = r.geodesy;
    if (o.grid) {
        terrakit::NameMatch m = terrakit::tk_match_grid(tk, *o.grid);
        if (m.name.empty()) unknown_name(r, "grid", *o.grid, path_text(tk.grid_path), m.near, "grids");
        o.grid = m.name;
        if (o.zone) {
            terrakit::NameMatch z = terrakit::tk_match_zone(tk, *o.grid, *o.zone);
            if (z.name.empty())
                unknown_name(r, (*o.grid + " zone").c_str(), *o.zone, path_text(tk.grid_path), z.near,
                             ("zones -g " + *o.grid).c_str());
            o.zone = z.name;
        }
        // A national grid's coordinates mean something on its own datum
        // only: it comes before the configured default, and a -d that
        // differs is done as asked, with a warning.
        const std::string& own = terrakit::tk_find_grid(tk, *o.grid)->datum;
        // A grid that names no datum of its own leaves the datum choice untouched.
        if (!own.empty()) {
            terrakit::NameMatch typed = o.datum && datum_typed ? terrakit::tk_match_datum(tk, *o.datum)
                                                               : terrakit::NameMatch{};
            // The entries found are compared, not the spellings, so two names that lead to the
            // same entry give no warning. A typed name without a match leaves `asked` null and is
            // left to the datum check at the end.
            const terrakit::Datum* asked = typed.name.empty() ? nullptr : terrakit::tk_find_datum(tk, typed.name);
            if (!datum_typed) {
                // This replaces a configured datum too; `quiet` drops only the message, not the
                // change.
                o.datum = own;
                if (!r.reporter.quiet)
                    r.reporter.write_line(*o.grid + " coordinates are defined on " + own + ": using " + own +
                                          " (-d chooses another datum)");
            } else if (asked && asked != terrakit::tk_find_datum(tk, own)) {
                r.reporter.warning(*o.grid + " coordinates are defined on " + own + "; using " + typed.name +
                                   " as asked");
            }
        }
    }
    // WGS 84 alone needs no database: a download in it converts nothing.
    if (o.datum && *o.datum != "WGS84") {
        // The exemption is for the exact text "WGS84"; another spelling, such as "wgs84", is
        // matched here, and so is a datum just taken from the grid.
        terrakit::NameMatch m = terrakit::tk_match_datum(tk, *o.datum);
        if (m.name.empty()) unknown_name(r, "datum", *o.datum, path_text(tk.datum_path), m.near, "datums");
        o.datum = m.name;
    }
}

// Returns the exit status: 0 after a listing, 255 for a request it cannot serve. `o.list` must be
// set, as it is dereferenced unchecked.
int list_names(Run& r) {
    const core::Options& o = r.options;
    const std::string& what = *o.list;
    terrakit::Context& tk = r.geodesy;
    std::vector<std::string> alias_of;
    if (what == "datums") {
        std::vector<std::string> names = terrakit::tk_datum_names(tk, &alias_of);
        print_names(r, names, alias_of, path_text(tk.datum_path));
    } else if (what == "grids") {
        std::vector<std::string> names = terrakit::tk_grid_names(tk, &alias_of);
        print_names(r, names, alias_of, path_text(tk.grid_path));
    } else if (what == "zones") {
        // A grid given as an option comes before the configured one.
        std::optional<std::string> grid = o.grid ? o.grid : r.config.grid;
        if (!grid) {
            r.reporter.write_line("--list=zones lists the zones of a grid: give it with -g GRID", true);
            return 255;
        }
        terrakit::NameMatch m = terrakit::tk_match_grid(tk, *grid);
        if (m.name.empty()) unknown_name(r, "grid", *grid, path_text(tk.grid_path), m.near, "grids");
        std::vector<std::string> zones = terrakit::tk_zone_names(tk, m.name);
        // A grid without named zones is no error: the message is written, the loop in print_names
        // has nothing to print, and the status is 0.
        if (zones.empty()) r.reporter.write_line(m.name + " is one zone without a name: give no -z");
        // Zones come without alias information, so empty entries are supplied to match the length
        // print_names relies on.
        alias_of.assign(zones.size(), std::string());
        print_names(r, zones, alias_of, path_text(tk.grid_path));
    } else if (what == "symbols") {
        for (int i = 0; i < symbols::symbol_count; ++i) {
            const symbols::SymbolEntry& s = symbols::symbol_table[i];
            if (!o.verbose) {
                std::printf("%s\n", s.name);
                continue;
            }
            std::string garmin(symbols::garmin_symbol_name(s.number));
            std::printf("%s\t%d\t%s\n", s.name, s.number, garmin.c_str());
        }
    } else if (what == "formats") {
        for (const FileFormat& f : file_formats()) {
            std::string name(f.name);
            if (!o.verbose) {
                std::printf("%s\n", name.c_str());
                continue;
            }
            // A format with letter 'x' and long name "abc" shows as "-x, --abc"; a zero letter
            // marks the default. Starting from a std::string makes the + append the letter as a
            // character.
            std::string option = f.letter ? std::string("-") + f.letter + ", --" + std::string(f.long_name)
                                          : std::string("(the default)");
            // The title is printed by its length, so it need not end in a null character.
            std::printf("%s\t%s\t%.*s\n", name.c_str(), option.c_str(), static_cast<int>(f.title.size()),
                        f.title.data());
        }
    } else {
        r.reporter.write_line("--list=" + what + ": velmor lists datums, grids, zones, symbols or formats", true);
        return 255;
    }
    return 0;
}

}  // namespace app
