#include "app/write_output.hpp"

#include "app/file_formats.hpp"
#include "app/select.hpp"

namespace app {

int write_output(Run& r, const Origin& origin) {
    const core::Options& o = r.options;
    const FileFormat& format = output_format(o);
    const formats::Selection sel = select_records(r.reporter, r.store, o, format);
    formats::WriteOptions w;
    w.file = o.file;
    w.form = o.grid ? formats::CoordForm::grid : formats::CoordForm::latlon;
    w.from_device = origin.from_device;
    w.device_info = origin.device_info;
    w.device_time = origin.device_time;
    w.style = r.style;
    w.limits = r.caps.device_limits;
    w.config = r.config;
    return format.write(r.reporter, r.store, sel, w) == formats::WriteStatus::written ? 0 : 255;
}

}  // namespace app
