// SPDX-License-Identifier: MIT
#include "app/select.hpp"

#include "core/text.hpp"

namespace app {

namespace {

// The records of `list`, or the first one that `match` takes.
template <class Record, class Match>
std::vector<const Record*> pick(const std::vector<Record*>& list, bool filtered, Match&& match) {
    // Without a filter the whole list is copied in its own order. The pointers still refer to the
    // store's records, so the store must outlive the selection.
    if (!filtered) return {list.begin(), list.end()};
    std::vector<const Record*> out;
    for (const Record* r : list)
        if (match(*r)) {
            // Only the first match is kept, so of two records with the same name or number the
            // later one is not selected.
            out.push_back(r);
            break;
        }
    return out;
}

}  // namespace

formats::Selection select_records(core::Reporter& rep, const core::Store& store, const core::Options& o,
                                  const FileFormat& format) {
    formats::Selection sel;
    // With a selection the flags are taken as typed, so a kind can be wanted while its list is
    // empty; the messages below depend on that.
    const bool chosen = o.selection();
    sel.waypoints = chosen ? o.waypoints : !store.waypoint_list.empty();
    sel.routes = chosen ? o.routes : !store.route_list.empty();
    sel.tracks = chosen ? o.tracks : !store.track_list.empty();

    // Here -1 means that no route number was given, so route 0 can still be asked for.
    const bool by_number = o.route_number != -1;
    if (sel.waypoints)
        sel.waypoint_list = pick(store.waypoint_list, o.waypoint_name.has_value(), [&](const core::Waypoint& w) {
            // The dereference relies on pick calling this lambda only when its filtered argument,
            // has_value() here, is true.
            return core::equal_nocase(w.name.view(), *o.waypoint_name);
        });
    if (sel.routes)
        sel.route_list = pick(store.route_list, by_number, [&](const core::Route& r) { return r.number == o.route_number; });
    if (sel.tracks)
        sel.track_list = pick(store.track_list, o.track_name.has_value(), [&](const core::Track& t) {
            return core::equal_nocase(t.name.view(), *o.track_name);
        });

    // The messages, in the order of the file's sections.
    const bool native = format.missing == MissingRecords::named_in_native_sections;
    // For a format that names missing records in its native sections, no waypoint message is given
    // here at all.
    auto waypoint_missing = [&] {
        if (sel.waypoints && o.waypoint_name && sel.waypoint_list.empty() && !native)
            rep.note(core::MSG_NO_WAYPOINT, *o.waypoint_name);
    };
    // A native format is silent only when the store has no routes. With routes 1 and 2 stored,
    // asking for 5 gives the note in every format; tracks follow the same rule.
    auto route_missing = [&] {
        if (sel.routes && by_number && sel.route_list.empty() && !(native && store.route_list.empty()))
            rep.note(core::MSG_TEXT, "no such route");
    };
    if (format.order == SectionOrder::waypoints_first) waypoint_missing();
    route_missing();
    if (format.order == SectionOrder::routes_first) waypoint_missing();
    if (sel.tracks && o.track_name && sel.track_list.empty() && !(native && store.track_list.empty()))
        rep.note(core::MSG_NO_TRACK, *o.track_name);
    return sel;
}

}  // namespace app
