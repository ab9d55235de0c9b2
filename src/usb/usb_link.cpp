// SPDX-License-Identifier: MIT
#include "usb/usb_link.hpp"

namespace usb {

UsbLink::UsbLink(Device& dev, core::Reporter& rep) : dev_(dev), rep_(rep) {
    if (!dev_.start_session(session_wait_ms))
        rep_.fatal(core::MSG_TEXT, core::format("no answer from the Garmin USB receiver (%s): is it switched on?",
                                                dev_.port_name().c_str()));
}

bool UsbLink::send(std::uint16_t id, std::span<const std::uint8_t> data) {
    dev_.write(layer_app, id, data);
    return true;
}

void UsbLink::send_unconfirmed(std::uint16_t id, std::span<const std::uint8_t> data) {
    dev_.write(layer_app, id, data);
}

device::Received UsbLink::receive(std::uint16_t& id, device::Packet& packet) {
    for (;;) {
        if (!dev_.read(in_, wait_ms_)) {
            // The short wait may pass unanswered by design; a normal one is
            // told once, before the grammar finds the answer cut off.
            if (wait_ms_ == receive_wait_ms && !silence_told_ && !quiet_silence_) {
                silence_told_ = true;
                rep_.note(core::MSG_TEXT,
                            core::format("no answer from the Garmin USB receiver (%s) for %d s",
                                         dev_.port_name().c_str(), receive_wait_ms / 1000));
            }
            return device::Received::silence;
        }
        if (in_.data.size() <= packet.data.size()) break;
        // The extended product data, which nothing reads, may run longer on
        // USB than the serial link's 255 bytes; every record fits them, so
        // any other longer packet cannot be one.
        if (in_.id == ext_product_data_id) continue;
        rep_.fatal(core::MSG_TEXT, core::format("packet %u of %zu bytes from the receiver is longer than any record",
                                                static_cast<unsigned>(in_.id), in_.data.size()));
    }
    id = in_.id;
    packet.assign(in_.data);
    return device::Received::packet;
}

}  // namespace usb
