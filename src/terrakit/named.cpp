// SPDX-License-Identifier: MIT
#include "terrakit/named.hpp"

#include <algorithm>
#include <set>

#include "terrakit/database.hpp"
#include "terrakit/datum.hpp"
#include "terrakit/geodetic.hpp"
#include "terrakit/grid.hpp"
#include "terrakit/projection.hpp"

namespace terrakit {

namespace {

// A target of the source's kind: looked up first, so that naming the source
// itself does not reset it, and defined when missing.
Lbh* same_kind_target(Context& ctx, VarName name) {
    // A hit is handed back as it stands, so when both names are equal the caller's source and
    // target pointers may be one object, and the conversion called with them has to work in place.
    if (Lbh* v = tk_lbh_var(ctx, name, TK_LOOKUP)) return v;
    return tk_lbh_var(ctx, name, TK_DEFINE);
}

// Both XYZ or both NEH: the target must not be the source.
template <typename T, typename Lookup>
T* distinct_target(Context& ctx, VarName source, VarName target, Lookup var) {
    // The names are compared exactly, case included, and before the TK_DEFINE below, which would
    // otherwise reset the source the caller is still to read from.
    if (var(ctx, target, TK_LOOKUP) && source == target) tk_fatal(ctx, TK_SOURCE_TARGET, target);
    return var(ctx, target, TK_DEFINE);
}

}  // namespace

// The functions of this family turn names into pointers and leave the arithmetic to the tk_
// function they end in. The source is looked up first, with TK_REQUIRE, and the target is not
// defined before that.
void tk_named_deg2rad(Context& ctx, VarName source, VarName target) {
    const Lbh* s = tk_lbh_var(ctx, source, TK_REQUIRE);
    tk_lbh_deg2rad(ctx, s, same_kind_target(ctx, target));
}

void tk_named_rad2deg(Context& ctx, VarName source, VarName target) {
    const Lbh* s = tk_lbh_var(ctx, source, TK_REQUIRE);
    tk_lbh_rad2deg(ctx, s, same_kind_target(ctx, target));
}

void tk_named_lbh_to_xyz(Context& ctx, VarName source, VarName target, VarName datum) {
    const Lbh* s = tk_lbh_var(ctx, source, TK_REQUIRE);
    const Datum* d = tk_find_datum(ctx, datum);
    // The target is defined inside the call, after the statements that look up the source and the
    // datum, so neither lookup can see a target that has just been made.
    tk_lbh_to_xyz(ctx, s, tk_xyz_var(ctx, target, TK_DEFINE), d);
}

void tk_named_xyz_to_lbh(Context& ctx, VarName source, VarName target, VarName datum) {
    const Xyz* s = tk_xyz_var(ctx, source, TK_REQUIRE);
    const Datum* d = tk_find_datum(ctx, datum);
    tk_xyz_to_lbh(ctx, s, tk_lbh_var(ctx, target, TK_DEFINE), d);
}

void tk_named_xyz_to_wgs84(Context& ctx, VarName source, VarName target, VarName datum) {
    const Xyz* s = tk_xyz_var(ctx, source, TK_REQUIRE);
    // Unlike the conversions between kinds, this checks and defines the target before the datum is
    // looked up.
    Xyz* t = distinct_target<Xyz>(ctx, source, target, tk_xyz_var);
    tk_xyz_to_wgs84(ctx, s, t, tk_find_datum(ctx, datum));
}

void tk_named_xyz_from_wgs84(Context& ctx, VarName source, VarName target, VarName datum) {
    const Xyz* s = tk_xyz_var(ctx, source, TK_REQUIRE);
    Xyz* t = distinct_target<Xyz>(ctx, source, target, tk_xyz_var);
    tk_xyz_from_wgs84(ctx, s, t, tk_find_datum(ctx, datum));
}

void tk_named_datum_shift(Context& ctx, VarName source, VarName target, VarName from, VarName to) {
    const Lbh* s = tk_lbh_var(ctx, source, TK_REQUIRE);
    const Datum* f = tk_find_datum(ctx, from);
    const Datum* t = tk_find_datum(ctx, to);
    // Source and target are of one kind here and may be the same variable; both datums are looked
    // up before a missing target is defined.
    tk_datum_shift(ctx, s, same_kind_target(ctx, target), f, t);
}

void tk_named_lbh_to_grid(Context& ctx, VarName source, VarName target, VarName datum, VarName grid) {
    const Lbh* s = tk_lbh_var(ctx, source, TK_REQUIRE);
    const Datum* d = tk_find_datum(ctx, datum);
    const Grid* g = tk_find_grid(ctx, grid);
    tk_lbh_to_grid(ctx, s, tk_neh_var(ctx, target, TK_DEFINE), d, g);
}

void tk_named_lbh_to_grid_zone(Context& ctx, VarName source, VarName target, VarName datum, VarName grid,
                               VarName zone) {
    const Lbh* s = tk_lbh_var(ctx, source, TK_REQUIRE);
    const Datum* d = tk_find_datum(ctx, datum);
    const Grid* g = tk_find_grid(ctx, grid);
    // The zone goes on as text; only the grid is looked up here.
    tk_lbh_to_grid_zone(ctx, s, tk_neh_var(ctx, target, TK_DEFINE), d, g, zone);
}

void tk_named_grid_to_lbh(Context& ctx, VarName source, VarName target, VarName datum, VarName grid) {
    const Neh* s = tk_neh_var(ctx, source, TK_REQUIRE);
    const Datum* d = tk_find_datum(ctx, datum);
    const Grid* g = tk_find_grid(ctx, grid);
    tk_grid_to_lbh(ctx, s, tk_lbh_var(ctx, target, TK_DEFINE), d, g);
}

void tk_named_tm_forward(Context& ctx, VarName source, VarName target, VarName datum) {
    const Lbh* s = tk_lbh_var(ctx, source, TK_REQUIRE);
    const Datum* d = tk_find_datum(ctx, datum);
    tk_tm_forward(ctx, s, tk_neh_var(ctx, target, TK_DEFINE), d);
}

void tk_named_tm_inverse(Context& ctx, VarName source, VarName target, VarName datum) {
    const Neh* s = tk_neh_var(ctx, source, TK_REQUIRE);
    const Datum* d = tk_find_datum(ctx, datum);
    tk_tm_inverse(ctx, s, tk_lbh_var(ctx, target, TK_DEFINE), d);
}

void tk_named_ch_forward(Context& ctx, VarName source, VarName target, VarName datum, VarName b0) {
    const Lbh* s = tk_lbh_var(ctx, source, TK_REQUIRE);
    const Datum* d = tk_find_datum(ctx, datum);
    // The value is copied out before the target is defined, so nothing done to the variables
    // afterwards changes the B0 in use. The dereference relies on TK_REQUIRE giving a pointer that
    // is not null.
    real B0 = *tk_a_var(ctx, b0, TK_REQUIRE);
    tk_ch_forward(ctx, s, tk_neh_var(ctx, target, TK_DEFINE), d, B0);
}

void tk_named_ch_inverse(Context& ctx, VarName source, VarName target, VarName datum, VarName b0) {
    const Neh* s = tk_neh_var(ctx, source, TK_REQUIRE);
    const Datum* d = tk_find_datum(ctx, datum);
    real B0 = *tk_a_var(ctx, b0, TK_REQUIRE);
    tk_ch_inverse(ctx, s, tk_lbh_var(ctx, target, TK_DEFINE), d, B0);
}

void tk_named_t2d_apply(Context& ctx, VarName source, VarName tdt, VarName target) {
    const Neh* s = tk_neh_var(ctx, source, TK_REQUIRE);
    const Tdt* t = tk_tdt_var(ctx, tdt, TK_REQUIRE);
    // Only source and target are compared; the parameter set is a variable of another kind.
    tk_t2d_apply(ctx, s, t, distinct_target<Neh>(ctx, source, target, tk_neh_var));
}

void tk_named_t2d_invert(Context& ctx, VarName tdt, VarName source, VarName target) {
    const Tdt* t = tk_tdt_var(ctx, tdt, TK_REQUIRE);
    const Neh* s = tk_neh_var(ctx, source, TK_REQUIRE);
    tk_t2d_invert(ctx, t, s, distinct_target<Neh>(ctx, source, target, tk_neh_var));
}

namespace {

// Only a to z are changed, whatever the locale; any other byte, accented letters included, comes
// back as it is and so matches only itself.
char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Edits (insert, delete, replace, swap of neighbours) from `a` to `b`,
// ignoring case.
std::size_t edit_distance(std::string_view a, std::string_view b) {
    // d[i][j] is the least number of edits from the first i letters of `a` to the first j of `b`.
    // The extra row and column stand for the empty beginnings, which cost one edit a letter, so
    // empty arguments need no case of their own.
    std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
    for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
    for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i)
        for (std::size_t j = 1; j <= b.size(); ++j) {
            std::size_t cost = upper(a[i - 1]) == upper(b[j - 1]) ? 0 : 1;
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
            // A swap counts as one edit: from "ab" to "ba", replacing both letters costs 2, but
            // d[0][0] + 1 gives 1. The tests on i and j keep the indices two back in range. A
            // swapped pair is not edited again, so "ca" to "abc" costs 3.
            if (i > 1 && j > 1 && upper(a[i - 1]) == upper(b[j - 2]) && upper(a[i - 2]) == upper(b[j - 1]))
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    return d[a.size()][b.size()];
}

bool starts_nocase(std::string_view text, std::string_view start) {
    return start.size() <= text.size() && same_name_nocase(text.substr(0, start.size()), start);
}

// Gives record names in pool order, then aliases in sorted order, each spelling once; an alias
// spelled like a record is dropped. `alias_of` may be null. Otherwise it gains one entry for each
// name, empty for a record and the target for an alias, and must come in empty for its indices to
// agree with the result.
template <typename Record>
std::vector<std::string> names_of(const Database<Record>& db, std::vector<std::string>* alias_of) {
    std::vector<std::string> out;
    std::set<std::string> seen;
    for (const Record& r : db.pool)
        if (r.name != "_temporary_" && seen.insert(r.name).second) {
            out.push_back(r.name);
            if (alias_of) alias_of->emplace_back();
        }
    std::vector<std::pair<std::string, std::string>> aliases(db.aliases.begin(), db.aliases.end());
    std::sort(aliases.begin(), aliases.end());
    for (const auto& [alias, target] : aliases)
        if (seen.insert(alias).second) {
            out.push_back(alias);
            if (alias_of) alias_of->push_back(target);
        }
    return out;
}

template <typename Record>
NameMatch match_in(const Database<Record>& db, const std::string& typed) {
    NameMatch m;
    // An empty string is taken as no match; only then are suggestions worked out, so `name` and
    // `near` are never both filled.
    m.name = own_spelling(db, typed);
    if (!m.name.empty()) return m;
    std::vector<std::string> targets;
    std::vector<std::string> names = names_of(db, &targets);
    // One name for each record: an alias of a name already offered adds
    // nothing.
    std::set<std::string> records;
    for (const std::string& n : tk_near_names(names, typed)) {
        // Every n comes from `names`, where no spelling occurs twice, so the search always
        // succeeds and its index also fits `targets`.
        std::size_t i = static_cast<std::size_t>(std::find(names.begin(), names.end(), n) - names.begin());
        // The nearest names come first, so the closest spelling of a record is the one kept. With
        // a record ALPHA and its alias ALPHA1, a typed "ALPH" is 1 and 2 edits away, and only
        // ALPHA is offered. The limit of three was applied before this, so fewer may remain.
        if (records.insert(targets[i].empty() ? n : targets[i]).second) m.near.push_back(n);
    }
    return m;
}

}  // namespace

// The edits allowed grow with the typed length: 1 up to five letters, 2 for six (6/4 + 1), 3 for
// eight, 4 for twelve.
std::vector<std::string> tk_near_names(const std::vector<std::string>& candidates, std::string_view typed) {
    // A quarter of the letters wrong still reads as a slip; fewer for short
    // names, where one or two edits make any name out of any other.
    std::size_t allowed = std::max<std::size_t>(1, typed.size() / 4 + (typed.size() >= 6 ? 1 : 0));
    std::vector<std::pair<std::size_t, std::string>> close;
    for (const std::string& c : candidates) {
        std::size_t d = edit_distance(typed, c);
        // A name cut short or run on is accepted at any distance: "ut" is 7 edits from "UTM-north"
        // but begins it. Both need two letters, or a single one would bring in every name it
        // starts.
        bool prefix = typed.size() >= 2 && (starts_nocase(c, typed) || starts_nocase(typed, c)) && c.size() >= 2;
        if (d <= allowed || prefix) close.emplace_back(d, c);
    }
    // Being stable, the sort leaves names of equal distance in the candidates' order.
    std::stable_sort(close.begin(), close.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::string> out;
    for (const auto& [d, c] : close) {
        // Repeated candidates are skipped below without counting towards the three.
        if (out.size() == 3) break;
        if (std::find(out.begin(), out.end(), c) == out.end()) out.push_back(c);
    }
    return out;
}

NameMatch tk_match_datum(Context& ctx, const std::string& typed) {
    // match_in reads only what ctx.datums holds, so the loading has to come first.
    load_database(ctx, ctx.datums, tk_datum_path, tk_parse_datum);
    return match_in(ctx.datums, typed);
}

NameMatch tk_match_grid(Context& ctx, const std::string& typed) {
    load_database(ctx, ctx.grids, tk_grid_path, tk_parse_grid);
    return match_in(ctx.grids, typed);
}

std::vector<std::string> tk_datum_names(Context& ctx, std::vector<std::string>* alias_of) {
    load_database(ctx, ctx.datums, tk_datum_path, tk_parse_datum);
    return names_of(ctx.datums, alias_of);
}

std::vector<std::string> tk_grid_names(Context& ctx, std::vector<std::string>* alias_of) {
    load_database(ctx, ctx.grids, tk_grid_path, tk_parse_grid);
    return names_of(ctx.grids, alias_of);
}

// Zones without a name are left out, and a name shared by several stands where the file first has
// it: zones held as C, A, B, A are listed as A, B, C.
std::vector<std::string> tk_zone_names(Context& ctx, const std::string& grid) {
    const Grid* g = tk_find_grid(ctx, grid);
    std::vector<std::string> out;
    // The file's order: the grid keeps the zone defined last first.
    for (auto z = g->zones.rbegin(); z != g->zones.rend(); ++z)
        if (!z->name.empty() && std::find(out.begin(), out.end(), z->name) == out.end()) out.push_back(z->name);
    return out;
}

NameMatch tk_match_zone(Context& ctx, const std::string& grid, const std::string& typed) {
    const Grid* g = tk_find_grid(ctx, grid);
    std::vector<std::string> zones = tk_zone_names(ctx, grid);
    NameMatch m;
    // The exact spelling is tried on all zones before case is ignored, so of two zones that differ
    // only in case the one typed wins. Empty means none found.
    auto own = [&](std::string_view text) -> std::string {
        for (const std::string& z : zones)
            if (z == text) return z;
        for (const std::string& z : zones)
            if (same_name_nocase(z, text)) return z;
        return {};
    };
    m.name = own(typed);
    // A banded grid's zone text may end in its band letter (which the grid
    // reads in either case); the letter is given back as a capital.
    if (m.name.empty() && g->banded() && typed.size() > 1) {
        // With a zone "32" and "32u" typed, base is "32" and text "32U", which is returned if
        // tk_zone_matches accepts it. The length test above keeps a lone letter from leaving an
        // empty base.
        std::string base = own(std::string_view(typed).substr(0, typed.size() - 1));
        std::string text = base + upper(typed.back());
        if (!base.empty() && tk_zone_matches(*g, base, text)) m.name = text;
    }
    if (m.name.empty()) m.near = tk_near_names(zones, typed);
    return m;
}

}  // namespace terrakit
