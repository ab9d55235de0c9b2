// SPDX-License-Identifier: MIT
// The variable store: modes, anonymous names, field scalars, deletion.
#include <gtest/gtest.h>

#include "tk_fixture.hpp"

using namespace terrakit;
using tktest::Tk;

namespace {

// Exercises a store that hands out typed variables by name and mode, and the operations that take
// such names instead of pointers. Each test works on a fresh Tk, so the names in use, the variable
// counts and the captured messages come from that test alone, and messages() can be compared as a
// whole text. Failures come in two kinds: some calls return null or -1, while fatal ones throw
// FatalError after writing their message.
TEST(Variables, AnonymousNames) {
    Tk t;
    EXPECT_EQ(tk_new_lbh(t.ctx, nullptr)->name, "0_");
    EXPECT_EQ(tk_new_lbh(t.ctx, nullptr)->name, "00_");
    EXPECT_EQ(tk_new_lbh(t.ctx, nullptr)->name, "000_");
    Xyz* p = tk_xyz_var(t.ctx, "P", TK_DEFINE);
    p->X = 1;
    p->Y = 2;
    p->Z = 3;
    Xyz* c1 = tk_new_xyz(t.ctx, p);
    Xyz* c2 = tk_new_xyz(t.ctx, p);
    // A copy takes its source's name with zeros put in front until the name is free: 0P is taken
    // by the first copy, so the second becomes 00P.
    EXPECT_EQ(c1->name, "0P");
    EXPECT_EQ(c2->name, "00P");
    EXPECT_EQ(c2->Z, 3);
    Neh* n = tk_neh_var(t.ctx, "Q", TK_DEFINE);
    n->grid = "UTM";
    n->zone = "32U";
    n->N = 5;
    Neh* cn = tk_new_neh(t.ctx, n);
    EXPECT_EQ(cn->name, "0Q");
    EXPECT_EQ(cn->zone, "32U");
    EXPECT_EQ(cn->N, 5);
}

TEST(Variables, ModesAndFieldScalars) {
    Tk t;
    Lbh* v = tk_lbh_var(t.ctx, "P", TK_DEFINE);
    v->B = 0.5;
    // The field scalars stand for the fields themselves.
    real* b = tk_a_var(t.ctx, "LBH:P->B", TK_REQUIRE);
    // Addresses are compared, not values: the scalar points into the record, which is why the 12
    // written below shows up in v->H.
    EXPECT_EQ(b, &v->B);
    *tk_m_var(t.ctx, "LBH:P->H", TK_LOOKUP) = 12;
    EXPECT_EQ(v->H, 12);
    EXPECT_EQ(tk_m_var(t.ctx, "LBH:P->B", TK_LOOKUP), nullptr);  // an angle, not metres
    // Defining again resets.
    EXPECT_EQ(tk_lbh_var(t.ctx, "P", TK_DEFINE), v);
    // The reset reuses the same record, so v stays valid while its B falls from 0.5 to 0.
    EXPECT_EQ(v->B, 0);
    // A failed TK_LOOKUP gives null and nothing else; the empty messages() at the end covers this
    // one and the wrong-type lookup above.
    EXPECT_EQ(tk_lbh_var(t.ctx, "none", TK_LOOKUP), nullptr);
    Tdt* d = tk_tdt_var(t.ctx, "T", TK_DEFINE);
    // A new TDT does not start as all zeros: A11 and A22 are 1.
    EXPECT_EQ(d->A11, 1);
    EXPECT_EQ(d->A22, 1);
    EXPECT_EQ(d->A12, 0);
    EXPECT_EQ(t.messages(), "");
}

TEST(Variables, RequireMissingAndBadModeAreFatal) {
    struct Case {
        std::function<void(Context&)> call;
        const char* message;
    } cases[] = {
        {[](Context& c) { tk_xyz_var(c, "X1", TK_REQUIRE); }, "X1 is not defined as XYZ variable"},
        {[](Context& c) { tk_lbh_var(c, "L1", TK_REQUIRE); }, "L1 is not defined as LBH variable"},
        {[](Context& c) { tk_neh_var(c, "N1", TK_REQUIRE); }, "N1 is not defined as NEH variable"},
        {[](Context& c) { tk_tdt_var(c, "T1", TK_REQUIRE); }, "T1 is not defined as TDT variable"},
        {[](Context& c) { tk_m_var(c, "M1", TK_REQUIRE); }, "M1 is not defined as M variable"},
        {[](Context& c) { tk_a_var(c, "A1", TK_REQUIRE); }, "A1 is not defined as A variable"},
        {[](Context& c) { tk_lbh_var(c, "L1", 7); }, "invalid mode"},
    };
    for (const Case& c : cases) {
        // The expected text is the whole capture, so messages of earlier cases must not pile up in
        // a shared context.
        Tk t;
        EXPECT_THROW(c.call(t.ctx), FatalError) << c.message;
        EXPECT_EQ(t.messages(), std::string("velmor: fatal error\nvelmor: ") + c.message + "\n");
    }
}

TEST(Variables, DeletionRemovesTheVariableAndItsScalars) {
    Tk t;
    tk_neh_var(t.ctx, "P", TK_DEFINE);
    EXPECT_EQ(t.ctx.vars.size(), 4u);  // the variable and three field scalars
    EXPECT_EQ(tk_delete_var(t.ctx, TK_NEH, "P"), 0);
    EXPECT_EQ(t.ctx.vars.size(), 0u);
    // Deleting what is not there is no fatal error: it returns -1 and leaves one message, as does
    // the unknown type 99.
    EXPECT_EQ(tk_delete_var(t.ctx, TK_NEH, "P"), -1);
    EXPECT_EQ(tk_delete_var(t.ctx, 99, "P"), -1);
    EXPECT_EQ(t.messages(), "velmor: P is not defined as NEH variable\nvelmor: no such type\n");
    // Anonymous names come back once their holders are gone.
    Lbh* a = tk_new_lbh(t.ctx, nullptr);
    tk_delete_var(t.ctx, TK_LBH, a->name);
    // Had the first holder stayed, this name would be 00_.
    EXPECT_EQ(tk_new_lbh(t.ctx, nullptr)->name, "0_");
}

}  // namespace

namespace {

TEST(NamedOperations, ConvertByVariableName) {
    Tk t;
    t.use_real_databases();
    Lbh* p = tk_lbh_var(t.ctx, "P", TK_DEFINE);
    p->B = 47;
    p->L = 8;
    tk_named_deg2rad(t.ctx, "P", "P");  // in place: the source is not reset first
    EXPECT_EQ(p->B, 47 * PI / 180);
    tk_named_lbh_to_grid(t.ctx, "P", "G", "WGS84", "UTM");
    Neh* g = tk_neh_var(t.ctx, "G", TK_REQUIRE);
    // UTM zone 32 spans 6 to 12 degrees east and band T 40 to 48 north, so 47 N 8 E falls in 32T.
    EXPECT_EQ(g->zone, "32T");
    tk_named_grid_to_lbh(t.ctx, "G", "Q", "WGS84", "UTM");
    EXPECT_NEAR(static_cast<double>(tk_lbh_var(t.ctx, "Q", TK_REQUIRE)->L), static_cast<double>(p->L), 1e-9);
    tk_named_lbh_to_xyz(t.ctx, "P", "X", "WGS84");
    tk_named_xyz_to_wgs84(t.ctx, "X", "Y", "OSGB36");
    // Unlike tk_named_deg2rad above, this operation refuses one name as both source and target.
    EXPECT_THROW(tk_named_xyz_from_wgs84(t.ctx, "Y", "Y", "OSGB36"), FatalError);
    EXPECT_EQ(t.messages(), "velmor: fatal error\nvelmor: Y cannot be source AND target in this operation\n");
}

TEST(NamedOperations, MissingSourceIsFatal) {
    Tk t;
    t.use_real_databases();
    // The source name is looked up as an LBH variable, so that type appears in the message.
    EXPECT_THROW(tk_named_tm_forward(t.ctx, "nothing", "N", "WGS84"), FatalError);
    EXPECT_EQ(t.messages(), "velmor: fatal error\nvelmor: nothing is not defined as LBH variable\n");
}

}  // namespace
