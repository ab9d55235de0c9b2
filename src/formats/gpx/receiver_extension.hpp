// SPDX-License-Identifier: MIT
// velmor's own GPX extension: the receiver fields that neither GPX nor
// Garmin's extensions have an element for (a waypoint's colour, class,
// facility, cross road, estimated time en route, link name, a symbol number
// without a name, a track point's distance and sensor flag, a track's
// display flag), so that a GPX backup gives the unit back all it held.
// Schema: tests/data/velmor-receiver-v1.xsd; described in docs/formats/gpx.md.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/store.hpp"

namespace formats::gpx {

inline constexpr std::string_view ns_velmor = "urn:velmor:gpx:receiver:1";
inline constexpr std::string_view velmor_prefix = "velmor";

// <velmor:Receiver>...</velmor:Receiver> for a waypoint, route point or
// track point, appended to `out`; nothing when the point has none of its
// fields.
void put_point_receiver_fields(std::string& out, const core::Waypoint& w, bool track_point);
// The same for a route or track header.
void put_header_receiver_fields(std::string& out, const core::Route& r, bool track);

// The fields by their local names, as the reader meets them.
enum class ReceiverField { color, wpt_class, subclass, facility, cross_road, ete, link, symbol, distance, sensor, display };
std::optional<ReceiverField> receiver_field(std::string_view local);

// Sets the field from the element's text (blanks kept for the texts, as
// written). False with `error` set when the value is not one the field
// takes.
bool set_point_receiver_field(ReceiverField f, std::string_view text, core::Waypoint& w, std::string& error);
bool set_header_receiver_field(ReceiverField f, std::string_view text, core::Route& r, std::string& error);

}  // namespace formats::gpx
