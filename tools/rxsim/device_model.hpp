// SPDX-License-Identifier: MIT
// The simulated unit's application layer, shared by the serial simulator
// and the USB one: which scripted packets answer a packet from the host,
// and, when asked to keep them, the uploads the host sent.
#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
#include <span>

#include "profile.hpp"

namespace rxsim {

// One "ID HEX" line of a record of the packets received from the host.
void record_packet(std::FILE* f, std::uint8_t id, std::span<const std::uint8_t> data);

class DeviceModel {
public:
    DeviceModel(const Profile& p, bool keep) : p_(p), keep_(keep) {}

    // The answer to one packet from the host (null when the profile scripts
    // none). With `keep`, a transfer command is answered with what the host
    // last uploaded of that kind, when it uploaded any.
    const Script* answer(std::uint8_t id, std::span<const std::uint8_t> data);

    // The command number of the last command packet, -1 when it had none.
    int last_command() const { return last_command_; }
    const Profile& profile() const { return p_; }

private:
    void keep_upload(std::uint8_t id, std::span<const std::uint8_t> data);

    const Profile& p_;
    bool keep_;
    int last_command_ = -1;
    // The upload being received, and the finished ones by the command their
    // transfer-complete packet names.
    Script upload_;
    bool uploading_ = false;
    std::map<int, Script> kept_;
};

}  // namespace rxsim
