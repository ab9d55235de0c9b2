#include "download/record_fields.hpp"

#include <algorithm>
#include <cstring>

#include "core/charset.hpp"

namespace download {

namespace {

std::string_view raw_fixed_text(const std::uint8_t* p, std::size_t width) {
    const void* nul = std::memchr(p, 0, width);
    std::size_t n = nul ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(nul) - p) : width;
    return std::string_view(reinterpret_cast<const char*>(p), n);
}

}  // namespace

std::string receiver_text(std::string_view bytes) {
    std::string out;
    core::Charset::latin1().decode(bytes, out);
    return out;
}

std::string fixed_text(const std::uint8_t* p, std::size_t width) { return receiver_text(raw_fixed_text(p, width)); }

std::string fixed_text_trimmed(const std::uint8_t* p, std::size_t width) {
    std::string_view s = raw_fixed_text(p, width);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return receiver_text(s);
}

void put_fixed_text(std::string_view text, std::uint8_t* p, std::size_t width) {
    std::size_t n = std::min(text.size(), width);
    if (n) std::memcpy(p, text.data(), n);
    std::memset(p + n, ' ', width - n);
}

std::string next_cstring(core::Reporter& rep, Bytes data, std::size_t& offset) {
    if (offset >= data.size()) return {};  // missing: the record ended before it
    std::size_t left = std::min<std::size_t>(data.size() - offset, 255);
    auto s = read_cstring(rep, data.data() + offset, static_cast<int>(left));
    if (!s) {
        offset = data.size();
        return {};
    }
    offset += s->size() + 1;
    return receiver_text(*s);
}

void set_receiver_coords(DecodeContext& ctx, core::Waypoint& wp) {
    wp.datum = ctx.wgs84;
    wp.coord_kind = core::COORD_LATLON;
}

}  // namespace download
