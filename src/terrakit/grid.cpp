// SPDX-License-Identifier: MIT
#include "terrakit/grid.hpp"

#include <cmath>

#include "terrakit/projection.hpp"

namespace terrakit {

namespace {

constexpr long long FULL_ND = 360'000'000'000LL;  // 360° in nanodegrees
constexpr real TWO_PI = 2 * PI;

// Latitude bands of 8° from 80°S (C) to 84°N (X, 12°), without I and O.
constexpr const char* BANDS = "CDEFGHJKLMNPQRSTUVWX";

int band_index(char c) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    for (int i = 0; BANDS[i]; ++i)
        if (BANDS[i] == c) return i;
    return -1;
}

// Longitude relative to an origin, brought into (−π, π].
real relative(real L, real origin) {
    real r = L - origin;
    if (r > PI || r <= -PI) {
        r = std::fmod(r, TWO_PI);
        if (r > PI) r -= TWO_PI;
        if (r <= -PI) r += TWO_PI;
    }
    return r;
}

real origin(const Grid& g, const Zone& z) { return g.type == TM ? z.CM : z.L0; }

// A longitude in whole nanodegrees within one turn; false where it has none.
bool nanodegrees(real L, long long& x) {
    real deg = L * 180 / PI;
    if (!std::isfinite(static_cast<double>(deg)) || std::fabs(deg) > 1e9L) return false;
    x = std::llround(static_cast<double>(deg * 1e9L));
    if (x >= FULL_ND || x <= -FULL_ND) x %= FULL_ND;  // a division only where it changes x
    return true;
}

// o − W/2 < L ≤ o + W/2, compared in whole nanodegrees after bringing L
// next to the zone, so that an edge shared by two zones belongs to the
// western one and 180°E/W to the zone that ends there.
bool holds(const Zone& z, long long x) {
    long long r = x - z.lo_nd;
    if (r >= FULL_ND || r <= -FULL_ND) r %= FULL_ND;
    if (r <= 0) r += FULL_ND;
    return z.lo_nd + r <= z.hi_nd;
}

const Zone* first_zone(const Grid& g, long long x) {
    for (const Zone& z : g.zones)
        if (holds(z, x)) return &z;
    return nullptr;
}

// Whether no longitude is held by two zones. A zone holds the offsets
// (0, w] past lo_nd (all of them once w reaches a full turn); two arcs
// a, b with b starting d past a miss each other when d ≥ w_a and b ends
// before a starts again.
bool zones_disjoint(const Grid& g) {
    for (std::size_t i = 0; i < g.zones.size(); ++i)
        for (std::size_t j = i + 1; j < g.zones.size(); ++j) {
            const Zone& a = g.zones[i];
            const Zone& b = g.zones[j];
            long long wa = a.hi_nd - a.lo_nd, wb = b.hi_nd - b.lo_nd;
            if (wa <= 0 || wb <= 0) continue;
            if (wa >= FULL_ND || wb >= FULL_ND) return false;
            long long d = (b.lo_nd - a.lo_nd) % FULL_ND;
            if (d < 0) d += FULL_ND;
            if (d < wa || d + wb > FULL_ND) return false;
        }
    return true;
}

// A zone text naming a zone of `g`: the zone itself, or for a banded grid
// the zone name followed by a band letter. `band` gets the letter's index.
const Zone* find_zone(const Grid& g, std::string_view text, int& band) {
    band = -1;
    for (const Zone& z : g.zones)
        if (z.name == text) return &z;
    if (g.banded() && !text.empty()) {
        int b = band_index(text.back());
        if (b >= 0) {
            std::string_view base = text.substr(0, text.size() - 1);
            for (const Zone& z : g.zones)
                if (z.name == base) {
                    band = b;
                    return &z;
                }
        }
    }
    return nullptr;
}

const Zone* find_zone(Context& ctx, const Grid& g, std::string_view text, int& band) {
    ZoneLookup& c = ctx.last_zone;
    if (c.grid == &g && c.zones == g.zones.data() && c.count == g.zones.size() && c.text == text) {
        band = c.band;
        return c.zone;
    }
    const Zone* z = find_zone(g, text, band);
    if (z) c = ZoneLookup{&g, g.zones.data(), g.zones.size(), std::string(text), z, band};
    return z;
}

// The affine correction, as tk_t2d_apply does it.
void t2d(const Tdt& t, real& N, real& E) {
    real n = N - t.ON, e = E - t.OE;
    N = t.A11 * n + t.A12 * e + t.DN;
    E = t.A21 * n + t.A22 * e + t.DE;
}

// Null when projected, else the function that failed.
const char* project(Context& ctx, const Lbh& source, const Datum* d, const Grid* g, const Zone& z, GridPoint& out) {
    // The source copy with the longitude relative to the zone origin.
    Lbh rel;
    rel.L = relative(source.L, origin(*g, z));
    rel.B = source.B;
    rel.H = source.H;
    Neh projected;
    switch (g->type) {
    case TM:
        if (const char* failed = tk_tm_forward_point(ctx, rel, projected, *d)) return failed;
        break;
    case CH: tk_ch_forward(ctx, &rel, &projected, d, z.B0); break;
    default: tk_fatal(ctx, TK_MSG_TEXT, "invalid grid type");
    }
    real N = projected.N * g->KN;
    real E = projected.E * g->KE + z.OE;
    // The hemisphere follows the latitude: a point on the equator is a
    // northern point with N = 0.
    N += source.B >= 0 ? g->ON : g->OS;
    if (z.T2D) t2d(*z.T2D, N, E);
    out.N = N;
    out.E = E;
    out.H = projected.H;
    out.zone = &z;
    out.band = g->banded() ? tk_band_letter(source.B) : 0;
    return nullptr;
}

// The zone `zone` names, else the one for the longitude; null when there
// is none, with the reason.
const Zone* zone_for(Context& ctx, const Lbh& source, const Grid* g, const std::string* zone, PointStatus& why) {
    const Zone* z;
    if (zone) {
        int band;
        z = find_zone(*g, *zone, band);
        why = PointStatus::no_such_zone;
    } else {
        z = tk_choose_zone(ctx, *g, source.L);
        why = PointStatus::outside_grid;
    }
    return z;
}

Neh* project(Context& ctx, const Lbh* source, Neh* target, const Datum* d, const Grid* g, const std::string* zone) {
    GridPoint p;
    PointStatus why;
    const Zone* z = zone_for(ctx, *source, g, zone, why);
    if (!z && why == PointStatus::no_such_zone) tk_fatal(ctx, TK_NO_ZONE, *zone);
    if (!z) tk_fatal(ctx, TK_MSG_TEXT, "out of grid range");
    if (const char* failed = project(ctx, *source, d, g, *z, p)) tk_fatal(ctx, TK_DIVIDE, failed);
    if (!target) target = tk_new_neh(ctx, nullptr);
    target->N = p.N;
    target->E = p.E;
    target->H = p.H;
    target->grid = g->name;
    target->zone = tk_zone_text(p);
    return target;
}

}  // namespace

char tk_band_letter(real B) {
    // Clamped before the conversion to int, which a latitude far out of
    // range (or not a number) would overflow.
    double band = std::floor(static_cast<double>((B * 180 / PI + 80) / 8));
    if (!(band >= 0)) band = 0;
    if (band > 19) band = 19;
    return BANDS[static_cast<int>(band)];
}

bool tk_zone_matches(const Grid& grid, const std::string& zone, std::string_view text) {
    if (text == zone) return true;
    return grid.banded() && text.size() == zone.size() + 1 && text.substr(0, zone.size()) == zone &&
           band_index(text.back()) >= 0;
}

const Zone* tk_choose_zone(const Grid& g, real L) {
    long long x;
    return nanodegrees(L, x) ? first_zone(g, x) : nullptr;
}

const Zone* tk_choose_zone(Context& ctx, const Grid& g, real L) {
    long long x;
    if (!nanodegrees(L, x)) return nullptr;
    ZoneChoice& c = ctx.zone_choice;
    if (c.grid != &g || c.zones != g.zones.data() || c.count != g.zones.size())
        c = ZoneChoice{&g, g.zones.data(), g.zones.size(), zones_disjoint(g), nullptr};
    if (c.disjoint && c.last && holds(*c.last, x)) return c.last;
    const Zone* z = first_zone(g, x);
    if (z) c.last = z;
    return z;
}

std::string tk_zone_text(const GridPoint& p) {
    if (!p.zone) return "";
    std::string text = p.zone->name;
    if (p.band) text += p.band;
    return text;
}

PointStatus tk_lbh_to_grid_point(Context& ctx, const Lbh& source, const Datum* d, const Grid* g,
                                 const std::string* zone, GridPoint& out) {
    if (!d || !g) return PointStatus::converted;  // as tk_lbh_to_grid, which gives no variable then
    PointStatus why;
    const Zone* z = zone_for(ctx, source, g, zone, why);
    if (!z) return why;
    return project(ctx, source, d, g, *z, out) ? PointStatus::not_projectable : PointStatus::converted;
}

bool tk_grid_point_returns(Context& ctx, const Lbh& source, const Datum* d, const Grid* g, const GridPoint& p,
                           bool inverse, real tolerance) {
    if (!d || !g || !p.zone) return false;
    if (!std::isfinite(static_cast<double>(p.N)) || !std::isfinite(static_cast<double>(p.E))) return false;
    if (g->type == TM && std::fabs(relative(source.L, p.zone->CM)) >= PI / 2) return false;
    if (!inverse) return true;
    Lbh back;
    tk_grid_to_lbh(ctx, p.N, p.E, p.H, tk_zone_text(p), &back, d, g);
    // Longitude differences shrink towards the poles, where any longitude
    // names the same point.
    real dB = std::fabs(back.B - source.B);
    real dL = std::fabs(relative(back.L, source.L)) * std::cos(static_cast<double>(source.B));
    return dB <= tolerance && dL <= tolerance;
}

Neh* tk_lbh_to_grid(Context& ctx, const Lbh* source, Neh* target, const Datum* d, const Grid* g) {
    if (!source || !d || !g) return nullptr;
    return project(ctx, source, target, d, g, nullptr);
}

Neh* tk_lbh_to_grid_zone(Context& ctx, const Lbh* source, Neh* target, const Datum* d, const Grid* g,
                         const std::string& zone) {
    if (!source || !d || !g) return nullptr;
    return project(ctx, source, target, d, g, &zone);
}

namespace {

PointStatus grid_to_lbh(Context& ctx, real N, real E, real H, std::string_view zone, Lbh& target, const Datum* d,
                        const Grid* g, const char*& failed) {
    int band;
    const Zone* z = find_zone(ctx, *g, zone, band);
    if (!z) return PointStatus::no_such_zone;
    Neh copy;  // the coordinates alone: a run of points copies no text
    copy.N = N;
    copy.E = E;
    copy.H = H;
    if (z->T2D) {
        const Neh corrected = copy;
        tk_t2d_invert(ctx, z->T2D, &corrected, &copy);
    }
    // A band letter tells the hemisphere; without one the sign of the
    // northing decides, which is right while the false northings agree.
    bool north = band >= 0 ? band >= 10 : copy.N > 0;
    copy.N -= north ? g->ON : g->OS;
    copy.E -= z->OE;
    copy.N /= g->KN;
    copy.E /= g->KE;
    switch (g->type) {
    case TM:
        failed = tk_tm_inverse_point(ctx, copy, target, *d);
        if (failed) return PointStatus::not_projectable;
        break;
    case CH: tk_ch_inverse(ctx, &copy, &target, d, z->B0); break;
    default: tk_fatal(ctx, TK_MSG_TEXT, "invalid grid type");
    }
    target.L = relative(target.L + origin(*g, *z), 0);
    return PointStatus::converted;
}

}  // namespace

Lbh* tk_grid_to_lbh(Context& ctx, const Neh* source, Lbh* target, const Datum* d, const Grid* g) {
    if (!source) return nullptr;
    return tk_grid_to_lbh(ctx, source->N, source->E, source->H, source->zone, target, d, g);
}

Lbh* tk_grid_to_lbh(Context& ctx, real N, real E, real H, std::string_view zone, Lbh* target, const Datum* d,
                    const Grid* g) {
    if (!d || !g) return nullptr;
    if (!target) target = tk_new_lbh(ctx, nullptr);
    const char* failed = nullptr;
    switch (grid_to_lbh(ctx, N, E, H, zone, *target, d, g, failed)) {
    case PointStatus::converted: break;
    case PointStatus::not_projectable: tk_fatal(ctx, TK_DIVIDE, failed);
    default: tk_fatal(ctx, TK_MSG_TEXT, "invalid grid zone");
    }
    return target;
}

PointStatus tk_grid_point_to_lbh(Context& ctx, real N, real E, real H, std::string_view zone, Lbh& target,
                                 const Datum* d, const Grid* g) {
    if (!d || !g) return PointStatus::converted;  // as tk_grid_to_lbh, which gives no variable then
    const char* failed = nullptr;
    return grid_to_lbh(ctx, N, E, H, zone, target, d, g, failed);
}


// N' = A11·n + A12·e + DN, E' = A21·n + A22·e + DE with n = N − ON, e = E − OE
Neh* tk_t2d_apply(Context& ctx, const Neh* source, const Tdt* t, Neh* target) {
    if (!source || !t) return nullptr;
    if (!target) target = tk_new_neh(ctx, nullptr);
    if (target == source) tk_fatal(ctx, TK_SOURCE_TARGET, target->name);
    real N = source->N, E = source->E;
    t2d(*t, N, E);
    target->N = N;
    target->E = E;
    target->grid = source->grid;
    target->zone = source->zone;
    target->H = source->H;
    return target;
}

// N = ON + (A22·n − A12·e)/det, E = OE + (−A21·n + A11·e)/det
// with n = N' − DN, e = E' − DE
Neh* tk_t2d_invert(Context& ctx, const Tdt* t, const Neh* source, Neh* target) {
    if (!source || !t) return nullptr;
    if (!target) target = tk_new_neh(ctx, nullptr);
    if (target == source) tk_fatal(ctx, TK_SOURCE_TARGET, target->name);
    real det = t->A11 * t->A22 - t->A12 * t->A21;
    if (det == 0) tk_fatal(ctx, TK_DIVIDE, "matrix inversion");
    real n = source->N - t->DN, e = source->E - t->DE;
    target->N = t->ON + (t->A22 * n - t->A12 * e) / det;
    target->E = t->OE + (-t->A21 * n + t->A11 * e) / det;
    target->grid = source->grid;
    target->zone = source->zone;
    target->H = source->H;
    return target;
}

}  // namespace terrakit
