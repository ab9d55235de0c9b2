#include "app/run.hpp"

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
}

}  // namespace

int run(Run& r, int argc, char** argv) {
    std::FILE* err = r.reporter.stream();

    r.style.dms_marks.set_symbols();
    init_geodesy(r);
    core::load_config(r.reporter, r.config);
    apply_config(r);

    switch (core::parse_options(r.options, argc, argv, err)) {
    case core::OptionsResult::help:
        core::write_usage(err);
        return 0;
    case core::OptionsResult::usage_error:
        core::write_usage(err);
        return 255;
    default:
        break;
    }
    if (core::reconcile_options(r.options, r.config, r.style.dd_output, err) ==
        core::OptionsResult::missing_upload_file) {
        core::write_usage(err);
        return 0;
    }
    apply_options(r);

    int status = r.options.convert ? conversion_mode(r) : receiver_mode(r);
    // A job that went on after an error still ends with its status.
    return status == 0 && r.reporter.failed ? 255 : status;
}

}  // namespace app
