// SPDX-License-Identifier: MIT
#include "upload/fit.hpp"

#include <algorithm>
#include <map>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/charset.hpp"
#include "download/record_fields.hpp"
#include "symbols/symbols.hpp"

namespace upload {

using core::append_utf8;
using download::next_code_point;

namespace {

// ---- characters ----------------------------------------------------------

// The Latin letters of U+00C0 to U+017F without their marks, in code point
// order; "" for the two signs among them (multiplication, division).
constexpr const char* latin_letters[] = {
    // U+00C0
    "A", "A", "A", "A", "A", "A", "AE", "C", "E", "E", "E", "E", "I", "I", "I", "I",
    "D", "N", "O", "O", "O", "O", "O", "", "O", "U", "U", "U", "U", "Y", "TH", "ss",
    "a", "a", "a", "a", "a", "a", "ae", "c", "e", "e", "e", "e", "i", "i", "i", "i",
    "d", "n", "o", "o", "o", "o", "o", "", "o", "u", "u", "u", "u", "y", "th", "y",
    // U+0100
    "A", "a", "A", "a", "A", "a", "C", "c", "C", "c", "C", "c", "C", "c", "D", "d",
    "D", "d", "E", "e", "E", "e", "E", "e", "E", "e", "E", "e", "G", "g", "G", "g",
    "G", "g", "G", "g", "H", "h", "H", "h", "I", "i", "I", "i", "I", "i", "I", "i",
    "I", "i", "IJ", "ij", "J", "j", "K", "k", "k", "L", "l", "L", "l", "L", "l", "L",
    "l", "L", "l", "N", "n", "N", "n", "N", "n", "n", "N", "n", "O", "o", "O", "o",
    "O", "o", "OE", "oe", "R", "r", "R", "r", "R", "r", "S", "s", "S", "s", "S", "s",
    "S", "s", "T", "t", "T", "t", "T", "t", "U", "u", "U", "u", "U", "u", "U", "u",
    "U", "u", "U", "u", "W", "w", "Y", "y", "Y", "Z", "z", "Z", "z", "Z", "z", "s",
};
static_assert(std::size(latin_letters) == 0x180 - 0xC0);

// Punctuation that has a plain ASCII form.
char ascii_punctuation(char32_t cp) {
    switch (cp) {
    case 0xA0: case 0x2002: case 0x2003: case 0x2009: return ' ';
    case 0xAD: case 0x2010: case 0x2011: case 0x2012: case 0x2013: case 0x2014: case 0x2212: return '-';
    case 0x2018: case 0x2019: case 0x201A: case 0xB4: return '\'';
    case 0x201C: case 0x201D: case 0x201E: return '"';
    default: return 0;
    }
}

bool upper_allowed(char32_t c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ' || c == '-'; }

// One character as an upper-case field takes it.
void put_upper(std::string& out, char32_t cp) {
    if (cp >= 'a' && cp <= 'z') cp -= 'a' - 'A';
    if (upper_allowed(cp)) {
        out += static_cast<char>(cp);
        return;
    }
    if (cp >= 0xC0 && cp < 0x180) {
        for (const char* p = latin_letters[cp - 0xC0]; *p; ++p)
            out += static_cast<char>(*p >= 'a' && *p <= 'z' ? *p - ('a' - 'A') : *p);
        if (*latin_letters[cp - 0xC0]) return;
    }
    char a = ascii_punctuation(cp);
    if (a == ' ' || a == '-') {
        out += a;
        return;
    }
    if (cp == '\t') {
        out += ' ';
        return;
    }
    out += '-';
}

// One character as an ISO 8859-1 field takes it (kept in UTF-8).
void put_latin1(std::string& out, char32_t cp) {
    if (cp == '\t' || cp == '\n' || cp == '\r') {
        out += ' ';
        return;
    }
    bool control = cp < 0x20 || (cp >= 0x7F && cp < 0xA0);
    if (!control && cp <= 0xFF) {
        append_utf8(out, cp);
        return;
    }
    if (cp >= 0x100 && cp < 0x180) {
        out += latin_letters[cp - 0xC0];
        return;
    }
    if (char a = ascii_punctuation(cp)) {
        out += a;
        return;
    }
    out += '?';
}

// ---- record format rules ---------------------------------------------------

constexpr TextRule upper_id{6, Charset::upper, true};
constexpr TextRule upper_comment{40, Charset::upper, true};
// The terminated strings of D108-D110 hold at most 51 bytes with their NUL.
constexpr TextRule string_text{50, Charset::latin1, false};

struct WaypointRow {
    int type;
    WaypointRules rules;
};

// D105 and D106 carry no comment; their identifiers are bounded by the
// packet (255 bytes less the fixed fields and terminators).
constexpr WaypointRow waypoint_rows[] = {
    {100, {upper_id, upper_comment}}, {101, {upper_id, upper_comment}},
    {102, {upper_id, upper_comment}}, {103, {upper_id, upper_comment}},
    {104, {upper_id, upper_comment}}, {105, {{244, Charset::latin1, false}, {}}},
    {106, {{229, Charset::latin1, false}, {}}}, {107, {upper_id, upper_comment}},
    {108, {string_text, string_text}}, {109, {string_text, string_text}},
    {110, {string_text, string_text}}, {150, {upper_id, upper_comment}},
    {151, {upper_id, upper_comment}}, {152, {upper_id, upper_comment}},
    {154, {upper_id, upper_comment}}, {155, {upper_id, upper_comment}},
};

struct ProductRow {
    int product_id;
    PointLimits limits;
};

// From the owner's manuals: the GPS 12 XL holds 20 routes of 30 points and
// a 1024-point track log, the GPSMAP 60CSx 250 points per route and a
// 10000-point track log.
constexpr ProductRow product_rows[] = {
    {77, {30, 1024}},
    {291, {250, 10000}},
};

// ---- store fitting ---------------------------------------------------------

// Built by appends: GCC 12 sees a false overlap in the chained sum.
std::string quoted(std::string_view s) {
    std::string q = "\"";
    q += s;
    q += '"';
    return q;
}

class Fitter {
public:
    Fitter(core::Reporter& rep, const protocol::Capabilities& caps, int product_id, core::Store& store)
        : rep_(rep), caps_(caps), limits_(point_limits(product_id)), store_(store) {}
    void run();

private:
    void waypoint(core::Waypoint& wp, const WaypointRules& rules, int type, const char* kind);
    std::string fitted_name(std::string_view old_name, const TextRule& rule);
    void header(core::Route& r, const TextRule& rule, const char* kind);
    void points(core::Route& r, std::size_t limit, const char* kind);
    std::vector<core::Route*> route_parts(core::Route& r, const TextRule& rule, int& next_number);
    // A route point that is a copy of a waypoint changes as the waypoint
    // did: the user hears of it once.
    void warn(const char* kind, const std::string& change) {
        std::string key = std::string(kind == std::string_view("route point") ? "waypoint" : kind) + change;
        if (warned_.insert(key).second) rep_.warning(std::string(kind) + " " + change);
    }

    core::Reporter& rep_;
    const protocol::Capabilities& caps_;
    PointLimits limits_;
    core::Store& store_;
    std::unordered_set<const core::Waypoint*> done_;
    // Waypoint names after fitting, by the name before: every record of one
    // name gets the same new name, so route points follow their waypoints.
    std::unordered_map<std::string, std::string> renamed_;
    std::unordered_set<std::string> taken_;  // fitted names in use
    std::set<std::string> warned_;
};

std::string Fitter::fitted_name(std::string_view old_name, const TextRule& rule) {
    std::string key(old_name);
    if (auto it = renamed_.find(key); it != renamed_.end()) return it->second;
    std::string name = fit_text(old_name, rule);
    // A name the fitting made equal to another record's is no longer that
    // record's: it gets a suffix. Equal names before fitting stay equal.
    if (name != old_name && taken_.count(name))
        name = unique_name(name, rule.length, [&](const std::string& n) { return taken_.count(n) > 0; });
    taken_.insert(name);
    renamed_.emplace(std::move(key), name);
    return name;
}

void Fitter::waypoint(core::Waypoint& wp, const WaypointRules& rules, int type, const char* kind) {
    if (!done_.insert(&wp).second) return;
    std::string old_name = wp.name.str();
    std::string changes;
    if (rules.name.length != 0) {
        std::string name = fitted_name(old_name, rules.name);
        if (name != old_name) {
            changes = quoted(old_name) + " → " + quoted(name);
            wp.name = name;
        }
    }
    if (rules.comment.length != 0) {
        std::string comment = fit_text(wp.comment.view(), rules.comment);
        if (comment != wp.comment.view()) {
            if (!changes.empty()) changes += ", ";
            changes += "comment " + quoted(wp.comment.view()) + " → " + quoted(comment);
            wp.comment = comment;
        }
    }
    // A symbol the format has no code for comes back as another one.
    if (type == 103 || type == 107) {
        int sent = symbols::symbol_from_d103(symbols::d103_code(wp.symbol));
        if (sent != wp.symbol) {
            if (!changes.empty()) changes += ", ";
            changes += std::string("symbol ") + std::string(symbols::symbol_name(wp.symbol)) + " → " +
                       std::string(symbols::symbol_name(sent));
            wp.symbol = sent;
        }
    } else if (type == 101 && (wp.symbol < 0 || wp.symbol > 255)) {
        if (!changes.empty()) changes += ", ";
        changes += std::string("symbol ") + std::string(symbols::symbol_name(wp.symbol)) + " → " +
                   std::string(symbols::symbol_name(symbols::d101_byte(wp.symbol)));
        wp.symbol = symbols::d101_byte(wp.symbol);
    }
    if (changes.empty()) return;
    wp.name_quoted = core::needs_quoting(wp.name);
    wp.comment_quoted = core::needs_quoting(wp.comment);
    std::string who = changes.front() == '"' ? "" : quoted(wp.name.view()) + ": ";
    warn(kind, who + changes);
}

void Fitter::header(core::Route& r, const TextRule& rule, const char* kind) {
    if (rule.length == 0) return;
    std::string name = fit_text(r.name.view(), rule);
    if (name == r.name.view()) return;
    warn(kind, core::format("%d ", r.number) + quoted(r.name.view()) + " → " + quoted(name));
    r.name = name;
    r.name_quoted = core::needs_quoting(r.name);
}

void Fitter::points(core::Route& r, std::size_t limit, const char* kind) {
    if (limit == 0 || r.points.size() <= limit) return;
    warn(kind, core::format("%d ", r.number) + quoted(r.name.view()) +
         core::format(": %zu points, the receiver holds %zu (the last %zu not sent)", r.points.size(), limit,
                      r.points.size() - limit));
    r.points.resize(limit);
}

// A route longer than the unit holds goes as numbered parts, each
// beginning where the one before ends, so that every leg is still there.
// The first part keeps the route's number, the others take numbers after
// the highest in use.
std::vector<core::Route*> Fitter::route_parts(core::Route& r, const TextRule& rule, int& next_number) {
    const std::size_t limit = limits_.route_points;
    if (limit < 2 || r.points.size() <= limit) return {&r};
    const core::PointList all = std::move(r.points);
    const std::string base = r.name.str();
    const std::size_t count = (all.size() - 2) / (limit - 1) + 1;
    std::vector<core::Route*> parts;
    std::string numbers;
    for (std::size_t k = 0; k < count; ++k) {
        core::Route* part = &r;
        if (k > 0) {
            part = store_.new_route();
            part->number = next_number++;
            part->color = r.color;
            part->display = r.display;
        }
        std::size_t from = k * (limit - 1), to = std::min(from + limit, all.size());
        part->points.assign(all.begin() + static_cast<std::ptrdiff_t>(from), all.begin() + static_cast<std::ptrdiff_t>(to));
        // Built by appends: GCC 12 sees a false overlap in the sum.
        std::string suffix = " ";
        suffix += std::to_string(k + 1);
        std::size_t room = rule.length > suffix.size() ? rule.length - suffix.size() : 0;
        std::string name = (rule.length ? std::string(utf8_prefix(base, room)) : base) + suffix;
        part->name = store_.text(name);
        part->name_quoted = core::needs_quoting(part->name);
        numbers += (k ? ", " : "") + std::to_string(part->number);
        parts.push_back(part);
    }
    warn("route", core::format("%d ", r.number) + quoted(base) +
                      core::format(": %zu points, the receiver holds %zu: sent as %zu routes (%s)", all.size(), limit,
                                   count, numbers.c_str()));
    return parts;
}

void Fitter::run() {
    int wtype = caps_.waypoint_type;
    int rtype = caps_.route_waypoint_type;
    const WaypointRules* wrules = waypoint_rules(wtype);
    const WaypointRules* rules = waypoint_rules(rtype);
    // Names the unit takes as they are stay; a fitted name must not take one.
    auto keep_name = [&](const core::Waypoint* wp, const WaypointRules* r) {
        if (r && r->name.length != 0 && fit_text(wp->name.view(), r->name) == wp->name.view())
            taken_.insert(wp->name.str());
    };
    for (const core::Waypoint* wp : store_.waypoint_list) keep_name(wp, wrules);
    for (const core::Route* r : store_.route_list)
        for (const core::Waypoint* wp : r->points) keep_name(wp, rules);

    if (wrules)
        for (core::Waypoint* wp : store_.waypoint_list) waypoint(*wp, *wrules, wtype, "waypoint");
    int next_number = 0;
    for (const core::Route* r : store_.route_list) next_number = std::max(next_number, r->number + 1);
    std::vector<core::Route*> routes;
    for (core::Route* r : store_.route_list) {
        const TextRule rule = route_name_rule(caps_.route_header_type);
        header(*r, rule, "route");
        for (core::Route* part : route_parts(*r, rule, next_number)) {
            if (rules)
                for (core::Waypoint* wp : part->points) waypoint(*wp, *rules, rtype, "route point");
            routes.push_back(part);
        }
    }
    store_.route_list = std::move(routes);
    for (core::Track* t : store_.track_list) {
        header(*t, track_name_rule(caps_.track_header_type), "track");
        points(*t, limits_.track_points, "track");
    }
}

}  // namespace

std::size_t utf8_length(std::string_view text) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < text.size(); ++n) next_code_point(text, i);
    return n;
}

std::string_view utf8_prefix(std::string_view text, std::size_t n) {
    std::size_t i = 0;
    for (std::size_t k = 0; k < n && i < text.size(); ++k) next_code_point(text, i);
    return text.substr(0, i);
}

std::string fit_text(std::string_view text, const TextRule& rule) {
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        char32_t cp = next_code_point(text, i);
        if (rule.charset == Charset::upper)
            put_upper(out, cp);
        else
            put_latin1(out, cp);
    }
    // Every character put above is one of the field's, so the cut counts
    // what the unit stores.
    out.resize(utf8_prefix(out, rule.length).size());
    if (rule.padded)
        while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

const WaypointRules* waypoint_rules(int type) {
    for (const WaypointRow& r : waypoint_rows)
        if (r.type == type) return &r.rules;
    return nullptr;
}

TextRule route_name_rule(int type) {
    switch (type) {
    case 201: return {20, Charset::upper, false};  // a comment field: padding is kept as text
    case 202: return {254, Charset::latin1, false};
    default: return {};
    }
}

TextRule track_name_rule(int type) {
    if (type == 310 || type == 312) return string_text;
    return {};
}

PointLimits point_limits(int product_id) {
    for (const ProductRow& r : product_rows)
        if (r.product_id == product_id) return r.limits;
    return {};
}

void fit_to_device(core::Reporter& rep, const protocol::Capabilities& caps, int product_id, core::Store& store) {
    Fitter(rep, caps, product_id, store).run();
}

}  // namespace upload
