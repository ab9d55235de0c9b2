// SPDX-License-Identifier: MIT
// A Garmin USB receiver through libusb: the port names that select one, the
// session start, and packets in and out over its three endpoints.
//
// Reading follows the unit: the interrupt endpoint first; a Data Available
// packet there means packets wait on bulk IN, read until a zero-length
// transfer, then back to the interrupt endpoint. A write whose length is a
// multiple of the endpoint's packet size is closed by a zero-length one.
//
// Every failure the user can mend ends the run with a message that says
// what to do: no receiver, no permission (the udev rule), in use, unplugged.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/messages.hpp"
#include "core/transfer_log.hpp"
#include "usb/packet.hpp"

struct libusb_context;
struct libusb_device_handle;
struct libusb_transfer;

namespace usb {

inline constexpr std::uint16_t garmin_vendor = 0x091E;
inline constexpr std::uint16_t garmin_product = 0x0003;

// The unit a port name selects: "usb:" the first Garmin USB receiver,
// "usb:N" the N-th (from 1, in bus and address order), in any letter case.
// nullopt for a name
// that is not a USB port; 0 for "usb:" followed by anything but a number
// from 1 up.
std::optional<int> unit_number(std::string_view port_name);

class Device {
public:
    // Opens the `unit`-th Garmin receiver (a unit number below 1 is a bad
    // port name) and claims its interface; a kernel
    // driver that holds it is detached for the run (with a warning) and
    // attached again at the end. `port_name` names the device in messages;
    // `log` takes every byte of the transfers, headers included.
    Device(core::Reporter& rep, core::TransferLog& log, int unit, std::string port_name);
    ~Device();
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    // Start Session, then the wait for Session Started; false when the unit
    // stays silent. Packets before Session Started are dropped.
    bool start_session(int timeout_ms);
    std::uint32_t unit_id() const { return unit_id_; }

    void write(std::uint8_t layer, std::uint16_t id, std::span<const std::uint8_t> data);
    // The next application-layer packet; false when none came within
    // `timeout_ms`. USB protocol packets are handled here.
    bool read(Packet& out, int timeout_ms);

    const std::string& port_name() const { return port_name_; }
    // True once the unit went from the bus ("receiver disconnected").
    bool lost() const { return lost_; }

private:
    enum class Step { data, zero_length, timeout };
    Step transfer_in(bool bulk, int timeout_ms);
    // Bulk IN during a burst: several reads stay in flight, so the next
    // packet is on its way while one is handed up; the zero-length transfer
    // (or a time-out) cancels the rest.
    struct Read;
    Step bulk_in(int timeout_ms);
    int submit(Read& r);  // a libusb error code
    void cancel_reads();
    // The next packet of either layer, Data Available handled.
    bool next_packet(Packet& out, int timeout_ms);
    [[noreturn]] void fail(int libusb_error, const char* what);

    // Owners that also clean up when the constructor ends the run.
    struct Context {
        libusb_context* p = nullptr;
        ~Context();
    };
    struct Handle {
        libusb_device_handle* p = nullptr;
        int claimed = -1;  // the interface, once claimed
        ~Handle();
    };

    core::Reporter& rep_;
    core::TransferLog& log_;
    std::string port_name_;
    std::string node_;  // the unit's device node, once it is chosen
    Context ctx_;
    Handle handle_;
    int interface_ = 0;
    std::uint8_t ep_interrupt_in_ = 0, ep_bulk_in_ = 0, ep_bulk_out_ = 0;
    int out_packet_size_ = 64;
    bool bulk_ = false;  // a Data Available packet came: read bulk IN
    std::uint32_t unit_id_ = 0;
    bool lost_ = false;
    Reassembler interrupt_in_, bulk_in_;
    std::vector<std::uint8_t> transfer_buf_, out_buf_;
    // After handle_: the reads go before the device is closed.
    std::vector<std::unique_ptr<Read>> reads_;
    std::deque<Read*> in_flight_;  // in submission order
};

}  // namespace usb
