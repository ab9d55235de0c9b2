// SPDX-License-Identifier: MIT
#include <cstdlib>

#include "app/run.hpp"

namespace app {

int geodesy_exit_status(terrakit::Failure why) { return why == terrakit::Failure::unreadable_database ? 2 : 255; }

// The library reports as velmor, converges to 1e-8 in its two projection
// searches, and ends a run the way velmor does, so that destructors run.
void init_geodesy(Run& r, const std::string& data_dir) {
    r.geodesy.progname = core::program_name;
    r.geodesy.eps_ch = 1e-8L;
    r.geodesy.eps_tm = 1e-8L;
    r.geodesy.write_line = [&rep = r.reporter](std::string_view text, bool bell) { rep.write_line(text, bell); };
    r.geodesy.on_fatal = [](terrakit::Failure why) { throw core::FatalExit{geodesy_exit_status(why)}; };
    r.geodesy.data_dirs.clear();
    const char* own = std::getenv("VELMOR_DATA");
    if (own && own[0]) r.geodesy.data_dirs.emplace_back(own);
    if (!data_dir.empty()) r.geodesy.data_dirs.push_back(data_dir);
}

}  // namespace app
