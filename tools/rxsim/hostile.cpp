// SPDX-License-Identifier: MIT
#include "hostile.hpp"

namespace rxsim {

bool parse_hostile(const std::string& name, Hostile& out) {
    struct Name {
        const char* text;
        Hostile mode;
    };
    static const Name names[] = {{"frame-starts", Hostile::frame_starts},
                                 {"ack-flood", Hostile::ack_flood},
                                 {"endless", Hostile::endless},
                                 {"nan", Hostile::nan}};
    for (const Name& n : names)
        if (name == n.text) {
            out = n.mode;
            return true;
        }
    return false;
}

std::vector<std::uint8_t> flood_bytes(Hostile mode) {
    constexpr std::uint8_t DLE = 0x10;
    std::vector<std::uint8_t> b;
    if (mode == Hostile::frame_starts) {
        // Each DLE ID is cut by the next before a frame can end.
        for (int i = 0; i < 256; ++i) b.insert(b.end(), {DLE, 0x22});
    } else if (mode == Hostile::ack_flood) {
        // ACK (6) of packet 34: size 2, data 34 0, checksum, DLE ETX.
        const std::uint8_t id = 6, size = 2, data = 34;
        const auto sum = static_cast<std::uint8_t>(-(id + size + data));
        for (int i = 0; i < 64; ++i) b.insert(b.end(), {DLE, id, size, data, 0, sum, DLE, 0x03});
    }
    return b;
}

void poison_floats(Script& script, int track_point_id) {
    // D301, D302 and D304 points: position (8), time (4), then floats at 12
    // and 16 (altitude, then depth or distance). D300 (13 bytes) has none.
    const std::uint8_t quiet_nan[4] = {0x00, 0x00, 0xC0, 0x7F};
    bool junk = false;
    for (ScriptPacket& p : script) {
        if (p.id != track_point_id || p.data.size() < 20) continue;
        for (int i = 0; i < 4; ++i) {
            p.data[static_cast<std::size_t>(12 + i)] = junk ? 0xFF : quiet_nan[i];
            p.data[static_cast<std::size_t>(16 + i)] = 0xFF;
        }
        junk = !junk;
    }
}

bool endless_instead(const ScriptPacket& next, const ScriptPacket& last_record, int complete_id,
                     ScriptPacket& out) {
    if (next.id != complete_id || last_record.data.empty()) return false;
    out = last_record;
    return true;
}

}  // namespace rxsim
