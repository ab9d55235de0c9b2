// SPDX-License-Identifier: MIT
// libFuzzer target of the record decoders: the first byte picks a record
// type, the rest is the packet data. Each decoded record is encoded again
// by the same type, so the encoders meet every text the decoders can make.
// A fatal report (a short record) ends one input, as it ends a run.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "download/route_track_records.hpp"
#include "download/waypoint_records.hpp"

namespace {

using namespace download;

// Record types in the order the first byte selects them.
const int waypoint_types[] = {100, 101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 150, 151, 152, 154, 155};
const int route_types[] = {200, 201, 202};
const int track_types[] = {310, 311, 312};
const int point_types[] = {300, 301, 302, 303, 304};
constexpr int type_count = 16 + 3 + 3 + 5;

// What an encoder builds must be a record of its own type again: within
// one packet's 255 bytes and long enough for the decoder.
template <class Decode>
void decodes(Decode decode) {
    try {
        decode();
    } catch (const core::FatalExit&) {
        std::abort();
    }
}

void run(core::Reporter& rep, int pick, Bytes data) {
    core::StoreFlags flags;
    DownloadCounters counters;
    UploadCounters upload;
    core::NamePool names;
    DecodeContext dec{rep, flags, counters, names};
    EncodeContext enc{rep, upload};
    if (pick < 16) {
        const WaypointCodec& c = *find_waypoint_codec(waypoint_types[pick]);
        core::Waypoint wp = decode_waypoint(c, dec, data);
        VM_R r = encode_waypoint(c, enc, wp);
        decodes([&] { decode_waypoint(c, dec, r.view()); });
        VM_R link = encode_d210(enc, wp.name);
        if (link.length < 21) std::abort();
    } else if (pick < 22) {
        int type = pick < 19 ? route_types[pick - 16] : track_types[pick - 19];
        const HeaderCodec& c = pick < 19 ? *find_route_header_codec(type) : *find_track_header_codec(type);
        core::Route h = decode_header(c, dec, data);
        VM_R r = encode_header(c, enc, h);
        decodes([&] { decode_header(c, dec, r.view()); });
    } else {
        const TrackPointCodec& c = *find_track_point_codec(point_types[pick - 22]);
        // Twice, so that the pause counters see a sequence.
        for (int i = 0; i < 2; ++i)
            if (auto pt = decode_track_point(c, dec, data)) {
                VM_R r = encode_track_point(c, enc, *pt);
                decodes([&] { decode_track_point(c, dec, r.view()); });
            }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static std::FILE* sink = std::fopen("/dev/null", "w");
    if (size == 0) return 0;
    core::Reporter rep(sink);
    try {
        run(rep, data[0] % type_count, Bytes(data + 1, size - 1));
    } catch (const core::FatalExit&) {
    }
    return 0;
}
