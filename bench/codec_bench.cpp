// SPDX-License-Identifier: MIT
// Decoding and encoding throughput of the Garmin record codecs, per record
// type. The target is 5 million D301 track points decoded per second.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

#include "download/route_track_records.hpp"
#include "download/waypoint_records.hpp"

namespace {

using namespace download;

// Members are initialised in declaration order, so the reporter, flags, counters and name pool
// must stay above the two contexts that are built from them. Each benchmark makes its own Setup,
// so counts and names don't carry over from one run to the next.
struct Setup {
    std::FILE* sink = std::fopen("/dev/null", "w");
    core::Reporter rep{sink};
    core::StoreFlags flags;
    DownloadCounters counters;
    UploadCounters upload;
    core::NamePool names;
    DecodeContext dec{rep, flags, counters, names};
    EncodeContext enc{rep, upload};
    ~Setup() { std::fclose(sink); }
};

// Fixed values keep the waypoint and track point runs comparable across record types.
core::Waypoint sample_point() {
    core::Waypoint wp;
    wp.name = "CAMP1";
    wp.comment = "LAKE SIDE";
    wp.lat = 47.3769;
    wp.lon = 8.5417;
    wp.set_time(1631065600);
    wp.set_alt(446);
    wp.symbol = 8246;
    wp.display = 3;
    wp.color = 11;
    return wp;
}

// Copies the bytes out, so the packet stays valid after the encoder's temporary result is gone.
std::vector<std::uint8_t> to_vector(const VM_R& r) { return {r.view().begin(), r.view().end()}; }

void BM_DecodeWaypoint(benchmark::State& state) {
    Setup s;
    // The benchmark argument is the record type number. The lookup result is dereferenced at once,
    // so a type may be registered below only if it has a codec.
    const WaypointCodec& c = *find_waypoint_codec(static_cast<int>(state.range(0)));
    core::Waypoint wp = sample_point();
    // Encoded once before the loop, so that only decoding is timed.
    std::vector<std::uint8_t> packet = to_vector(encode_waypoint(c, s.enc, wp));
    for (auto _ : state) {
        core::Waypoint out = decode_waypoint(c, s.dec, packet);
        // Without this the compiler could drop a decode whose result nobody reads.
        benchmark::DoNotOptimize(out);
    }
    // One iteration handles one record, so the reported items per second are records per second.
    state.SetItemsProcessed(state.iterations());
}

void BM_EncodeWaypoint(benchmark::State& state) {
    Setup s;
    const WaypointCodec& c = *find_waypoint_codec(static_cast<int>(state.range(0)));
    core::Waypoint wp = sample_point();
    for (auto _ : state) {
        VM_R r = encode_waypoint(c, s.enc, wp);
        benchmark::DoNotOptimize(r);
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_DecodeTrackPoint(benchmark::State& state) {
    Setup s;
    const TrackPointCodec& c = *find_track_point_codec(static_cast<int>(state.range(0)));
    // The temporary point lives until the end of this statement, by which time its bytes have been
    // copied.
    std::vector<std::uint8_t> packet = to_vector(encode_track_point(c, s.enc, sample_point()));
    for (auto _ : state) {
        auto out = decode_track_point(c, s.dec, packet);
        benchmark::DoNotOptimize(out);
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_EncodeTrackPoint(benchmark::State& state) {
    Setup s;
    const TrackPointCodec& c = *find_track_point_codec(static_cast<int>(state.range(0)));
    core::Waypoint pt = sample_point();
    for (auto _ : state) {
        VM_R r = encode_track_point(c, s.enc, pt);
        benchmark::DoNotOptimize(r);
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_DecodeHeader(benchmark::State& state) {
    Setup s;
    int type = static_cast<int>(state.range(0));
    // Types under 300 are looked up as route headers, the others as track headers: 202 takes the
    // first branch, 310 the second.
    const HeaderCodec& c = type < 300 ? *find_route_header_codec(type) : *find_track_header_codec(type);
    // A Route stands in for track headers too, since both kinds go through the same encode_header
    // and decode_header.
    core::Route r;
    r.number = 7;
    r.name = "MORNING RUN";
    std::vector<std::uint8_t> packet = to_vector(encode_header(c, s.enc, r));
    for (auto _ : state) {
        core::Route out = decode_header(c, s.dec, packet);
        benchmark::DoNotOptimize(out);
    }
    state.SetItemsProcessed(state.iterations());
}

// DenseRange includes both ends, so this registers 11 types and then five single ones, 16 runs in
// all.
BENCHMARK(BM_DecodeWaypoint)->DenseRange(100, 110)->Arg(150)->Arg(151)->Arg(152)->Arg(154)->Arg(155);
BENCHMARK(BM_EncodeWaypoint)->DenseRange(100, 110)->Arg(150)->Arg(151)->Arg(152)->Arg(154)->Arg(155);
BENCHMARK(BM_DecodeTrackPoint)->DenseRange(300, 304);
BENCHMARK(BM_EncodeTrackPoint)->DenseRange(300, 304);
BENCHMARK(BM_DecodeHeader)->Arg(200)->Arg(201)->Arg(202)->Arg(310)->Arg(311)->Arg(312);

}  // namespace

BENCHMARK_MAIN();
