// SPDX-License-Identifier: MIT
// A reader's result as the loader reports it, for the tests of the readers.
#pragma once

#include <string_view>

#include "app/file_formats.hpp"
#include "app/load.hpp"

namespace testsupport {

// 0 when the file was read, -1 when not; the parse error line of a
// malformed file written to `rep`, as the loader writes it.
inline int loaded(core::Reporter& rep, core::Format format, const formats::ReadResult& r, std::string_view file) {
    if (r.status == formats::ReadResult::Status::malformed)
        for (const app::FileFormat& f : app::file_formats())
            if (f.id == format) app::report_malformed(rep, f, r.error, file);
    return r.ok() ? 0 : -1;
}

}  // namespace testsupport
