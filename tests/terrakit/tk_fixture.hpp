// A fresh library context whose messages are captured, for the terrakit
// tests.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

#include "process.hpp"
#include "terrakit/terrakit.hpp"

namespace tktest {

struct Tk {
    terrakit::Context ctx;
    char* buf = nullptr;
    std::size_t len = 0;

    Tk() {
        ctx.err = open_memstream(&buf, &len);
        ctx.progname = "velmor";
        ctx.data_dirs.clear();
    }
    ~Tk() {
        std::fclose(ctx.err);
        std::free(buf);
    }
    Tk(const Tk&) = delete;
    Tk& operator=(const Tk&) = delete;

    std::string messages() {
        std::fflush(ctx.err);
        return std::string(buf, len);
    }

    // The databases of the source tree, with the program's two limits.
    void use_real_databases() {
        std::string dir = testsupport::source_dir() + "/data/";
        ctx.ell_path = dir + "ell.cfg";
        ctx.datum_path = dir + "datum.cfg";
        ctx.grid_path = dir + "grid.cfg";
        ctx.eps_ch = 1e-8L;
        ctx.eps_tm = 1e-8L;
    }
};

inline terrakit::real rad(long double deg) { return deg * terrakit::PI / 180; }
inline terrakit::real deg(long double r) { return r * 180 / terrakit::PI; }
inline terrakit::real dms(long double d, long double m, long double s) { return rad(d + m / 60 + s / 3600); }

}  // namespace tktest
