// SPDX-License-Identifier: MIT
// A fresh library context whose messages are captured, for the terrakit
// tests.
#pragma once

#include <string>

#include "fixtures.hpp"
#include "terrakit/terrakit.hpp"

namespace tktest {

struct Tk {
    testsupport::Capture cap;
    terrakit::Context ctx;

    Tk() {
        ctx.err = cap.f;
        ctx.progname = "velmor";
        ctx.data_dirs.clear();
    }

    std::string messages() { return cap.text(); }

    // The databases of the source tree, with the program's two limits.
    void use_real_databases() {
        testsupport::use_source_databases(ctx);
        ctx.eps_ch = 1e-8L;
        ctx.eps_tm = 1e-8L;
    }
};

inline terrakit::real rad(long double deg) { return deg * terrakit::PI / 180; }
inline terrakit::real deg(long double r) { return r * 180 / terrakit::PI; }
inline terrakit::real dms(long double d, long double m, long double s) { return rad(d + m / 60 + s / 3600); }

}  // namespace tktest
