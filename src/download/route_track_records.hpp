// SPDX-License-Identifier: MIT
// Route headers D200-D202, the D210 route link, track headers D310-D312 and
// track points D300-D304, in both directions.
//
// As for waypoints, one table row per record type holds its length bounds
// and field functions; callers pick the row by the receiver's header or
// point type and go through the decode_/encode_ functions below, which
// check the length first. Route points are waypoint records.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "core/store.hpp"
#include "download/field_codec.hpp"
#include "download/record_fields.hpp"

namespace download {

// Route and track headers share the store's header layout.
struct HeaderCodec {
    int type;                // 202 for D202
    std::size_t min_length;  // data outside min..max is "invalid Dnnn record"
    std::size_t max_length;
    void (*decode_fields)(DecodeContext&, Bytes, core::Route&);
    VM_R (*encode)(EncodeContext&, const core::Route&);
};

const HeaderCodec* find_route_header_codec(int type);  // D200, D201, D202
const HeaderCodec* find_track_header_codec(int type);  // D310, D311, D312

// D202 numbers its routes with DownloadCounters::route, D310 and D312 their
// tracks with DownloadCounters::track.
core::Route decode_header(const HeaderCodec& codec, DecodeContext& ctx, Bytes data);

// D202 sends an unnamed route as ROUTE%03d, numbered by
// UploadCounters::unnamed_routes; D310 and D312 send at most 50 characters
// of the name.
VM_R encode_header(const HeaderCodec& codec, EncodeContext& ctx, const core::Route& header);

// D210 route link to the next route point: user class, the given link
// identifier cut to 50 characters.
VM_R encode_d210(EncodeContext& ctx, std::string_view link_ident);

struct TrackPointCodec {
    int type;            // 301 for D301
    std::size_t length;  // shorter data is "invalid Dnnn record"
    // false for a pause point, which never reaches the track.
    bool (*decode_fields)(DecodeContext&, Bytes, core::Waypoint&);
    VM_R (*encode)(EncodeContext&, const core::Waypoint&);
    VM_R (*encode_pause)();  // D303 and D304 only, else nullptr
};

const TrackPointCodec* find_track_point_codec(int type);  // D300-D304

// No point for a D303/D304 pause point; two or more empty pause points in a
// row make the next real point start a new segment.
std::optional<core::Waypoint> decode_track_point(const TrackPointCodec& codec, DecodeContext& ctx,
                                                 Bytes data);

VM_R encode_track_point(const TrackPointCodec& codec, EncodeContext& ctx, const core::Waypoint& pt);

// The pause point sent in front of a segment start (D303, D304); an empty
// buffer for the point types that have none.
VM_R encode_pause_point(const TrackPointCodec& codec);

}  // namespace download
