// SPDX-License-Identifier: MIT
// usbsim: Garmin USB receivers in a umockdev test bed.
//
// Builds a test bed with Garmin handhelds (vendor 0x091E, product 0x0003,
// one interface: interrupt IN, bulk IN, bulk OUT) in its sysfs and answers
// the usbfs requests on their device nodes, URB by URB, from the same device
// model and profiles as rxsim. Prints the test bed's root directory on the
// first line of standard output; a program run with that directory in
// UMOCKDEV_DIR and libumockdev-preload.so.0 in LD_PRELOAD sees the units
// through libusb as if they were plugged in. Runs until it is terminated
// (with --once: until the host closes the device).
//
// The unit answers a packet from the host on bulk IN: a Data Available
// packet on the interrupt endpoint, then the answer, one Garmin packet per
// transfer, then a zero-length transfer. It takes a transfer from the host
// as ended by a short packet or a zero-length transfer, and a transfer must
// hold exactly one Garmin packet: a host that leaves out the zero-length
// transfer after a full packet has its next packet run into the first, and
// the unit drops both, as a real one would garble them.
#include <glib-unix.h>
#include <linux/usbdevice_fs.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <umockdev.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "command_line.hpp"
#include "device_model.hpp"
#include "profile.hpp"
#include "pvt_stream.hpp"

namespace {

using Bytes = std::vector<std::uint8_t>;
using Clock = std::chrono::steady_clock;

constexpr std::uint8_t EP_INTERRUPT_IN = 0x81, EP_BULK_IN = 0x82, EP_BULK_OUT = 0x03;
constexpr int MAX_PACKET = 64;  // full speed, every endpoint
constexpr std::uint8_t LAYER_USB = 0, LAYER_APP = 20;
constexpr int ID_DATA_AVAILABLE = 2, ID_START_SESSION = 5, ID_SESSION_STARTED = 6;

const char usage[] =
    "usage: usbsim [options] PROFILE\n"
    "  --units N           Garmin units in the test bed (default 1)\n"
    "  --other             one more USB device of another vendor\n"
    "  --record FILE       write every application packet received to FILE (\"ID HEX\" lines)\n"
    "  --keep              answer a transfer command with what the host last uploaded\n"
    "                      of that kind instead of the profile's script\n"
    "  --interrupt         send the answers on the interrupt endpoint, without Data Available\n"
    "  --silent            never answer\n"
    "  --unplug-after N    the unit vanishes after sending N application packets\n"
    "  --stall-after N     the unit falls silent after sending N application packets\n"
    "  --deny              only root may open the units' device nodes\n"
    "  --kernel-driver     the garmin_gps kernel driver holds the interface\n"
    "  --once              exit when the host closes the device\n"
    "  -v                  log events to standard error\n";

struct Options {
    std::string profile, record;
    int units = 1;
    bool other = false, keep = false, interrupt = false, silent = false, deny = false;
    bool kernel_driver = false, once = false, verbose = false;
    long unplug_after = -1, stall_after = -1;
    rxsim::PvtSettings pvt;
};

Clock::time_point start_time = Clock::now();
bool verbose = false;

void log(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void log(const char* fmt, ...) {
    if (!verbose) return;
    va_list ap;
    va_start(ap, fmt);
    auto ms = std::chrono::duration<double, std::milli>(Clock::now() - start_time).count();
    std::fprintf(stderr, "usbsim: [%.3f] ", ms);
    std::vfprintf(stderr, fmt, ap);
    std::fputc('\n', stderr);
    va_end(ap);
}

Bytes usb_packet(std::uint8_t layer, int id, const Bytes& data) {
    Bytes p(12 + data.size(), 0);
    p[0] = layer;
    p[4] = static_cast<std::uint8_t>(id & 0xFF);
    p[5] = static_cast<std::uint8_t>(id >> 8);
    auto n = static_cast<std::uint32_t>(data.size());
    for (int i = 0; i < 4; ++i) p[8 + i] = static_cast<std::uint8_t>(n >> (8 * i));
    std::copy(data.begin(), data.end(), p.begin() + 12);
    return p;
}

// A URB the host submitted and has not reaped yet.
struct Urb {
    UMockdevIoctlData* data = nullptr;  // the client's struct usbdevfs_urb, resolved
    std::uint8_t endpoint = 0;
    int capacity = 0;
    Bytes answer;  // what the unit puts into the buffer
    int status = 0;
};

void release(Urb& u) {
    if (u.data) g_object_unref(u.data);
    u.data = nullptr;
}

class Unit {
public:
    Unit(const rxsim::Profile& p, const Options& o, int number, std::FILE* record)
        : o_(o), number_(number), model_(p, o.keep), record_(record), pvt_(o.pvt) {}

    bool load_pvt(std::string& error) { return pvt_.load(error); }
    // The live stream's next record, on the interrupt endpoint as a unit
    // sends what comes unasked, once it is due.
    void pvt_tick() {
        std::lock_guard<std::mutex> lock(mu_);
        if (!pvt_.active() || unplugged_ || stalled_ || Clock::now() < pvt_.next_due()) return;
        for (const auto& sp : pvt_.next_packets()) interrupt_q_.push_back(usb_packet(LAYER_APP, sp.id, sp.data));
        serve();
    }

    gboolean handle_ioctl(UMockdevIoctlClient* client);
    void vanished() {
        std::lock_guard<std::mutex> lock(mu_);
        log("unit %d: host closed the device", number_);
        reset();
        closed_ = true;
    }
    bool closed() const { return closed_ || released_; }

private:
    // A new host session: nothing in flight, nothing queued.
    void reset() {
        for (auto& u : pending_) release(u);
        for (auto& u : reapable_) release(u);
        pending_.clear();
        reapable_.clear();
        interrupt_q_.clear();
        bulk_q_.clear();
        out_.clear();
        session_ = false;
        pvt_.stop();
    }
    void submit(UMockdevIoctlClient* client, UMockdevIoctlData* arg);
    void reap(UMockdevIoctlClient* client, UMockdevIoctlData* arg);
    void discard(UMockdevIoctlClient* client, UMockdevIoctlData* arg);
    void host_transfer(const Bytes& t);
    void on_packet(std::uint8_t layer, int id, const Bytes& data);
    void serve();
    void unplug();

    const Options& o_;
    int number_;
    rxsim::DeviceModel model_;
    std::FILE* record_;
    std::mutex mu_;
    std::deque<Urb> pending_;                 // IN URBs waiting for data, in submission order
    std::deque<Urb> reapable_;                // completed, in completion order
    std::deque<Bytes> interrupt_q_, bulk_q_;  // transfers to come; an empty one is a zero-length transfer
    Bytes out_;                               // the host's transfer so far
    bool session_ = false;
    bool kernel_driver_ = o_.kernel_driver;
    bool unplugged_ = false;
    bool stalled_ = false;  // answers nothing any more
    std::atomic<bool> closed_ = false, released_ = false;
    long sent_ = 0;  // application packets delivered
    rxsim::PvtStream pvt_;
};

void Unit::unplug() {
    log("unit %d: unplugged", number_);
    unplugged_ = true;
    // The kernel ends what is in flight with "no device".
    for (auto& u : pending_) {
        u.status = -ENODEV;
        u.answer.clear();
        reapable_.push_back(u);
    }
    pending_.clear();
}

// Matches waiting IN URBs with the transfers queued for their endpoint.
void Unit::serve() {
    for (auto it = pending_.begin(); it != pending_.end();) {
        auto& q = it->endpoint == EP_INTERRUPT_IN ? interrupt_q_ : bulk_q_;
        if (q.empty() || unplugged_) {
            ++it;
            continue;
        }
        Bytes& t = q.front();
        std::size_t n = std::min<std::size_t>(t.size(), static_cast<std::size_t>(it->capacity));
        it->answer.assign(t.begin(), t.begin() + static_cast<std::ptrdiff_t>(n));
        // A transfer longer than the host's buffer goes on in the next one.
        if (n == t.size())
            q.pop_front();
        else
            t.erase(t.begin(), t.begin() + static_cast<std::ptrdiff_t>(n));
        bool app = n >= 12 && it->answer[0] == LAYER_APP;
        log("unit %d: %s IN %zu bytes%s", number_, it->endpoint == EP_INTERRUPT_IN ? "interrupt" : "bulk", n,
            n == 0 ? " (zero-length)" : "");
        reapable_.push_back(*it);
        it = pending_.erase(it);
        if (app && ++sent_ == o_.unplug_after) {
            unplug();
            return;
        }
        if (sent_ == o_.stall_after && !stalled_) {
            log("unit %d: stalled", number_);
            stalled_ = true;
            interrupt_q_.clear();
            bulk_q_.clear();
        }
    }
}

void Unit::on_packet(std::uint8_t layer, int id, const Bytes& data) {
    if (layer == LAYER_USB) {
        if (id != ID_START_SESSION) {
            log("unit %d: USB protocol packet %d ignored", number_, id);
            return;
        }
        log("unit %d: start session", number_);
        session_ = true;
        if (!o_.silent) interrupt_q_.push_back(usb_packet(LAYER_USB, ID_SESSION_STARTED, {0x78, 0x56, 0x34, 0x12}));
        return;
    }
    if (layer != LAYER_APP || id > 255) {
        log("unit %d: packet of layer %d, id %d ignored", number_, layer, id);
        return;
    }
    if (!session_) {
        log("unit %d: application packet %d before the session started, ignored", number_, id);
        return;
    }
    if (record_) rxsim::record_packet(record_, static_cast<std::uint8_t>(id), data);
    log("unit %d: received packet %d (%zu bytes)", number_, id, data.size());
    const rxsim::Script* script = model_.answer(static_cast<std::uint8_t>(id), data);
    if (model_.last_command() >= 0)
        log("unit %d: command %d%s", number_, model_.last_command(), script ? "" : " (no answer scripted)");
    // A010's start and stop of the live stream.
    if (model_.last_command() == 49) pvt_.start(Clock::now());
    if (model_.last_command() == 50) pvt_.stop();
    if (!script || o_.silent || stalled_) return;
    if (o_.interrupt) {
        for (const auto& sp : *script) interrupt_q_.push_back(usb_packet(LAYER_APP, sp.id, sp.data));
        return;
    }
    for (const auto& sp : *script) bulk_q_.push_back(usb_packet(LAYER_APP, sp.id, sp.data));
    bulk_q_.push_back({});
    interrupt_q_.push_back(usb_packet(LAYER_USB, ID_DATA_AVAILABLE, {}));
}

// One complete transfer from the host: exactly one Garmin packet.
void Unit::host_transfer(const Bytes& t) {
    if (t.size() < 12) {
        log("unit %d: host transfer of %zu bytes dropped", number_, t.size());
        return;
    }
    std::uint32_t size = t[8] | t[9] << 8 | t[10] << 16 | static_cast<std::uint32_t>(t[11]) << 24;
    if (size != t.size() - 12) {
        log("unit %d: host transfer of %zu bytes holds no single packet (data size %u), dropped", number_, t.size(),
            size);
        return;
    }
    on_packet(t[0], t[4] | t[5] << 8, Bytes(t.begin() + 12, t.end()));
}

void Unit::submit(UMockdevIoctlClient* client, UMockdevIoctlData* arg) {
    GError* err = nullptr;
    UMockdevIoctlData* u = umockdev_ioctl_data_resolve(arg, 0, sizeof(usbdevfs_urb), &err);
    if (!u) {
        g_clear_error(&err);
        umockdev_ioctl_client_complete(client, -1, EFAULT);
        return;
    }
    auto* urb = reinterpret_cast<usbdevfs_urb*>(u->data);
    if (unplugged_) {
        umockdev_ioctl_client_complete(client, -1, ENODEV);
        return;
    }
    bool in = urb->endpoint & 0x80;
    bool known = urb->endpoint == EP_INTERRUPT_IN || urb->endpoint == EP_BULK_IN || urb->endpoint == EP_BULK_OUT;
    if (!known || urb->buffer_length < 0) {
        umockdev_ioctl_client_complete(client, -1, ENOENT);
        return;
    }
    Urb entry{static_cast<UMockdevIoctlData*>(g_object_ref(u)), urb->endpoint, urb->buffer_length, {}, 0};
    if (in) {
        pending_.push_back(entry);
        serve();
        umockdev_ioctl_client_complete(client, 0, 0);
        return;
    }
    Bytes data;
    if (urb->buffer_length > 0) {
        UMockdevIoctlData* b = umockdev_ioctl_data_resolve(u, offsetof(usbdevfs_urb, buffer),
                                                           static_cast<gsize>(urb->buffer_length), &err);
        if (!b) {
            g_clear_error(&err);
            release(entry);
            umockdev_ioctl_client_complete(client, -1, EFAULT);
            return;
        }
        data.assign(b->data, b->data + b->data_len);
    }
    log("unit %d: bulk OUT %zu bytes%s", number_, data.size(), data.empty() ? " (zero-length)" : "");
    out_.insert(out_.end(), data.begin(), data.end());
    // A full-size packet does not end the transfer: the host says where it
    // ends with a zero-length one.
    if (data.empty() || data.size() % MAX_PACKET != 0) {
        Bytes t;
        t.swap(out_);
        if (!t.empty()) host_transfer(t);
    }
    entry.answer.clear();
    reapable_.push_back(entry);
    serve();
    umockdev_ioctl_client_complete(client, 0, 0);
}

void Unit::reap(UMockdevIoctlClient* client, UMockdevIoctlData* arg) {
    if (reapable_.empty()) {
        umockdev_ioctl_client_complete(client, -1, unplugged_ ? ENODEV : EAGAIN);
        return;
    }
    Urb u = reapable_.front();
    reapable_.pop_front();
    GError* err = nullptr;
    auto* urb = reinterpret_cast<usbdevfs_urb*>(u.data->data);
    bool in = u.endpoint & 0x80;
    if (in && !u.answer.empty()) {
        UMockdevIoctlData* b =
            umockdev_ioctl_data_resolve(u.data, offsetof(usbdevfs_urb, buffer), u.answer.size(), &err);
        if (!b) {
            g_clear_error(&err);
            release(u);
            umockdev_ioctl_client_complete(client, -1, EFAULT);
            return;
        }
        std::memcpy(b->data, u.answer.data(), u.answer.size());
    }
    urb->status = u.status;
    urb->actual_length = in ? static_cast<int>(u.answer.size()) : (u.status ? 0 : urb->buffer_length);
    UMockdevIoctlData* slot = umockdev_ioctl_data_resolve(arg, 0, sizeof(void*), &err);
    if (!slot) {
        g_clear_error(&err);
        release(u);
        umockdev_ioctl_client_complete(client, -1, EFAULT);
        return;
    }
    umockdev_ioctl_data_set_ptr(slot, 0, u.data);
    release(u);
    umockdev_ioctl_client_complete(client, 0, 0);
}

void Unit::discard(UMockdevIoctlClient* client, UMockdevIoctlData* arg) {
    gulong addr = 0;
    std::memcpy(&addr, arg->data, std::min<std::size_t>(sizeof addr, static_cast<std::size_t>(arg->data_len)));
    for (auto it = pending_.begin(); it != pending_.end(); ++it) {
        if (it->data->client_addr != addr) continue;
        log("unit %d: host cancelled a URB on endpoint 0x%02x", number_, it->endpoint);
        it->status = -ENOENT;
        it->answer.clear();
        reapable_.push_back(*it);
        pending_.erase(it);
        umockdev_ioctl_client_complete(client, 0, 0);
        return;
    }
    umockdev_ioctl_client_complete(client, -1, EINVAL);
}

gboolean Unit::handle_ioctl(UMockdevIoctlClient* client) {
    std::lock_guard<std::mutex> lock(mu_);
    gulong request = umockdev_ioctl_client_get_request(client);
    UMockdevIoctlData* arg = umockdev_ioctl_client_get_arg(client);
    GError* err = nullptr;
    auto complete = [&](long res, int error) {
        umockdev_ioctl_client_complete(client, res, error);
        return TRUE;
    };
    if (unplugged_ && request != USBDEVFS_REAPURBNDELAY && request != USBDEVFS_REAPURB &&
        request != USBDEVFS_RELEASEINTERFACE)
        return complete(-1, ENODEV);
    switch (request) {
    case USBDEVFS_GET_CAPABILITIES: {
        UMockdevIoctlData* d = umockdev_ioctl_data_resolve(arg, 0, sizeof(std::uint32_t), &err);
        if (!d) break;
        std::uint32_t caps =
            USBDEVFS_CAP_ZERO_PACKET | USBDEVFS_CAP_BULK_CONTINUATION | USBDEVFS_CAP_NO_PACKET_SIZE_LIM;
        std::memcpy(d->data, &caps, sizeof caps);
        return complete(0, 0);
    }
    case USBDEVFS_GETDRIVER: {
        if (!kernel_driver_) return complete(-1, ENODATA);
        UMockdevIoctlData* d = umockdev_ioctl_data_resolve(arg, 0, sizeof(usbdevfs_getdriver), &err);
        if (!d) break;
        auto* g = reinterpret_cast<usbdevfs_getdriver*>(d->data);
        std::snprintf(g->driver, sizeof g->driver, "garmin_gps");
        return complete(0, 0);
    }
    case USBDEVFS_DISCONNECT_CLAIM:
        log("unit %d: kernel driver %s, interface claimed", number_, kernel_driver_ ? "detached" : "absent");
        kernel_driver_ = false;
        reset();
        return complete(0, 0);
    case USBDEVFS_IOCTL: {
        UMockdevIoctlData* d = umockdev_ioctl_data_resolve(arg, 0, sizeof(usbdevfs_ioctl), &err);
        if (!d) break;
        int code = reinterpret_cast<usbdevfs_ioctl*>(d->data)->ioctl_code;
        if (code == static_cast<int>(USBDEVFS_DISCONNECT)) {
            if (!kernel_driver_) return complete(-1, ENODATA);
            log("unit %d: kernel driver detached", number_);
            kernel_driver_ = false;
            return complete(0, 0);
        }
        if (code == static_cast<int>(USBDEVFS_CONNECT)) {
            kernel_driver_ = o_.kernel_driver;
            log("unit %d: kernel driver attached again", number_);
            return complete(0, 0);
        }
        return complete(-1, ENOTTY);
    }
    case USBDEVFS_CLAIMINTERFACE:
        if (kernel_driver_) return complete(-1, EBUSY);
        reset();
        return complete(0, 0);
    case USBDEVFS_RELEASEINTERFACE:
        // The host is done; umockdev tells of a closed device only when the
        // host process ends.
        log("unit %d: host released the interface", number_);
        released_ = true;
        return complete(0, 0);
    case USBDEVFS_SETINTERFACE:
    case USBDEVFS_SETCONFIGURATION:
    case USBDEVFS_CLEAR_HALT:
    case USBDEVFS_RESET: return complete(0, 0);
    case USBDEVFS_SUBMITURB: submit(client, arg); return TRUE;
    case USBDEVFS_REAPURB:
    case USBDEVFS_REAPURBNDELAY: reap(client, arg); return TRUE;
    case USBDEVFS_DISCARDURB: discard(client, arg); return TRUE;
    default: log("unit %d: unknown request 0x%lx", number_, request); return complete(-1, ENOTTY);
    }
    g_clear_error(&err);
    return complete(-1, EFAULT);
}

gboolean on_ioctl(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer unit) {
    return static_cast<Unit*>(unit)->handle_ioctl(client);
}

GMainLoop* main_loop = nullptr;

void on_vanished(UMockdevIoctlBase*, UMockdevIoctlClient*, gpointer unit) {
    auto* u = static_cast<Unit*>(unit);
    u->vanished();
}

// The device and configuration descriptors as sysfs holds them.
Bytes descriptors(std::uint16_t vendor, std::uint16_t product) {
    return {
        18,
        1,
        0x00,
        0x02,
        0xFF,
        0xFF,
        0xFF,
        MAX_PACKET,
        static_cast<std::uint8_t>(vendor & 0xFF),
        static_cast<std::uint8_t>(vendor >> 8),
        static_cast<std::uint8_t>(product & 0xFF),
        static_cast<std::uint8_t>(product >> 8),
        0x00,
        0x01,
        0,
        0,
        0,
        1,
        // configuration 1, one interface, three endpoints
        9,
        2,
        9 + 9 + 3 * 7,
        0,
        1,
        1,
        0,
        0xC0,
        50,
        9,
        4,
        0,
        0,
        3,
        0xFF,
        0xFF,
        0xFF,
        0,
        7,
        5,
        EP_INTERRUPT_IN,
        3,
        MAX_PACKET,
        0,
        1,
        7,
        5,
        EP_BULK_IN,
        2,
        MAX_PACKET,
        0,
        0,
        7,
        5,
        EP_BULK_OUT,
        2,
        MAX_PACKET,
        0,
        0,
    };
}

// Adds a device on bus 1 at `address`; returns its device node.
std::string add_device(UMockdevTestbed* tb, int address, std::uint16_t vendor, std::uint16_t product) {
    char node[64], sys[96], text[1024];
    std::snprintf(node, sizeof node, "/dev/bus/usb/001/%03d", address);
    std::snprintf(sys, sizeof sys, "/devices/pci0000:00/0000:00:14.0/usb1/1-%d", address - 1);
    std::string hex;
    for (std::uint8_t b : descriptors(vendor, product)) {
        char two[3];
        std::snprintf(two, sizeof two, "%02X", b);
        hex += two;
    }
    std::snprintf(text, sizeof text,
                  "P: %s\nN: %s\nE: DEVNAME=%s\nE: DEVTYPE=usb_device\nE: SUBSYSTEM=usb\n"
                  "E: BUSNUM=001\nE: DEVNUM=%03d\nE: PRODUCT=%x/%x/100\nE: MAJOR=189\nE: MINOR=%d\n"
                  "A: busnum=1\\n\nA: devnum=%d\\n\nA: speed=12\\n\nA: idVendor=%04x\\n\nA: idProduct=%04x\\n\n"
                  "A: bConfigurationValue=1\\n\nA: bNumConfigurations=1\\n\nA: bNumInterfaces= 1\\n\n"
                  "H: descriptors=",
                  sys, node + 5, node, address, vendor, product, address - 1, address, vendor, product);
    std::string record = text + hex + "\n";
    GError* err = nullptr;
    if (!umockdev_testbed_add_from_string(tb, record.c_str(), &err)) {
        std::fprintf(stderr, "usbsim: cannot add device: %s\n", err->message);
        std::exit(1);
    }
    return node;
}

gboolean quit_loop(gpointer) {
    g_main_loop_quit(main_loop);
    return G_SOURCE_REMOVE;
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto value = [&] { return rxsim::option_value(argc, argv, i, "usbsim", usage); };
        if (a == "--units")
            o.units = std::atoi(value());
        else if (a == "--other")
            o.other = true;
        else if (a == "--record")
            o.record = value();
        else if (a == "--keep")
            o.keep = true;
        else if (a == "--interrupt")
            o.interrupt = true;
        else if (a == "--silent")
            o.silent = true;
        else if (a == "--unplug-after")
            o.unplug_after = std::atol(value());
        else if (a == "--stall-after")
            o.stall_after = std::atol(value());
        else if (a == "--deny")
            o.deny = true;
        else if (a == "--kernel-driver")
            o.kernel_driver = true;
        else if (a == "--once")
            o.once = true;
        else if (a == "-v")
            o.verbose = true;
        else if (bool ok = true; rxsim::pvt_option(a, value, o.pvt, ok)) {
            if (!ok) {
                std::fprintf(stderr, "usbsim: bad argument %s\n%s", a.c_str(), usage);
                return 2;
            }
        } else if (a == "-h" || a == "--help") {
            std::fputs(usage, stdout);
            std::fputs(rxsim::pvt_usage, stdout);
            return 0;
        } else if (!a.empty() && a[0] != '-' && o.profile.empty())
            o.profile = a;
        else {
            std::fprintf(stderr, "usbsim: bad argument %s\n%s", a.c_str(), usage);
            return 2;
        }
    }
    if (o.profile.empty() || o.units < 0 || o.units > 8) {
        std::fputs(usage, stderr);
        return 2;
    }
    verbose = o.verbose;
    rxsim::Profile profile;
    std::string error;
    if (!rxsim::read_profile(o.profile, profile, error, 0xFFFF)) {
        std::fprintf(stderr, "usbsim: %s: %s\n", o.profile.c_str(), error.c_str());
        return 2;
    }
    std::FILE* record = nullptr;
    if (!o.record.empty() && !(record = std::fopen(o.record.c_str(), "w"))) {
        std::perror(o.record.c_str());
        return 2;
    }

    UMockdevTestbed* tb = umockdev_testbed_new();
    gchar* root = umockdev_testbed_get_root_dir(tb);
    std::vector<std::unique_ptr<Unit>> units;
    std::vector<UMockdevIoctlBase*> handlers;
    int address = 2;
    for (int n = 1; n <= o.units; ++n, ++address) {
        std::string node = add_device(tb, address, 0x091E, 0x0003);
        units.push_back(std::make_unique<Unit>(profile, o, n, record));
        if (!units.back()->load_pvt(error)) {
            std::fprintf(stderr, "usbsim: %s\n", error.c_str());
            return 2;
        }
        UMockdevIoctlBase* h = umockdev_ioctl_base_new();
        g_signal_connect(h, "handle-ioctl", G_CALLBACK(on_ioctl), units.back().get());
        g_signal_connect(h, "client-vanished", G_CALLBACK(on_vanished), units.back().get());
        GError* err = nullptr;
        if (!umockdev_testbed_attach_ioctl(tb, node.c_str(), h, &err)) {
            std::fprintf(stderr, "usbsim: %s: %s\n", node.c_str(), err->message);
            return 1;
        }
        handlers.push_back(h);
        if (o.deny) {
            // The node refuses everyone but root; umockdev's socket behind
            // it must stay open to the other user.
            chmod((std::string(root) + node).c_str(), 0);
            chmod((std::string(root) + "/ioctl" + node).c_str(), 0777);
        }
    }
    // A device the host must pass over.
    if (o.other) add_device(tb, address, 0x1d6b, 0x0002);
    // Another user must be able to read the test bed when the nodes are
    // denied (a test that runs as root drops its privileges to see that).
    if (o.deny) chmod(root, 01777);

    // The stop signals are caught before anyone learns of the test bed, so
    // that it is always removed.
    main_loop = g_main_loop_new(nullptr, FALSE);
    g_unix_signal_add(
        SIGTERM, [](gpointer) { return quit_loop(nullptr); }, nullptr);
    g_unix_signal_add(
        SIGINT, [](gpointer) { return quit_loop(nullptr); }, nullptr);
    signal(SIGPIPE, SIG_IGN);
    std::printf("%s\n", root);
    std::fflush(stdout);

    g_timeout_add(
        5,
        [](gpointer p) {
            for (auto& u : *static_cast<std::vector<std::unique_ptr<Unit>>*>(p)) u->pvt_tick();
            return gboolean(G_SOURCE_CONTINUE);
        },
        &units);
    if (o.once) {
        g_timeout_add(
            20,
            [](gpointer p) {
                auto* us = static_cast<std::vector<std::unique_ptr<Unit>>*>(p);
                for (auto& u : *us)
                    if (u->closed()) return quit_loop(nullptr);
                return gboolean(G_SOURCE_CONTINUE);
            },
            &units);
    }
    g_main_loop_run(main_loop);
    for (auto* h : handlers) g_object_unref(h);
    g_object_unref(tb);  // removes the test bed's directory
    if (record) std::fclose(record);
    g_free(root);
    return 0;
}
