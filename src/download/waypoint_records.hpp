// SPDX-License-Identifier: MIT
// Waypoint records D100-D110 and D150-D155 in both directions.
//
// One table row per record type holds its minimum length, the store flags
// its decoder sets and its two field functions. Callers pick the row by the
// receiver's waypoint type and go through decode_waypoint/encode_waypoint,
// which check the length and finish the record, so no per-type choice is
// made anywhere else.
#pragma once

#include <cstddef>

#include "core/store.hpp"
#include "download/field_codec.hpp"
#include "download/record_fields.hpp"

namespace download {

struct WaypointCodec {
    int type;                // 108 for D108
    std::size_t min_length;  // shorter data is "invalid Dnnn record"
    bool sets_symbols;       // decoding sets StoreFlags::write_symbols
    bool sets_display;       // decoding sets StoreFlags::write_display
    // Field functions; called through decode_waypoint/encode_waypoint only.
    void (*decode_fields)(DecodeContext&, Bytes, core::Waypoint&);
    VM_R (*encode)(EncodeContext&, const core::Waypoint&);
};

// The row of D<type>, or nullptr for a type without one.
const WaypointCodec* find_waypoint_codec(int type);

// Decodes one waypoint record (packet data and its length). Data shorter
// than the type's minimum ends the run with "invalid D<type> record".
core::Waypoint decode_waypoint(const WaypointCodec& codec, DecodeContext& ctx, Bytes data);

// Builds the record of a waypoint. Texts beyond what the type carries are
// cut in the record only, so that it stays within a packet; the upload's
// fitting step (upload/fit.hpp) has made the store's texts fit before.
VM_R encode_waypoint(const WaypointCodec& codec, EncodeContext& ctx, const core::Waypoint& wp);

}  // namespace download
