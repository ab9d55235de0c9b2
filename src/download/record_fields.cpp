// SPDX-License-Identifier: MIT
#include "download/record_fields.hpp"

#include <algorithm>
#include <cstring>

#include "core/charset.hpp"

namespace download {

namespace {

// Converts text between record bytes and the store's UTF-8. Incoming fields are cut at a NUL or
// the field's width, or walked with a moving offset, and then decoded by receiver_text. Outgoing
// text goes through device_text, which takes code points from next_code_point and emits one byte
// for each. raw_fixed_text returns a view into the record, so the record must outlive it.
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

void put_fixed_text(std::string_view utf8, std::uint8_t* p, std::size_t width) {
    std::string text = device_text(utf8, width);
    // device_text stops at width bytes, so n never exceeds width and the padding length cannot
    // wrap below zero.
    std::size_t n = text.size();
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
    // The extra one skips the NUL: for AB, NUL, CD, NUL the offset goes 0, 3, 6, and a further
    // call returns empty.
    offset += s->size() + 1;
    return receiver_text(*s);
}

char32_t next_code_point(std::string_view s, std::size_t& i) {
    auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char c = b(i);
    std::size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (n <= 1 || i + n > s.size()) {
        ++i;
        return c;
    }
    // The shift leaves the lead byte's payload bits: for C3 A9, n is 2, the mask 0x1F gives 3, and
    // (3 << 6) | 0x29 is U+00E9.
    char32_t cp = c & (0x7F >> n);
    for (std::size_t k = 1; k < n; ++k) {
        if ((b(i + k) & 0xC0) != 0x80) {
            // Only the lead byte is used up; the bytes after it are examined afresh by the next
            // call.
            ++i;
            return c;
        }
        cp = (cp << 6) | (b(i + k) & 0x3F);
    }
    // Overlong forms and surrogates are no characters either.
    static constexpr char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < least[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++i;
        return c;
    }
    i += n;
    return cp;
}

std::string device_text(std::string_view text, std::size_t max) {
    std::string out;
    for (std::size_t i = 0; i < text.size() && out.size() < max;) {
        char32_t cp = next_code_point(text, i);
        out += static_cast<char>(cp <= 0xFF ? cp : U'?');
    }
    return out;
}

void set_receiver_coords(DecodeContext& ctx, core::Waypoint& wp) {
    wp.datum = ctx.wgs84;
    wp.coord_kind = core::COORD_LATLON;
}

}  // namespace download
