// SPDX-License-Identifier: MIT
// The native data file writer: header, statistics, then the route,
// waypoint and track sections of the store.
#pragma once

#include <cstdint>
#include <string>

#include "formats/writer.hpp"

namespace formats::native {

// Writes the selected records: header (a download names the receiver and
// its clock, a conversion shows the time of the run), statistics of the
// whole store, then the route, waypoint and track sections. A failure
// (output not creatable, write errors, a broken store, a time the file
// cannot hold) is reported and leaves an existing file untouched.
WriteStatus write_native(core::Reporter& rep, const core::Store& store, const Selection& sel,
                         const WriteOptions& options);

// "Tue Dec 22 14:22:29 2026\n" for `t` in UTC (the header's time line).
std::string header_time(std::int64_t t);

// "%H:%M:%S-%Y/%m/%d" of `t` in UTC with four digits of year, appended;
// false (nothing appended) for a year no file takes (core::file_year).
bool append_point_time(std::string& out, std::int64_t t);

}  // namespace formats::native
