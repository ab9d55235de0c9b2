// SPDX-License-Identifier: MIT
// Helpers of the record codec tests: packets written by hand as hex and
// text pieces, and a reporter whose output the test can read.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "capture.hpp"
#include "core/messages.hpp"
#include "core/store.hpp"
#include "download/field_codec.hpp"
#include "download/record_fields.hpp"

namespace codec_test {

using Packet = std::vector<std::uint8_t>;

// One piece of a hand-written packet.
struct Piece : Packet {
    Piece() = default;
    Piece(Packet p) : Packet(std::move(p)) {}
};

// "01 ff 7f": bytes in the order they travel.
inline Piece hex(std::string_view text) {
    Piece p;
    std::string digits;
    for (char c : text)
        if (c != ' ') digits += c;
    for (std::size_t i = 0; i + 1 < digits.size(); i += 2)
        p.push_back(static_cast<std::uint8_t>(std::strtoul(digits.substr(i, 2).c_str(), nullptr, 16)));
    return p;
}

// Characters as they stand, without a terminator.
inline Piece chars(std::string_view text) { return Piece(Packet(text.begin(), text.end())); }

// Characters padded with `fill` to `width`.
inline Piece padded(std::string_view text, std::size_t width, char fill = ' ') {
    Piece p = chars(text);
    p.resize(width, static_cast<std::uint8_t>(fill));
    return p;
}

// A NUL-terminated string.
inline Piece cstr(std::string_view text) {
    Piece p = chars(text);
    p.push_back(0);
    return p;
}

inline Packet packet(std::initializer_list<Piece> pieces) {
    Packet out;
    for (const Piece& p : pieces) out.insert(out.end(), p.begin(), p.end());
    return out;
}

inline Packet bytes_of(const download::VM_R& r) {
    download::Bytes b = r.view();
    return Packet(b.begin(), b.end());
}

// Hex text of a packet, for readable failure output.
inline std::string dump(const Packet& p) {
    std::string s;
    char buf[4];
    for (std::uint8_t b : p) {
        std::snprintf(buf, sizeof buf, "%02x ", b);
        s += buf;
    }
    return s;
}

// A reporter writing into memory, with the codec state around it.
struct Harness {
    testsupport::Capture cap;
    core::Reporter rep{cap.f};
    core::StoreFlags flags;
    download::DownloadCounters counters;
    download::UploadCounters upload;
    core::NamePool names;
    download::DecodeContext dec{rep, flags, counters, names};
    download::EncodeContext enc{rep, upload};

    // What was reported so far; clears it.
    std::string output() { return cap.take(); }
};

// Runs `fn`, which must end the run; returns what it reported.
template <class Fn>
std::string fatal_output(Harness& h, Fn fn) {
    try {
        fn();
    } catch (const core::FatalExit&) {
        return h.output();
    }
    return "(no fatal end)";
}

}  // namespace codec_test
