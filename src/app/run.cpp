// SPDX-License-Identifier: MIT
#include "app/run.hpp"

#include <filesystem>
#include <optional>
#include <system_error>

#include "app/file_formats.hpp"
#include "core/config.hpp"
#include "core/options.hpp"

namespace app {

namespace {

// Settings of the configuration that the command line may override.
void apply_config(Run& r) {
    if (r.config.text_marks) r.style.dms_marks.set_text();
    if (r.config.dec_deg) r.style.dd_output = 1;
}

void apply_options(Run& r) {
    const core::Options& o = r.options;
    if (o.no_warnings) r.reporter.quiet = true;
    if (o.marks_symbols) r.style.dms_marks.set_symbols();
    if (o.marks_text) r.style.dms_marks.set_text();
    if (o.port) r.config.port = *o.port;
    if (o.speed) r.config.speed = *o.speed;
    if (o.rollover) r.config.rollover = *o.rollover;
    if (o.ozi_time) r.config.ozi_time = *o.ozi_time;
}

// A found file as an absolute path with links resolved, so that the user
// sees where it really is.
std::string real_path(const std::string& path) {
    // The error_code overloads report a failure in ec instead of throwing; a path that cannot be
    // resolved comes back as it was given.
    std::error_code ec;
    std::filesystem::path p = std::filesystem::weakly_canonical(std::filesystem::absolute(path, ec), ec);
    return ec ? path : p.string();
}

// --version: the versions, and the configuration and databases this run
// would use.
void write_version(Run& r, const std::optional<std::string>& config_file) {
    std::FILE* out = stdout;
    // The library's release as its package files give it, then the name it
    // calls itself by.
    std::fprintf(out, "%s %s\nterrakit %s (%s)\n", core::program_name, core::program_version(), terrakit::tk_release(),
                 terrakit::tk_version());
    std::fputs("licence: MIT, free software without warranty (the LICENSE file of the source)\n", out);
    std::fprintf(out, "configuration: %s\n", config_file ? real_path(*config_file).c_str() : "none found");
    std::optional<std::string> dir;
    bool one_dir = true;
    std::string lines;
    for (const char* name : {"ell.cfg", "datum.cfg", "grid.cfg"}) {
        std::optional<std::string> found = terrakit::tk_locate_file(r.geodesy, name);
        std::string where = found ? real_path(*found) : "not found";
        lines += std::string("  ") + name + ": " + where + "\n";
        std::string parent = found ? std::filesystem::path(where).parent_path().string() : "";
        if (!dir) dir = parent;
        if (!found || parent != *dir) one_dir = false;
    }
    if (one_dir) std::fprintf(out, "databases: %s\n", dir->c_str());
    else std::fprintf(out, "databases:\n%s", lines.c_str());
    std::fputs(format_lines().c_str(), out);
}

}  // namespace

int run(Run& r, int argc, char** argv) {
    const InstallLayout layout = install_layout();

    r.style.dms_marks.set_symbols();
    init_geodesy(r, layout.data_dir);
    std::optional<std::string> config_file = core::load_config(r.reporter, r.config, layout.system_config);
    apply_config(r);

    switch (core::parse_options(r.options, argc, argv, r.reporter)) {
    case core::OptionsResult::help:
        core::write_usage(stdout);
        return 0;
    case core::OptionsResult::full_help:
        core::write_help(stdout, {core::user_config_file(), layout.system_config, layout.data_dir, output_option_help()});
        return 0;
    case core::OptionsResult::version:
        write_version(r, config_file);
        return 0;
    case core::OptionsResult::usage_error:
        r.reporter.write_line(core::usage_hint);
        return 255;
    default:
        break;
    }
    if (r.options.list) return list_names(r);
    const bool datum_typed = r.options.datum.has_value();
    if (core::reconcile_options(r.options, r.config, r.style.dd_output, r.reporter) ==
        core::OptionsResult::missing_upload_file) {
        r.reporter.write_line(core::usage_hint);
        return 255;
    }
    apply_options(r);
    // The character set of files without one of their own: the command
    // line's, else the configuration's, else ISO-8859-1.
    if (const std::optional<std::string>& name = r.options.charset ? r.options.charset : r.config.charset) {
        std::optional<core::Charset> cs = core::Charset::open(*name);
        if (!cs) {
            r.reporter.write_line("unknown character set: " + *name);
            r.reporter.write_line(core::usage_hint);
            return 255;
        }
        r.charset = std::move(*cs);
    }
    {
        core::LocalClock clock;
        std::optional<std::string> error = filters::make_plan(r.options, clock, r.filters);
        if (!error) error = check_filters(r.filters);
        if (error) {
            r.reporter.write_line(*error);
            r.reporter.write_line(core::usage_hint);
            return 255;
        }
    }
    if (!r.options.upload) match_output_names(r, datum_typed);

    int status = r.options.convert ? conversion_mode(r) : receiver_mode(r);
    // A job that went on after an error still ends with its status.
    return status == 0 && r.reporter.failed ? 255 : status;
}

}  // namespace app
