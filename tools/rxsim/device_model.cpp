// SPDX-License-Identifier: MIT
#include "device_model.hpp"

namespace rxsim {

// Picks the scripted answer to a host packet and can play uploads back. With keeping on, answer()
// first passes the packet to keep_upload(), which gathers an upload and files it in kept_ under
// the command its closing packet names. Each recorded line is flushed, so it can be read while the
// simulator runs.
void record_packet(std::FILE* f, std::uint8_t id, std::span<const std::uint8_t> data) {
    std::fprintf(f, "%d", id);
    if (!data.empty()) std::fputc(' ', f);
    for (std::uint8_t b : data) std::fprintf(f, "%02x", b);
    std::fputc('\n', f);
    std::fflush(f);
}

void DeviceModel::keep_upload(std::uint8_t id, std::span<const std::uint8_t> data) {
    if (id == p_.records_packet_id()) {
        upload_.clear();
        uploading_ = true;
    }
    if (!uploading_) return;
    upload_.push_back(ScriptPacket{id, {data.begin(), data.end()}});
    if (id == 12 && data.size() >= 2) {
        // Bytes 7, 0 give command 7; a later upload for that command replaces this one.
        kept_[data[0] | data[1] << 8] = upload_;
        uploading_ = false;
    }
}

const Script* DeviceModel::answer(std::uint8_t id, std::span<const std::uint8_t> data) {
    if (keep_) keep_upload(id, data);
    last_command_ = -1;
    const Script* script = nullptr;
    if (id == 254) {
        script = &p_.product_request;
    } else if (id == p_.command_packet_id() && data.size() >= 2) {
        last_command_ = data[0] | data[1] << 8;
        auto it = p_.commands.find(last_command_);
        if (it != p_.commands.end()) script = &it->second;
        // Looked up after the profile, so a kept upload wins over the scripted answer.
        auto kept = kept_.find(last_command_);
        if (kept != kept_.end()) script = &kept->second;
    } else {
        auto it = p_.packets.find(id);
        if (it != p_.packets.end()) script = &it->second;
    }
    return script && !script->empty() ? script : nullptr;
}

}  // namespace rxsim
