// SPDX-License-Identifier: MIT
// libFuzzer target of the live records: a D800 record (the first 64 bytes)
// and a satellite record (the next 84, when there), with a rollover shift
// picked by one more byte, made into a fix and written as NMEA, JSON and a
// GPX point. Whatever the bytes, every sentence is one CR LF line of at most
// 82 characters with a right checksum, and the JSON is one line.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "live/gpx_track.hpp"
#include "live/json.hpp"
#include "live/nmea.hpp"
#include "live/pvt.hpp"

namespace {

void check_sentences(const std::string& text) {
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find("\r\n", at);
        if (end == std::string::npos || text[at] != '$' || end - at + 2 > 82) std::abort();
        std::size_t star = text.find('*', at);
        if (star == std::string::npos || star + 3 != end) std::abort();
        unsigned sum = 0;
        for (std::size_t i = at + 1; i < star; ++i) {
            auto c = static_cast<unsigned char>(text[i]);
            if (c < 0x20 || c == '$' || c == '*' || c == '\n') std::abort();
            sum ^= c;
        }
        if (std::strtoul(text.substr(star + 1, 2).c_str(), nullptr, 16) != sum) std::abort();
        at = end + 2;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::span<const std::uint8_t> in(data, size);
    auto pvt = live::decode_pvt(in);
    if (!pvt) return 0;
    std::optional<live::SatelliteView> sats;
    if (in.size() > live::pvt_size) sats = live::decode_satellites(in.subspan(live::pvt_size));
    std::int64_t shift = 0;
    if (in.size() > live::pvt_size + 84) shift = std::int64_t{in[live::pvt_size + 84] % 3} * 1024 * 7 * 86400;
    live::Fix f = live::fix_of(*pvt, shift);
    check_sentences(live::nmea_sentences(f, sats ? &*sats : nullptr));
    std::string json = live::json_tpv(f, "fuzz");
    if (json.find('\n') != json.size() - 1) std::abort();
    live::GpxTrack track;
    track.add(f, sats ? &*sats : nullptr);
    if (track.document().empty()) std::abort();
    return 0;
}
