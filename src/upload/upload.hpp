// SPDX-License-Identifier: MIT
// Upload of waypoints, routes and tracks with the transfer protocols the
// receiver announced: a records packet with the count of what follows, the
// data packets, and the transfer-complete packet, each acknowledged before
// the next one is built.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/progress.hpp"
#include "core/store.hpp"
#include "download/record_fields.hpp"
#include "protocol/link.hpp"

namespace upload {

// Whether the receiver announced a protocol that takes records of the kind
// (A302 units send tracks but take none).
bool takes_waypoints(const protocol::Capabilities& caps);
bool takes_routes(const protocol::Capabilities& caps);
bool takes_tracks(const protocol::Capabilities& caps);

// How many records an upload with these selections would send: all of the
// list, or the one named (numbered), when the list has it.
std::size_t waypoints_to_send(const std::vector<core::Waypoint*>& list, const std::optional<std::string>& name);
std::size_t routes_to_send(const std::vector<core::Route*>& list, int number);
std::size_t tracks_to_send(const std::vector<core::Track*>& list, const std::optional<std::string>& name);

// Each returns 0 on success or when there was nothing to send, -1 when the
// upload was refused with a warning. A list with nothing in it is sent
// without looking at the receiver's protocols, so a file without tracks
// uploads to a receiver without a track protocol. `progress`, when given,
// is shown the packets as they go out.
int upload_waypoints(protocol::Link& link, download::EncodeContext& ctx, const std::vector<core::Waypoint*>& list,
                     const std::optional<std::string>& name, core::Progress* progress = nullptr);
// `number` -1 sends all routes.
int upload_routes(protocol::Link& link, download::EncodeContext& ctx, const std::vector<core::Route*>& list,
                  int number, core::Progress* progress = nullptr);
int upload_tracks(protocol::Link& link, download::EncodeContext& ctx, const std::vector<core::Track*>& list,
                  const std::optional<std::string>& name, core::Progress* progress = nullptr);

// The number of packets a track upload sends before its transfer-complete
// packet: points, one header per track when headers go out, and two pause
// points in front of every segment start that is not a track's first point
// when the point type has pause points.
long track_packet_count(const std::vector<core::Track*>& tracks, bool headers, bool pauses);

}  // namespace upload
