// SPDX-License-Identifier: MIT
#include "formats/common.hpp"

#include <charconv>
#include <cmath>

#include "core/file_values.hpp"
#include "core/local_time.hpp"
#include "core/text.hpp"
#include "symbols/garmin_symbols.hpp"
#include "symbols/symbols.hpp"

namespace formats {

namespace {

std::string shortest(double v) {
    // 32 bytes hold the shortest form of every double (at most 24 characters), so the error code
    // of to_chars is not looked at.
    char buf[32];
    return std::string(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
}

}  // namespace

std::string_view symbol_text(int number) {
    std::string_view garmin = symbols::garmin_symbol_name(number);
    return garmin.empty() ? symbols::symbol_name(number) : garmin;
}

int symbol_from_text(std::string_view text) {
    for (const symbols::SymbolEntry* e = symbols::symbol_table; e->number != -1; ++e)
        if (text == e->name) return e->number;
    // A negative answer means no match there either, and symbol_number() decides last.
    int n = symbols::symbol_from_garmin_name(text);
    return n >= 0 ? n : symbols::symbol_number(text);
}

// The index is the value of Waypoint::display, and both functions below count on four entries.
constexpr std::string_view display_names[] = {"none", "symbol", "name", "comment"};

std::string_view display_text(int display) {
    return display >= 0 && display < 4 ? display_names[display] : std::string_view();
}

int display_from_text(std::string_view text) {
    for (int i = 0; i < 4; ++i)
        if (core::equal_nocase(text, display_names[i])) return i;
    return -1;
}

std::string with_extension(const std::string& base, std::string_view extension) {
    // Only a dot inside the last component counts: "/a.b/track" has its dot before `start` and
    // gets the extension, and so does "track.", where nothing follows the dot.
    std::size_t slash = base.rfind('/');
    std::size_t start = slash == std::string::npos ? 0 : slash + 1;
    std::size_t dot = base.rfind('.');
    // A leading dot names a hidden file, not an extension.
    if (dot != std::string::npos && dot > start && dot + 1 < base.size()) return base;
    return base + std::string(extension);
}

double plain_longitude(double lon) {
    // Values in range are returned untouched, free of rounding. 190 gives fmod 10 and so -170;
    // -190 gives -10, which becomes 350 and then 170; 180 gives -180.
    if (lon >= -180 && lon < 180) return lon;
    double r = std::fmod(lon + 180, 360);
    if (r < 0) r += 360;
    return r - 180;
}

void check_positions_and_times(core::Reporter& rep, const Selection& sel) {
    auto check = [&](const core::Waypoint& w) {
        // Written as a negated comparison so that a NaN latitude fails too, since comparing with
        // NaN gives false.
        if (!(std::fabs(w.lat) <= 90)) rep.fatal(core::MSG_TEXT, "latitude " + shortest(w.lat) + " beyond 90 degrees");
        if (!std::isfinite(w.lon)) rep.fatal(core::MSG_TEXT, "longitude " + shortest(w.lon) + " is not finite");
        if (w.has_time && !core::iso_time_writable(w.time)) rep.fatal(core::MSG_TEXT, core::year_range_message);
    };
    for (const core::Waypoint* w : sel.waypoint_list) check(*w);
    for (const core::Route* r : sel.route_list)
        for (const core::Waypoint* w : r->points) check(*w);
    for (const core::Track* t : sel.track_list)
        for (const core::Waypoint* p : t->points) check(*p);
}

}  // namespace formats
