// SPDX-License-Identifier: MIT
// The USB transport beneath the device protocol: application packets in
// Garmin USB packets. The bus delivers a transfer whole or fails it, so a
// packet needs no acknowledgement and is never sent twice.
#pragma once

#include <string>

#include "core/messages.hpp"
#include "device/packet_link.hpp"
#include "usb/device.hpp"

namespace usb {

inline constexpr int receive_wait_ms = 7000;
inline constexpr int short_wait_ms = 1000;  // while the product request waits
inline constexpr int session_wait_ms = 3000;
inline constexpr std::uint16_t ext_product_data_id = 248;

class UsbLink : public device::PacketLink {
public:
    // Starts the session; a unit that does not answer ends the run.
    UsbLink(Device& dev, core::Reporter& rep);

    bool send(std::uint16_t id, std::span<const std::uint8_t> data) override;
    void send_unconfirmed(std::uint16_t id, std::span<const std::uint8_t> data) override;
    device::Received receive(std::uint16_t& id, device::Packet& packet) override;
    void set_short_wait(bool short_wait) override { wait_ms_ = short_wait ? short_wait_ms : receive_wait_ms; }
    void set_receive_wait_ms(int ms) override {
        wait_ms_ = ms;
        quiet_silence_ = true;
    }
    // The bus delivers a transfer whole or fails it: nothing to wait for.
    bool send_within(std::uint16_t id, std::span<const std::uint8_t> data, int) override { return send(id, data); }
    bool lost() const override { return dev_.lost(); }
    const char* name() const override { return dev_.port_name().c_str(); }
    // A full-speed unit's bulk endpoint moves far more; a slow unit never
    // less than one 64-byte packet every millisecond frame.
    long bytes_per_second() const override { return 64 * 1000; }

private:
    Device& dev_;
    core::Reporter& rep_;
    Packet in_;
    int wait_ms_ = receive_wait_ms;
    bool silence_told_ = false;
    bool quiet_silence_ = false;  // set_receive_wait_ms: silence is not told
};

}  // namespace usb
