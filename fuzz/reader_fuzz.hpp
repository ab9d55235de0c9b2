// SPDX-License-Identifier: MIT
// What every reader target checks besides crashes and hangs: a reader that
// gives up after recognising its format says where and why, one that ends
// the run has said why; a file it accepts puts only finite values into the store.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <cstdlib>
#include <string>

#include "core/messages.hpp"
#include "core/store.hpp"
#include "formats/reader.hpp"
#include "terrakit/context.hpp"

namespace fuzzing {

// The shipped databases of the source tree, with the program's limits.
inline void use_shipped_databases(terrakit::Context& tk) {
    std::string dir = VELMOR_SOURCE_DIR "/data/";
    tk.ell_path = dir + "ell.cfg";
    tk.datum_path = dir + "datum.cfg";
    tk.grid_path = dir + "grid.cfg";
    tk.progname = "velmor";
    tk.eps_ch = tk.eps_tm = 1e-8L;
}

// The bytes as a file a reader can take.
inline std::FILE* as_file(const std::uint8_t* data, std::size_t size) {
    std::FILE* f = std::tmpfile();
    if (!f) std::abort();
    if (size) std::fwrite(data, 1, size, f);
    std::rewind(f);
    return f;
}

// Diagnostics kept to see whether anything was said.
struct Said {
    char* text = nullptr;
    std::size_t size = 0;
    std::FILE* f = open_memstream(&text, &size);
    ~Said() {
        std::fclose(f);
        std::free(text);
    }
    bool anything() {
        std::fflush(f);
        return size > 0;
    }
};

inline void finite_or_abort(double v, const char* what) {
    if (std::isfinite(v)) return;
    std::fprintf(stderr, "non-finite %s in the store\n", what);
    std::abort();
}

inline void finite_or_abort(const std::optional<double>& v, const char* what) {
    if (v) finite_or_abort(*v, what);
}

inline void check_point(const core::Waypoint& w) {
    finite_or_abort(w.lat, "latitude");
    finite_or_abort(w.lon, "longitude");
    finite_or_abort(w.alt, "altitude");
    finite_or_abort(w.grid_position().northing, "northing");
    finite_or_abort(w.grid_position().easting, "easting");
    finite_or_abort(w.grid_position().alt, "grid altitude");
    finite_or_abort(w.details().distance, "distance");
    if (w.has_extra()) {
        finite_or_abort(w.details().proximity, "proximity");
        finite_or_abort(w.details().depth, "depth");
        finite_or_abort(w.details().temperature, "temperature");
    }
}

inline void check_store(const core::Store& s) {
    for (const core::Waypoint* w : s.waypoint_list) check_point(*w);
    for (const core::Route* r : s.route_list)
        for (const core::Waypoint* w : r->points) check_point(*w);
    for (const core::Track* t : s.track_list)
        for (const core::Waypoint* w : t->points) check_point(*w);
}

// Runs `read` on the bytes with the checks above.
template <typename Read>
void run_reader(const std::uint8_t* data, std::size_t size, terrakit::Context* geodesy, Read read) {
    std::FILE* in = as_file(data, size);
    Said said;
    core::Reporter rep(said.f);
    core::Store store;
    core::NameLimits limits;
    if (geodesy) geodesy->err = said.f;
    formats::ReadResult result;
    bool ended = false;
    try {
        result = read(formats::ReadInput{rep, store, limits, in, "fuzz", geodesy});
    } catch (const core::FatalExit&) {
        ended = true;
    } catch (const terrakit::FatalError&) {
        ended = true;
    }
    std::fclose(in);
    if (ended && !said.anything()) {
        std::fprintf(stderr, "the reader ended the run without a message\n");
        std::abort();
    }
    if (!ended && result.status == formats::ReadResult::Status::malformed &&
        (result.error.reason.empty() || result.error.line <= 0)) {
        std::fprintf(stderr, "the reader refused the file without a place and a reason\n");
        std::abort();
    }
    if (!ended && result.ok()) check_store(store);
    if (geodesy) geodesy->err = stderr;
}

}  // namespace fuzzing
