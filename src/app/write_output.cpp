// SPDX-License-Identifier: MIT
#include "app/write_output.hpp"

#include <cassert>

#include "app/file_formats.hpp"
#include "app/select.hpp"
#include "core/prompt.hpp"

namespace app {

core::AskFn overwrite_answer(const Run& r) {
    bool force = r.options.force.value_or(r.config.force);
    // Only an explicit false matches, because an unset optional does not compare equal to false. A
    // configured force of false therefore falls through to the empty function instead of refusing.
    if (r.options.force == false) return [](std::string_view) { return core::Answer::never; };
    if (force) return [](std::string_view) { return core::Answer::yes; };
    return {};
}

std::optional<std::string> output_file(const core::Options& o) {
    // After this, "-" cannot be told from a missing -f: both give nullopt.
    if (o.file && *o.file == "-") return std::nullopt;
    return o.file;
}

int write_output(Run& r, const Origin& origin) {
    const core::Options& o = r.options;
    const FileFormat& format = output_format(o);
    // The selection points into r.store, so the store's records must stay in place until
    // format.write has returned.
    const formats::Selection sel = select_records(r.reporter, r.store, o, format);
    formats::WriteOptions w;
    w.file = output_file(o);
    w.ask = overwrite_answer(r);
    w.form = o.grid ? formats::CoordForm::grid : formats::CoordForm::latlon;
    w.from_device = origin.from_device;
    w.device_info = origin.device_info;
    w.device_time = origin.device_time;
    w.style = r.style;
    w.limits = r.caps.device_limits;
    w.config = r.config;
    // Passed by address, so r.charset must not be replaced while w is in use.
    w.charset = &r.charset;
    // No writer gives a NaN or an infinity back as itself: the readers and
    // the download have made them absent.
    assert(core::all_finite(r.store));
    return format.write(r.reporter, r.store, sel, w) == formats::WriteStatus::written ? 0 : 255;
}

}  // namespace app
