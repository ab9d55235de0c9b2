// SPDX-License-Identifier: MIT
#include "filters/pipeline.hpp"

#include <cmath>

#include "filters/plot.hpp"
#include "filters/summary.hpp"
#include "filters/tools.hpp"

namespace filters {

namespace {

// The number is part of the result: 0 gives "0 points", 1 gives "1 point", so callers must not
// print the count again.
std::string plural(std::size_t n, const char* one, const char* many) {
    return core::format("%zu %s", n, n == 1 ? one : many);
}

// Fills `s` from one option and returns nothing on success, or the usage error's text. On an error
// `s` may be half filled, so it must be discarded.
std::optional<std::string> make_step(const core::FilterStep& given, core::LocalClock& clock, Step& s) {
    const std::string& v = given.value;
    s.option = "--" + given.option;
    auto bad = [&](const char* what) {
        return core::format("%s=%s: %s", s.option.c_str(), v.c_str(), what);
    };
    const std::string& o = given.option;
    if (o == "simplify") {
        s.kind = Step::simplify;
        // A value of digits alone is a point count. The length is tested before std::stoul runs,
        // since nine digits fit even a 32-bit unsigned long while a longer value could make it
        // throw. An empty value goes on to the distance branch.
        if (!v.empty() && v.find_first_not_of("0123456789") == std::string::npos) {
            if (v.size() > 9 || std::stoul(v) < 2) return bad("give at least 2 points, or a distance such as 5m");
            s.limits.count = std::stoul(v);
        } else if (auto m = parse_distance(v); m && v.find_first_not_of("0123456789.") != std::string::npos) {
            // Reached only when the value holds some character other than digits and the point, in
            // practice a unit. A bare 2.5 therefore ends in the error below, whatever
            // parse_distance makes of it, because it could be meant as either a count or a
            // distance.
            s.limits.tolerance = *m;
        } else {
            return bad("give a number of points (500) or a distance (5m, 0.1km)");
        }
    } else if (o == "merge") {
        s.kind = Step::merge;
    } else if (o == "split") {
        s.kind = Step::split;
        auto g = parse_gap(v);
        // Writing the test as !(metres > 0) turns away a NaN along with zero and negative
        // distances. Gaps of any other kind than distance or time have no amount to check here.
        if (!g || (g->kind == Gap::distance && !(g->metres > 0)) || (g->kind == Gap::time && g->seconds <= 0))
            return bad("give a time (10min, 2h), a distance (2km) or day");
        s.gap = *g;
    } else if (o == "shift") {
        s.kind = Step::shift;
        auto d = parse_duration(v, true);
        if (!d) return bad("give a signed duration such as +1h, -30s, +1024w");
        s.seconds = *d;
    } else if (o == "between") {
        s.kind = Step::between;
        std::size_t comma = v.find(',');
        // Exactly one comma is required, so that the split into START and END is unambiguous:
        // "a,b,c" fails here, while "a," passes with an empty END.
        if (comma == std::string::npos || v.find(',', comma + 1) != std::string::npos)
            return bad("give START,END (either may be empty)");
        std::string a = v.substr(0, comma), b = v.substr(comma + 1);
        if (a.empty() && b.empty()) return bad("give at least one of START and END");
        // The assignment inside the condition stores the parsed time and tests it at once. An
        // empty side skips parsing and leaves its optional unset. The flag given to parse_time is
        // false for START and true for END, so the two calls must not be swapped.
        if (!a.empty() && !(s.start = parse_time(a, false, clock))) return bad("START is no ISO 8601 date or time");
        if (!b.empty() && !(s.end = parse_time(b, true, clock))) return bad("END is no ISO 8601 date or time");
        // Equal bounds are accepted; the order can be checked only when both sides were given.
        if (s.start && s.end && *s.start > *s.end) return bad("START is after END");
    } else if (o == "dedupe") {
        s.kind = Step::dedupe;
    } else if (o == "near") {
        s.kind = Step::near;
        auto m = parse_distance(v);
        if (!m) return bad("give a distance such as 10m");
        s.metres = *m;
    } else if (o == "fit") {
        s.kind = Step::fit;
        // PRODUCT or PRODUCT/VERSION: the numbers the unit announces (a
        // version of 3.01 as 301); nothing: the receiver on the port.
        if (v.empty()) return std::nullopt;
        // For "77/301" the slash is at 2, giving id "77" and version "301". For "77" there is no
        // slash, and software_version keeps its default of 32767. "77/" is refused, because a
        // slash demands a number after it.
        std::size_t slash = v.find('/');
        std::string id = v.substr(0, slash), version = slash == std::string::npos ? "" : v.substr(slash + 1);
        auto number = [](const std::string& t, int& out) {
            // Five digits at most keep std::stoi within int; the limit of 32767 is then applied to
            // the converted number.
            if (t.empty() || t.size() > 5 || t.find_first_not_of("0123456789") != std::string::npos) return false;
            out = std::stoi(t);
            return out <= 32767;
        };
        if (!number(id, s.product_id) || s.product_id == 0 || (slash != std::string::npos && !number(version, s.software_version)))
            return bad("give the unit's product ID, optionally with its software version (77 or 77/301)");
    } else if (o == "summary") {
        s.kind = Step::summary;
    } else if (o == "plot") {
        s.kind = Step::plot;
        if (v.empty()) return bad("give the name of the SVG file");
        s.file = v;
    } else {
        return core::format("%s: no such track tool", s.option.c_str());
    }
    return std::nullopt;
}

}  // namespace

// Stops at the first bad option, leaving the steps before it in `plan`; a plan is usable only when
// nothing is returned.
std::optional<std::string> make_plan(const core::Options& options, core::LocalClock& clock, Plan& plan) {
    plan.routes_too = options.routes_too;
    for (const core::FilterStep& given : options.filters) {
        Step s;
        if (auto error = make_step(given, clock, s)) return error;
        // Kept in the plan as well as in the step, so that --merge can use the gap even when
        // --split comes later on the command line. With several --split options the last gap wins.
        if (s.kind == Step::split) plan.split_gap = s.gap;
        if (s.kind == Step::summary || s.kind == Step::plot) plan.reports = true;
        plan.steps.push_back(std::move(s));
    }
    return std::nullopt;
}

// A new kind that reads positions must be added here, since the default quietly answers false.
bool measures_positions(const Step& s) {
    switch (s.kind) {
    case Step::simplify:
    case Step::near:
    case Step::summary:
    case Step::plot:
        return true;
    case Step::merge:
    case Step::split:
        // The gap is not looked at, so a split by time counts as measuring too.
        return true;  // distance gaps, repeated positions
    default:
        return false;
    }
}

void apply_step(const Step& s, const Plan& plan, core::Store& store, core::Reporter& rep, core::LocalClock& clock,
                bool report_to_stdout) {
    const char* name = s.option.c_str();
    switch (s.kind) {
    case Step::simplify: {
        SimplifyResult r = simplify_store(store, s.limits, plan.routes_too);
        std::string text = core::format("%s: %s removed from %s", name, plural(r.removed, "point", "points").c_str(),
                                        plural(r.lists, plan.routes_too ? "track or route" : "track",
                                               plan.routes_too ? "tracks and routes" : "tracks").c_str());
        if (r.removed) text += core::format(" (largest error %.2f m)", r.largest_error);
        if (r.over_count)
            text += core::format(", %zu left with more for their segment ends", r.over_count);
        rep.warning(text);
        break;
    }
    case Step::merge: {
        // The gap comes from the plan because a merge step's own `gap` is never filled in; without
        // --split it is unset.
        MergeResult r = merge_tracks(store, plan.split_gap, clock);
        rep.warning(core::format("%s: %s merged into one, %s dropped", name,
                                 plural(r.tracks_merged, "track", "tracks").c_str(),
                                 plural(r.duplicates_dropped, "repeated point", "repeated points").c_str()));
        break;
    }
    case Step::split: {
        SplitResult r = split_tracks(store, s.gap, clock);
        rep.warning(core::format("%s: %s cut into %s", name, plural(r.tracks_cut, "track", "tracks").c_str(),
                                 plural(r.tracks_made, "track", "tracks").c_str()));
        break;
    }
    case Step::shift: {
        ShiftResult r = shift_times(store, s.seconds);
        if (r.out_of_range) {
            rep.note(core::MSG_TEXT,
                       core::format("%s: %s would leave the range of times; nothing shifted", name,
                                    plural(r.out_of_range, "time", "times").c_str()));
            // The function still returns normally, so the flag is the caller's only sign that the
            // step failed.
            rep.failed = true;
        } else {
            rep.warning(core::format("%s: %s shifted by %+lld s", name, plural(r.shifted, "time", "times").c_str(),
                                     static_cast<long long>(s.seconds)));
        }
        break;
    }
    case Step::between: {
        BetweenResult r = keep_between(store, s.start, s.end);
        rep.warning(core::format("%s: %s dropped (%zu without time), %s left empty and dropped, %s dropped", name,
                                 plural(r.points_dropped, "track point", "track points").c_str(), r.untimed_dropped,
                                 plural(r.tracks_dropped, "track", "tracks").c_str(),
                                 plural(r.waypoints_dropped, "waypoint", "waypoints").c_str()));
        break;
    }
    case Step::dedupe: {
        std::size_t n = drop_duplicate_waypoints(store);
        rep.warning(core::format("%s: %s dropped", name, plural(n, "duplicate waypoint", "duplicate waypoints").c_str()));
        break;
    }
    case Step::near: {
        std::vector<NearDrop> dropped = drop_near_waypoints(store, s.metres);
        rep.warning(core::format("%s: %s dropped", name, plural(dropped.size(), "waypoint", "waypoints").c_str()));
        for (const NearDrop& d : dropped)
            rep.warning(core::format("%s: dropped %s, %.1f m from %s", name, d.name.c_str(), d.metres, d.kept.c_str()));
        break;
    }
    case Step::summary: {
        std::string text = summary_text(store);
        // The text goes out through fputs, so percent signs in it are harmless, and the flush
        // keeps it from waiting in the stdio buffer while later steps run.
        if (report_to_stdout) {
            std::fputs(text.c_str(), stdout);
            std::fflush(stdout);
        } else {
            rep.write_text(text);
        }
        break;
    }
    case Step::plot:
        write_plot(rep, store, s.file);
        break;
    // Listed although it does nothing: without a default label, the compiler can warn when a new
    // kind is missing from this switch.
    case Step::fit:
        break;  // the caller's
    }
}

}  // namespace filters
