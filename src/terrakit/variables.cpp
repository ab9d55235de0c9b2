// SPDX-License-Identifier: MIT
#include "terrakit/variables.hpp"

#include "terrakit/context.hpp"

namespace terrakit {

namespace {

// Every value of `source` into `v`, which keeps its name.
template <typename T>
void copy_values(T& v, const T& source) {
    // The name is set aside first because the assignment below overwrites every member, the name
    // included.
    std::string name = std::move(v.name);
    v = source;
    v.name = std::move(name);
}

template <typename T>
void reset(T& v) {
    // The defaults come from the member initialisers in types.hpp, so a Tdt goes back to the
    // identity matrix (A11 = A22 = 1) and a Scalar loses its target.
    copy_values(v, T{});
}

// The field scalars of a variable: "<KIND>:<name>-><field>".
std::string field_name(const char* kind, const std::string& var, const char* field) {
    // For kind "LBH", variable "p1" and field "L" this gives "LBH:p1->L". Defining and erasing
    // both build the key here, so the two agree.
    std::string s = kind;
    s += ':';
    s += var;
    s += "->";
    s += field;
    return s;
}

// Enters or renews one field scalar. The key is copied into the table before the name is moved
// into the record. The reset clears any old target, so the new one is set after it.
void define_field(Variables::Table<Scalar>& table, std::string name, real* target) {
    auto& slot = table[name];
    if (!slot) {
        slot = std::make_unique<Scalar>();
        slot->name = std::move(name);
    }
    reset(*slot);
    slot->target = target;
}

// The scalars hold addresses of the variable's own members, so they must be erased together with
// it.
void define_fields(Context& ctx, Xyz& v) {
    define_field(ctx.vars.m, field_name("XYZ", v.name, "X"), &v.X);
    define_field(ctx.vars.m, field_name("XYZ", v.name, "Y"), &v.Y);
    define_field(ctx.vars.m, field_name("XYZ", v.name, "Z"), &v.Z);
}
// The angles L and B go into table `a`, the height into table `m`.
void define_fields(Context& ctx, Lbh& v) {
    define_field(ctx.vars.a, field_name("LBH", v.name, "L"), &v.L);
    define_field(ctx.vars.a, field_name("LBH", v.name, "B"), &v.B);
    define_field(ctx.vars.m, field_name("LBH", v.name, "H"), &v.H);
}
void define_fields(Context& ctx, Neh& v) {
    define_field(ctx.vars.m, field_name("NEH", v.name, "N"), &v.N);
    define_field(ctx.vars.m, field_name("NEH", v.name, "E"), &v.E);
    define_field(ctx.vars.m, field_name("NEH", v.name, "H"), &v.H);
}
// These two types have no field scalars; the empty overloads let `var` serve them as well.
void define_fields(Context&, Tdt&) {}
void define_fields(Context&, Scalar&) {}

// Shared access for all the tables. TK_DEFINE creates the record or resets an existing one in
// place, so its address stays the same. TK_REQUIRE treats a missing name as fatal with
// `missing_code`, while TK_LOOKUP returns null for it.
template <typename T>
T* var(Context& ctx, Variables::Table<T>& table, const std::string& name, int mode, int missing_code) {
    switch (mode) {
    case TK_DEFINE:
        return tk_guard_memory(ctx, [&] {
            auto& slot = table[name];
            if (!slot) {
                slot = std::make_unique<T>();
                slot->name = name;
            }
            reset(*slot);
            // Needs the name set above, since the field keys are built from it.
            define_fields(ctx, *slot);
            return slot.get();
        });
    case TK_REQUIRE:
    case TK_LOOKUP: {
        auto it = table.find(name);
        if (it != table.end()) return it->second.get();
        if (mode == TK_REQUIRE) tk_fatal(ctx, missing_code, name);
        return nullptr;
    }
    default: tk_fatal(ctx, TK_MSG_TEXT, "invalid mode");
    }
}

// Gives the address of the number itself. For a field scalar that is the member of the coordinate
// variable, so a write through "XYZ:p->X" changes p. TK_DEFINE has just reset the record, target
// included, so it yields the scalar's own value.
real* scalar(Context& ctx, Variables::Table<Scalar>& table, const std::string& name, int mode, int code) {
    Scalar* s = var(ctx, table, name, mode, code);
    if (!s) return nullptr;
    if (mode != TK_DEFINE && s->target) return s->target;
    return &s->value;
}

// Puts "0" in front until the name is free: a source "p" gives "0p", or "00p" if that is taken;
// without a source it starts from "0_".
template <typename T>
std::string anonymous_name(const Variables::Table<T>& table, const T* source) {
    std::string name = source ? "0" + source->name : std::string("0_");
    while (table.count(name)) name.insert(name.begin(), '0');
    return name;
}

void erase_field(Variables::Table<Scalar>& table, const char* kind, const std::string& var, const char* field) {
    table.erase(field_name(kind, var, field));
}

}  // namespace

Xyz* tk_xyz_var(Context& ctx, const std::string& name, int mode) {
    return var(ctx, ctx.vars.xyz, name, mode, TK_NOT_XYZ);
}
Lbh* tk_lbh_var(Context& ctx, const std::string& name, int mode) {
    return var(ctx, ctx.vars.lbh, name, mode, TK_NOT_LBH);
}
Neh* tk_neh_var(Context& ctx, const std::string& name, int mode) {
    return var(ctx, ctx.vars.neh, name, mode, TK_NOT_NEH);
}
Tdt* tk_tdt_var(Context& ctx, const std::string& name, int mode) {
    return var(ctx, ctx.vars.tdt, name, mode, TK_NOT_TDT);
}
real* tk_m_var(Context& ctx, const std::string& name, int mode) {
    return scalar(ctx, ctx.vars.m, name, mode, TK_NOT_M);
}
real* tk_a_var(Context& ctx, const std::string& name, int mode) {
    return scalar(ctx, ctx.vars.a, name, mode, TK_NOT_A);
}

namespace {

// A new anonymous variable, a copy of `source` when there is one.
template <typename T>
T* new_anonymous(Context& ctx, const Variables::Table<T>& table, T* (*var)(Context&, const std::string&, int),
                 const T* source) {
    // The name is unused, so this define cannot reset `source`. The field scalars are linked here
    // and show the values copied next.
    T* v = var(ctx, anonymous_name(table, source), TK_DEFINE);
    if (source) copy_values(*v, *source);
    return v;
}

}  // namespace

Xyz* tk_new_xyz(Context& ctx, const Xyz* source) { return new_anonymous(ctx, ctx.vars.xyz, tk_xyz_var, source); }
Lbh* tk_new_lbh(Context& ctx, const Lbh* source) { return new_anonymous(ctx, ctx.vars.lbh, tk_lbh_var, source); }
Neh* tk_new_neh(Context& ctx, const Neh* source) { return new_anonymous(ctx, ctx.vars.neh, tk_neh_var, source); }
Tdt* tk_new_tdt(Context& ctx, const Tdt* source) { return new_anonymous(ctx, ctx.vars.tdt, tk_tdt_var, source); }

// Returns 0 when the variable was deleted, -1 after reporting an error.
int tk_delete_var(Context& ctx, int kind, const std::string& var_name) {
    const std::string name = var_name;  // may be the name of the variable deleted
    auto missing = [&](int code) {
        tk_error(ctx, false, code, name);
        return -1;
    };
    switch (kind) {
    case TK_LBH:
        // The variable goes first: if the name is unknown, no field scalar is touched. The erased
        // fields must match those `define_fields` enters, table by table.
        if (!ctx.vars.lbh.erase(name)) return missing(TK_NOT_LBH);
        erase_field(ctx.vars.a, "LBH", name, "L");
        erase_field(ctx.vars.a, "LBH", name, "B");
        erase_field(ctx.vars.m, "LBH", name, "H");
        return 0;
    case TK_XYZ:
        if (!ctx.vars.xyz.erase(name)) return missing(TK_NOT_XYZ);
        erase_field(ctx.vars.m, "XYZ", name, "X");
        erase_field(ctx.vars.m, "XYZ", name, "Y");
        erase_field(ctx.vars.m, "XYZ", name, "Z");
        return 0;
    case TK_NEH:
        if (!ctx.vars.neh.erase(name)) return missing(TK_NOT_NEH);
        erase_field(ctx.vars.m, "NEH", name, "N");
        erase_field(ctx.vars.m, "NEH", name, "E");
        erase_field(ctx.vars.m, "NEH", name, "H");
        return 0;
    // Deleting a field scalar removes only that entry; the coordinate it stood for keeps its
    // value.
    case TK_M:
        if (!ctx.vars.m.erase(name)) return missing(TK_NOT_M);
        return 0;
    case TK_A:
        if (!ctx.vars.a.erase(name)) return missing(TK_NOT_A);
        return 0;
    default: tk_error(ctx, false, TK_MSG_TEXT, "no such type"); return -1;
    }
}

}  // namespace terrakit
