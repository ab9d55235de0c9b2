// SPDX-License-Identifier: MIT
// Named coordinate variables: the store, its lookup modes, anonymous names
// and deletion.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "terrakit/types.hpp"

namespace terrakit {

struct Context;

enum Mode { TK_DEFINE = 1450, TK_REQUIRE = 1451, TK_LOOKUP = 1452 };
enum Kind { TK_LBH = 2048, TK_XYZ = 2049, TK_NEH = 2050, TK_M = 2051, TK_A = 2052 };

// One table per kind. Records sit behind unique_ptr so that a pointer to a
// variable (and the field scalars that point into it) stays valid while
// other variables come and go.
struct Variables {
    template <typename T>
    using Table = std::unordered_map<std::string, std::unique_ptr<T>>;
    Table<Xyz> xyz;
    Table<Lbh> lbh;
    Table<Neh> neh;
    Table<Tdt> tdt;
    Table<Scalar> m;
    Table<Scalar> a;

    std::size_t size() const { return xyz.size() + lbh.size() + neh.size() + tdt.size() + m.size() + a.size(); }
};

// Define resets (or creates) the variable; require ends the run when it is
// missing; lookup gives none.
Xyz* tk_xyz_var(Context& ctx, const std::string& name, int mode);
Lbh* tk_lbh_var(Context& ctx, const std::string& name, int mode);
Neh* tk_neh_var(Context& ctx, const std::string& name, int mode);
Tdt* tk_tdt_var(Context& ctx, const std::string& name, int mode);
// Scalars give the value they stand for: the target field when set.
real* tk_m_var(Context& ctx, const std::string& name, int mode);
real* tk_a_var(Context& ctx, const std::string& name, int mode);

// Anonymous variables ("0_", "00_", ... or "0" + the source's name), a
// copy of the source when one is given.
Xyz* tk_new_xyz(Context& ctx, const Xyz* source);
Lbh* tk_new_lbh(Context& ctx, const Lbh* source);
Neh* tk_new_neh(Context& ctx, const Neh* source);
Tdt* tk_new_tdt(Context& ctx, const Tdt* source);

// 0 when deleted; -1 after a non-fatal message otherwise.
int tk_delete_var(Context& ctx, int kind, const std::string& name);

}  // namespace terrakit
