// SPDX-License-Identifier: MIT
#include "usb/device.hpp"

#include <libusb.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "core/device_access.hpp"
#include "core/text.hpp"

namespace usb {

namespace {

using Clock = std::chrono::steady_clock;

constexpr int write_timeout_ms = 7000;
// The longest wait in libusb between two looks at the run's signals.
constexpr int signal_slice_ms = 100;
constexpr std::size_t transfer_size = 4096;  // a multiple of every packet size
constexpr std::size_t reads_in_flight = 8;

// Denied access names the device node's owner, group and mode with the
// advice that fits them; the udev rule velmor ships is the way in for a
// node only its owner may use.
std::string permission_text(const std::string& port, const std::string& node) {
    core::DeviceAccess access = node.empty() ? core::DeviceAccess{} : core::device_access(node);
    if (!access.known)
        return core::format(
            "no permission to open the Garmin USB receiver (%s): copy the udev rule %s to "
            "/etc/udev/rules.d/, join the plugdev group and plug the receiver in again",
            port.c_str(), VELMOR_UDEV_RULE);
    std::string grant = core::format("the udev rule %s (copied to /etc/udev/rules.d/, the receiver plugged in again)",
                                     VELMOR_UDEV_RULE);
    return core::format("no permission to open the Garmin USB receiver (%s, %s): ", port.c_str(), node.c_str()) +
           core::permission_reason(access, grant);
}

}  // namespace

std::optional<int> unit_number(std::string_view name) {
    if (name.size() < 4 || !core::equal_nocase(name.substr(0, 4), "usb:")) return std::nullopt;
    std::string_view n = name.substr(4);
    if (n.empty()) return 1;
    int v = 0;
    for (char c : n) {
        // The limit is tested before the multiplication, so v ends at 10009 at most and cannot
        // overflow: "usb:10010" reaches 1001 after four digits and gives 0 at the fifth.
        if (c < '0' || c > '9' || v > 1000) return 0;
        v = v * 10 + (c - '0');
    }
    return v;
}

Device::Context::~Context() {
    if (p) libusb_exit(p);
}

Device::Handle::~Handle() {
    // The constructor can end the run before libusb_open has succeeded; then there is nothing to
    // close.
    if (!p) return;
    // Releasing attaches a detached kernel driver again.
    if (claimed >= 0) libusb_release_interface(p, claimed);
    libusb_close(p);
}

void Device::fail(int error, const char* what) {
    switch (error) {
    case LIBUSB_ERROR_NO_DEVICE:
        lost_ = true;
        rep_.fatal(core::MSG_TEXT, "receiver disconnected");
    case LIBUSB_ERROR_ACCESS: rep_.fatal(core::MSG_TEXT, permission_text(port_name_, node_));
    case LIBUSB_ERROR_BUSY:
        rep_.fatal(core::MSG_TEXT,
                   core::format("the Garmin USB receiver (%s) is in use by another program", port_name_.c_str()));
    default: {
        rep_.fatal(core::MSG_TEXT, core::format("USB error on %s while %s: %s", port_name_.c_str(), what,
                                                libusb_strerror(static_cast<libusb_error>(error))));
    }
    }
}

Device::Device(core::Reporter& rep, core::TransferLog& log, int unit, std::string port_name)
    : rep_(rep), log_(log), port_name_(std::move(port_name)), transfer_buf_(transfer_size) {
    if (unit < 1)
        rep_.fatal(core::MSG_TEXT,
                   core::format("invalid USB port %s (usb: or usb:N, N counted from 1)", port_name_.c_str()));
    if (const char* why = log_.unusable()) rep_.fatal(core::MSG_OPEN, log_.path() + ": " + why);
    int r = libusb_init(&ctx_.p);
    if (r != 0) {
        ctx_.p = nullptr;
        fail(r, "starting libusb");
    }
    libusb_device** list = nullptr;
    ssize_t n = libusb_get_device_list(ctx_.p, &list);
    if (n < 0) fail(static_cast<int>(n), "listing the USB devices");
    std::vector<libusb_device*> units;
    for (ssize_t i = 0; i < n; ++i) {
        libusb_device_descriptor d;
        if (libusb_get_device_descriptor(list[i], &d) == 0 && d.idVendor == garmin_vendor &&
            d.idProduct == garmin_product)
            units.push_back(list[i]);
    }
    // Bus and address order, so that usb:2 stays the same unit while the
    // receivers stay plugged in.
    std::sort(units.begin(), units.end(), [](libusb_device* a, libusb_device* b) {
        return std::pair(libusb_get_bus_number(a), libusb_get_device_address(a)) <
               std::pair(libusb_get_bus_number(b), libusb_get_device_address(b));
    });
    if (static_cast<std::size_t>(unit) > units.size()) {
        std::size_t found = units.size();
        libusb_free_device_list(list, 1);
        if (found == 0) rep_.fatal(core::MSG_TEXT, "no Garmin USB receiver found");
        rep_.fatal(core::MSG_TEXT,
                   core::format("no Garmin USB receiver found at %s (%zu connected)", port_name_.c_str(), found));
    }
    libusb_device* dev = units[static_cast<std::size_t>(unit - 1)];
    node_ = core::format("/dev/bus/usb/%03u/%03u", unsigned{libusb_get_bus_number(dev)},
                         unsigned{libusb_get_device_address(dev)});
    r = libusb_open(dev, &handle_.p);
    libusb_config_descriptor* config = nullptr;
    if (r == 0) r = libusb_get_active_config_descriptor(dev, &config);
    libusb_free_device_list(list, 1);
    if (r != 0) fail(r, "opening the receiver");

    // The first interface with the three endpoints of the protocol.
    bool found = false;
    for (int i = 0; config && i < config->bNumInterfaces && !found; ++i) {
        if (config->interface[i].num_altsetting < 1) continue;
        const libusb_interface_descriptor& alt = config->interface[i].altsetting[0];
        std::uint8_t irq = 0, bin = 0, bout = 0;
        int out_size = 0;
        for (int e = 0; e < alt.bNumEndpoints; ++e) {
            const libusb_endpoint_descriptor& ep = alt.endpoint[e];
            int type = ep.bmAttributes & LIBUSB_TRANSFER_TYPE_MASK;
            bool in = (ep.bEndpointAddress & LIBUSB_ENDPOINT_DIR_MASK) == LIBUSB_ENDPOINT_IN;
            if (type == LIBUSB_TRANSFER_TYPE_INTERRUPT && in)
                irq = ep.bEndpointAddress;
            else if (type == LIBUSB_TRANSFER_TYPE_BULK && in)
                bin = ep.bEndpointAddress;
            else if (type == LIBUSB_TRANSFER_TYPE_BULK) {
                bout = ep.bEndpointAddress;
                out_size = ep.wMaxPacketSize;
            }
        }
        if (irq && bin && bout && out_size > 0) {
            found = true;
            interface_ = alt.bInterfaceNumber;
            ep_interrupt_in_ = irq;
            ep_bulk_in_ = bin;
            ep_bulk_out_ = bout;
            out_packet_size_ = out_size;
        }
    }
    libusb_free_config_descriptor(config);
    if (!found)
        rep_.fatal(core::MSG_TEXT,
                   core::format("the USB device %s lacks the endpoints of a Garmin receiver", port_name_.c_str()));

    if (libusb_kernel_driver_active(handle_.p, interface_) == 1)
        rep_.warning(core::format("a kernel driver held the Garmin USB receiver (%s); detached for this run",
                                  port_name_.c_str()));
    libusb_set_auto_detach_kernel_driver(handle_.p, 1);
    r = libusb_claim_interface(handle_.p, interface_);
    if (r != 0) fail(r, "claiming the receiver's interface");
    handle_.claimed = interface_;
}

// One asynchronous bulk IN transfer with its buffer. While it is submitted, libusb holds pointers
// to the buffer and to the Read itself, so a Read must stay at its address; reads_ therefore keeps
// them behind unique_ptr. A finished read is done but still queued until bulk_in takes its bytes,
// which keeps it from being submitted again too early.
struct Device::Read {
    libusb_transfer* t = libusb_alloc_transfer(0);
    std::vector<std::uint8_t> buf = std::vector<std::uint8_t>(transfer_size);
    bool done = true;     // the transfer is not with libusb
    bool queued = false;  // in in_flight_
    ~Read() { libusb_free_transfer(t); }
};

Device::~Device() {
    // Runs before any member is destroyed, while the handle and context that cancelling needs are
    // still open.
    cancel_reads();
    // A transfer libusb never gave back stays with libusb rather than be
    // freed under its hands.
    for (auto& r : reads_)
        if (!r->done) r.release();
}

// Puts one read at the back of in_flight_. The callback only sets done; bulk_in looks at status
// and length later. The transfer's own time-out is 0, meaning none, because bulk_in keeps the
// time.
int Device::submit(Read& r) {
    if (!r.t) rep_.fatal(core::MSG_MEMORY, "a USB transfer");
    auto done = [](libusb_transfer* t) { static_cast<Read*>(t->user_data)->done = true; };
    libusb_fill_bulk_transfer(r.t, handle_.p, ep_bulk_in_, r.buf.data(), static_cast<int>(r.buf.size()), done, &r, 0);
    r.done = false;
    int e = libusb_submit_transfer(r.t);
    if (e != 0) {
        // libusb did not take the transfer, so no callback will come to set this.
        r.done = true;
        return e;
    }
    r.queued = true;
    in_flight_.push_back(&r);
    return 0;
}

// Cancelling is itself asynchronous: libusb reports the end of each read through its callback, so
// events are handled until all are done or a second has passed. A read still open after that stays
// in in_flight_.
void Device::cancel_reads() {
    for (Read* r : in_flight_)
        if (!r->done) libusb_cancel_transfer(r->t);
    auto deadline = Clock::now() + std::chrono::seconds(1);
    for (Read* r : in_flight_) {
        while (!r->done && Clock::now() < deadline) {
            // Slices of 0.1 s, so that the deadline is looked at again even when no event comes.
            timeval tv{0, 100000};
            libusb_handle_events_timeout_completed(ctx_.p, &tv, nullptr);
        }
    }
    // What came before the cancellation stays, in order; a read cancelled
    // before anything arrived goes.
    std::erase_if(in_flight_, [](Read* r) {
        // done is tested first because status and length mean nothing until the callback has run.
        bool empty = r->done && r->t->status == LIBUSB_TRANSFER_CANCELLED && r->t->actual_length == 0;
        if (empty) r->queued = false;
        return empty;
    });
}

Device::Step Device::bulk_in(int timeout_ms) {
    auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    while (reads_.size() < reads_in_flight) reads_.push_back(std::make_unique<Read>());
    for (;;) {
        // Only when the oldest read is still open are more sent after it:
        // what has arrived goes up first, also before a failed submission.
        if (in_flight_.empty() || !in_flight_.front()->done) {
            for (auto& r : reads_) {
                if (r->queued) continue;
                // A unit gone after it sent what is queued: that comes first.
                if (int e = submit(*r); e != 0) {
                    if (in_flight_.empty()) fail(e, "reading");
                    break;
                }
            }
        }
        Read& r = *in_flight_.front();
        while (!r.done) {
            auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now()).count();
            if (left <= 0) {
                cancel_reads();
                return Step::timeout;
            }
            // In slices, each followed by a look at the signals: libusb's
            // wait knows nothing of them.
            left = std::min<long long>(left, signal_slice_ms * 1000);
            timeval tv{static_cast<time_t>(left / 1000000), static_cast<suseconds_t>(left % 1000000)};
            int e = libusb_handle_events_timeout_completed(ctx_.p, &tv, nullptr);
            if (e != 0 && e != LIBUSB_ERROR_INTERRUPTED) fail(e, "reading");
            rep_.check_interrupt();
        }
        in_flight_.pop_front();
        r.queued = false;
        auto n = static_cast<std::size_t>(r.t->actual_length);
        switch (r.t->status) {
        case LIBUSB_TRANSFER_COMPLETED: break;
        case LIBUSB_TRANSFER_CANCELLED:
            if (n == 0) continue;
            break;
        case LIBUSB_TRANSFER_NO_DEVICE: fail(LIBUSB_ERROR_NO_DEVICE, "reading");
        case LIBUSB_TRANSFER_STALL: fail(LIBUSB_ERROR_PIPE, "reading");
        case LIBUSB_TRANSFER_OVERFLOW: fail(LIBUSB_ERROR_OVERFLOW, "reading");
        default: fail(LIBUSB_ERROR_IO, "reading");
        }
        if (n == 0) {
            // The reads behind would take the answer to the next packet.
            cancel_reads();
            return Step::zero_length;
        }
        if (log_.enabled())
            for (std::size_t i = 0; i < n; ++i) log_.received(r.buf[i]);
        bulk_in_.append({r.buf.data(), n});
        return Step::data;
    }
}

Device::Step Device::transfer_in(bool bulk, int timeout_ms) {
    if (bulk) return bulk_in(timeout_ms);
    int n = 0;
    auto size = static_cast<int>(transfer_buf_.size());
    // libusb reads 0 as "no time-out"; a longer wait is made of several
    // reads, between which the caller looks at the signals.
    unsigned timeout = static_cast<unsigned>(std::clamp(timeout_ms, 1, signal_slice_ms));
    int r = libusb_interrupt_transfer(handle_.p, ep_interrupt_in_, transfer_buf_.data(), size, &n, timeout);
    if (r == LIBUSB_ERROR_TIMEOUT && n == 0) return Step::timeout;
    // A signal can cut the wait short (the reap interrupted, the transfer
    // cancelled): that is no fault of the unit, and the caller looks at the
    // signal next.
    if (n == 0 && (r == LIBUSB_ERROR_IO || r == LIBUSB_ERROR_INTERRUPTED) && rep_.interrupted()) return Step::timeout;
    if (r != 0 && r != LIBUSB_ERROR_TIMEOUT) fail(r, "reading");
    if (n == 0) return Step::zero_length;
    if (log_.enabled())
        for (int i = 0; i < n; ++i) log_.received(transfer_buf_[static_cast<std::size_t>(i)]);
    interrupt_in_.append({transfer_buf_.data(), static_cast<std::size_t>(n)});
    return Step::data;
}

bool Device::next_packet(Packet& out, int timeout_ms) {
    auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        // A burst of a long transfer never waits, so the signals are looked
        // at here too, once a packet.
        rep_.check_interrupt();
        switch ((bulk_ ? bulk_in_ : interrupt_in_).next(out)) {
        case Reassembler::Result::packet:
            if (out.layer == layer_usb && out.id == id_data_available && !bulk_) {
                bulk_ = true;
                continue;
            }
            return true;
        case Reassembler::Result::bad_size:
            rep_.fatal(core::MSG_TEXT,
                       core::format("invalid USB packet from the receiver (data size %lu)",
                                    static_cast<unsigned long>((bulk_ ? bulk_in_ : interrupt_in_).bad_size())));
        case Reassembler::Result::more: break;
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return false;
        switch (transfer_in(bulk_, static_cast<int>(left))) {
        case Step::timeout:
            if (!bulk_ && left > signal_slice_ms) break;  // one slice of the wait passed
            return false;
        case Step::zero_length:
            if (!bulk_) break;
            // The unit has sent all it had: back to the interrupt endpoint.
            if (bulk_in_.partial()) rep_.fatal(core::MSG_TEXT, "incomplete USB packet from the receiver");
            bulk_ = false;
            break;
        case Step::data: break;
        }
    }
}

bool Device::read(Packet& out, int timeout_ms) {
    // One deadline covers all packets looked at, so dropped ones do not lengthen the wait.
    auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (!next_packet(out, static_cast<int>(std::max<long long>(left, 0)))) return false;
        if (out.layer == layer_app) return true;
        // A late Session Started, or a USB protocol packet velmor has no use for.
    }
}

bool Device::start_session(int timeout_ms) {
    write(layer_usb, id_start_session, {});
    auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    Packet p;
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (!next_packet(p, static_cast<int>(std::max<long long>(left, 0)))) return false;
        if (p.layer == layer_usb && p.id == id_session_started && p.data.size() >= 4) {
            // Least significant byte first: 78 56 34 12 gives 0x12345678. The last byte is widened
            // to unsigned before the shift, which could otherwise reach the sign bit of an int.
            unit_id_ = p.data[0] | p.data[1] << 8 | p.data[2] << 16 | static_cast<std::uint32_t>(p.data[3]) << 24;
            return true;
        }
    }
}

void Device::write(std::uint8_t layer, std::uint16_t id, std::span<const std::uint8_t> data) {
    // Reads left open by a burst the protocol did not read to its end must
    // not take the answer to this packet before its Data Available.
    cancel_reads();
    encode(layer, id, data, out_buf_);
    if (log_.enabled())
        for (std::uint8_t b : out_buf_) log_.sent(b);
    auto send = [&](std::uint8_t* bytes, int len) {
        int n = 0;
        int r = libusb_bulk_transfer(handle_.p, ep_bulk_out_, bytes, len, &n, write_timeout_ms);
        // A transfer that ends short without an error is treated like a time-out. For the closing
        // zero-length transfer n and len are both 0, so it passes.
        if (r == LIBUSB_ERROR_TIMEOUT || (r == 0 && n != len))
            rep_.fatal(core::MSG_TEXT,
                       core::format("the Garmin USB receiver (%s) took no data for 7 s", port_name_.c_str()));
        if (r != 0) fail(r, "writing");
    };
    send(out_buf_.data(), static_cast<int>(out_buf_.size()));
    // Without it the unit could not tell where a full-size packet ends.
    if (out_buf_.size() % static_cast<std::size_t>(out_packet_size_) == 0) send(out_buf_.data(), 0);
}

}  // namespace usb
