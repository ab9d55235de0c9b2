// SPDX-License-Identifier: MIT
// Transfer time against the wire time of the bytes exchanged, at each line
// rate (velmor --speed, the simulator taking the switch): a 1000-waypoint
// D108 download, a 10000-point D301 track download, and the uploads of the
// files they gave.
//
// The simulator paces both directions at the line's rate: what it sends
// leaves a byte at a time, and what velmor sends is taken only once the
// line would have carried it. So the transfer's time is the wire time of
// every byte exchanged plus what each exchange costs on top: velmor's
// turnaround, the simulator's, and the pseudo-terminal's own round trip,
// which is measured here too. The transfer's time is taken from the
// simulator's log, from the transfer command (download) or the records
// packet (upload) to the last packet's end, so the identification and the
// rate switch are not in it; the whole run's time is shown beside it.
//
// The simulator also logs, for every packet it sent, the time from its last
// byte to the first bytes of velmor's ACK; of each track download the
// median and the 99th percentile of that turnaround are shown.
//
// usage: transfer_timing [waypoints [trackpoints [rate,...]]]
//        (0 skips a kind; rates default to 9600,38400,57600,115200)
#include <pthread.h>
#include <signal.h>
#include <stdlib.h>
#include <spawn.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

using Bytes = std::vector<std::uint8_t>;

void put(Bytes& b, std::uint64_t v, int n) {
    for (int i = 0; i < n; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// Bytes of one frame on the line, DLE stuffing included.
long frame_bytes(std::uint8_t id, const Bytes& data) {
    unsigned sum = id + data.size();
    long n = 4 + 1 + (data.size() == 0x10);  // DLE id ... DLE ETX, the size
    for (std::uint8_t c : data) {
        sum += c;
        n += c == 0x10 ? 2 : 1;
    }
    auto cs = static_cast<std::uint8_t>(-sum);
    return n + (cs == 0x10 ? 2 : 1);
}

long ack_bytes(std::uint8_t id) { return frame_bytes(6, Bytes{id, 0}); }

struct Profile {
    std::string text;
    long frames = 0;          // the transfer's frames
    long acks = 0;            // and their acknowledgements
};

std::string hex(const Bytes& b) {
    std::string s;
    char t[3];
    for (std::uint8_t c : b) {
        std::snprintf(t, sizeof t, "%02x", c);
        s += t;
    }
    return s;
}

void add_packet(Profile& p, std::uint8_t id, const Bytes& data, const char* note) {
    p.text += "  packet " + std::to_string(id) + " " + hex(data) + "  # " + note + "\n";
    p.frames += frame_bytes(id, data);
    p.acks += ack_bytes(id);
}

Profile make_profile(int waypoints, int trackpoints) {
    Profile p;
    p.text = "link L001\non product_request\n  product 999 100 \"Velmor timing unit\"\n"
             "  protocols P000 L001 A010 A100 D108 A301 D310 D301 A600 D600\n"
             "on command 5\n  time 2026-12-22 14:30:05\n";
    if (waypoints > 0) {
        p.text += "on command 7\n";
        Bytes rec;
        put(rec, static_cast<std::uint64_t>(waypoints), 2);
        add_packet(p, 27, rec, "records");
        for (int i = 1; i <= waypoints; ++i) {
            // D108: class, colour, display, attributes, symbol, subclass,
            // position, altitude, depth, proximity, state, country, texts.
            Bytes w = {0, 0xff, 0, 0x60};
            put(w, 18, 2);
            w.insert(w.end(), 12, 0xff);
            w.insert(w.end(), 6, 0);
            put(w, static_cast<std::uint32_t>(548800000 + i * 6400), 4);
            put(w, static_cast<std::uint32_t>(83500000 + i * 6400), 4);
            put(w, 0x42c80000, 4);  // 100.0
            put(w, 0x69045951, 4);  // 1.0e25
            put(w, 0, 4);
            w.insert(w.end(), 4, ' ');
            char name[16];
            std::snprintf(name, sizeof name, "W%04d", i);
            for (const char* s : {static_cast<const char*>(name), "TIMING POINT"}) {
                for (const char* c = s; *c; ++c) w.push_back(static_cast<std::uint8_t>(*c));
                w.push_back(0);
            }
            w.insert(w.end(), 4, 0);
            add_packet(p, 35, w, "D108");
        }
        add_packet(p, 12, Bytes{7, 0}, "transfer complete");
    }
    if (trackpoints > 0) {
        p.text += "on command 6\n";
        Bytes rec;
        put(rec, static_cast<std::uint64_t>(trackpoints + 1), 2);
        add_packet(p, 27, rec, "records");
        add_packet(p, 99, Bytes{1, 0xff, 'T', 'I', 'M', 'E', 0}, "D310");
        for (int i = 0; i < trackpoints; ++i) {
            Bytes t;  // D301: position, time, altitude, depth, new track
            put(t, static_cast<std::uint32_t>(548800000 + i * 640), 4);
            put(t, static_cast<std::uint32_t>(83500000 + i * 640), 4);
            put(t, static_cast<std::uint32_t>(1100000000 + i), 4);
            put(t, 0x43fa0000, 4);  // 500.0
            put(t, 0x69045951, 4);
            t.push_back(i == 0 ? 1 : 0);
            add_packet(p, 34, t, "D301");
        }
        add_packet(p, 12, Bytes{6, 0}, "transfer complete");
    }
    return p;
}

double wire_seconds(long bytes, int rate) { return static_cast<double>(bytes) * 10.0 / rate; }

// The round trip of one byte through a pseudo-terminal and back, as the
// simulator and velmor see it, measured by a thread of its own while a
// transfer runs (one trip every 2 ms): microseconds, sorted.
class RoundTrips {
public:
    RoundTrips() {
        master_ = posix_openpt(O_RDWR | O_NOCTTY);
        if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return;
        slave_ = ::open(ptsname(master_), O_RDWR | O_NOCTTY);
        termios t;
        for (int fd : {master_, slave_}) {
            tcgetattr(fd, &t);
            cfmakeraw(&t);
            tcsetattr(fd, TCSANOW, &t);
        }
        pthread_create(&echo_, nullptr, echo, this);
        pthread_create(&pinger_, nullptr, ping, this);
    }
    // Stops the measurement; the trips so far, sorted.
    std::vector<long> stop() {
        if (slave_ < 0) return {};
        stop_ = true;
        pthread_join(pinger_, nullptr);
        char c = 'q';
        if (::write(master_, &c, 1) == 1) pthread_join(echo_, nullptr);
        ::close(slave_);
        ::close(master_);
        slave_ = -1;
        std::sort(us_.begin(), us_.end());
        return us_;
    }
    ~RoundTrips() { stop(); }

private:
    static void* echo(void* self) {
        auto* r = static_cast<RoundTrips*>(self);
        char c;
        while (::read(r->slave_, &c, 1) == 1)
            if (c == 'q' || ::write(r->slave_, &c, 1) != 1) break;
        return nullptr;
    }
    static void* ping(void* self) {
        auto* r = static_cast<RoundTrips*>(self);
        char c = 'x';
        while (!r->stop_) {
            auto start = std::chrono::steady_clock::now();
            if (::write(r->master_, &c, 1) != 1 || ::read(r->master_, &c, 1) != 1) break;
            auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start);
            r->us_.push_back(static_cast<long>(ns.count() / 1000));
            usleep(2000);
        }
        return nullptr;
    }

    int master_ = -1, slave_ = -1;
    pthread_t echo_{}, pinger_{};
    volatile bool stop_ = false;
    std::vector<long> us_;
};

pid_t spawn(const std::vector<std::string>& args, const std::string& out, const std::string& cwd,
            const std::string& err = "") {
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (!err.empty()) posix_spawn_file_actions_addopen(&fa, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addchdir_np(&fa, cwd.c_str());
    std::vector<std::string> a = args;
    std::vector<char*> argv;
    for (auto& s : a) argv.push_back(s.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&fa);
    return pid;
}

std::string read_all(const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Runs velmor once against the paced simulator at `rate`; seconds of wall
// time. The simulator's log goes to sim.log.
double timed_run(const std::string& dir, const std::string& profile, int rate, std::vector<std::string> args,
                 std::vector<long>& round_trips) {
    RoundTrips trips;
    pid_t sim = spawn({RXSIM_BINARY, "--pace", "--baud-switch", "-v", profile}, dir + "/sim.out", dir,
                      dir + "/sim.log");
    std::string device;
    for (int i = 0; i < 200 && device.empty(); ++i) {
        usleep(10000);
        std::string s = read_all(dir + "/sim.out");
        if (s.find('\n') != std::string::npos) device = s.substr(0, s.find('\n'));
    }
    std::ofstream(dir + "/velmor.cfg") << "port: \"" << device << "\";\n";
    std::vector<std::string> v = {VELMOR_BINARY, "--force", "--speed=" + std::to_string(rate)};
    v.insert(v.end(), args.begin(), args.end());
    auto start = std::chrono::steady_clock::now();
    pid_t pid = spawn(v, dir + "/velmor.out", dir, dir + "/velmor.err");
    int status = 0;
    waitpid(pid, &status, 0);
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The simulator takes velmor's last bytes only once the line would
    // have carried them: its log is complete when it has seen the close.
    for (int i = 0; i < 200 && read_all(dir + "/sim.log").find("host closed the line") == std::string::npos; ++i)
        usleep(10000);
    round_trips = trips.stop();
    kill(sim, SIGTERM);
    waitpid(sim, nullptr, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        std::fprintf(stderr, "velmor failed: %s\n%s", args[0].c_str(), read_all(dir + "/velmor.err").c_str());
    return s;
}

// Milliseconds of the simulator's log line that holds `first` (the first
// such line) or `last` (the last one); -1 when there is none.
double log_ms(const std::string& log, const std::string& text, bool last) {
    std::size_t at = last ? log.rfind(text) : log.find(text);
    if (at == std::string::npos) return -1;
    std::size_t open = log.rfind('[', at);
    return std::atof(log.c_str() + open + 1);
}

// The ACK turnarounds of the simulator's log, in microseconds, sorted.
std::vector<long> ack_turnarounds(const std::string& log_path) {
    std::ifstream in(log_path);
    std::vector<long> us;
    std::string line;
    while (std::getline(in, line)) {
        auto at = line.find("host ACK for ");
        if (at == std::string::npos) continue;
        auto after = line.find(" after ", at);
        if (after != std::string::npos) us.push_back(std::atol(line.c_str() + after + 7));
    }
    std::sort(us.begin(), us.end());
    return us;
}

long at_quantile(const std::vector<long>& us, double q) {
    return us[static_cast<std::size_t>(q * static_cast<double>(us.size() - 1))];
}

void report_acks(const char* what, const std::vector<long>& us) {
    if (us.empty()) return;
    double sum = 0;
    for (long u : us) sum += static_cast<double>(u);
    std::printf("  %-22s %6zu: median %.3f ms, p99 %.3f ms, mean %.3f ms, worst %.3f ms\n", what, us.size(),
                static_cast<double>(at_quantile(us, 0.5)) / 1000.0, static_cast<double>(at_quantile(us, 0.99)) / 1000.0,
                sum / static_cast<double>(us.size()) / 1000.0, static_cast<double>(us.back()) / 1000.0);
}

struct Measured {
    double transfer = 0;  // seconds, from the simulator's log
    double run = 0;       // seconds of the whole run
    long wire_bytes = 0;  // of the transfer
    long exchanges = 0;   // packets of the transfer
};

double mean_ms(const std::vector<long>& us) {
    double sum = 0;
    for (long u : us) sum += static_cast<double>(u);
    return us.empty() ? 0 : sum / static_cast<double>(us.size()) / 1000.0;
}

// The transfer against the wire time, as measured and without the mean
// pseudo-terminal round trip of the same run in each exchange.
void report(const char* what, int rate, const Measured& m, double base_transfer, const std::vector<long>& trips) {
    double wire = wire_seconds(m.wire_bytes, rate);
    double per_exchange = (m.transfer - wire) / static_cast<double>(m.exchanges) * 1000.0;
    double net = m.transfer - static_cast<double>(m.exchanges) * mean_ms(trips) / 1000.0;
    std::printf("%-24s %6d  %8.2f s transfer, wire %8.2f s (%+6.2f%%; %+6.2f%% less the pty's round trips), "
                "%+.3f ms per exchange; run %8.2f s",
                what, rate, m.transfer, wire, (m.transfer / wire - 1) * 100, (net / wire - 1) * 100, per_exchange, m.run);
    if (base_transfer > 0) std::printf("; %5.2fx the 9600 transfer", base_transfer / m.transfer);
    std::printf("\n");
    std::fflush(stdout);
}

std::vector<int> parse_rates(const char* text) {
    std::vector<int> rates;
    std::stringstream in(text);
    std::string item;
    while (std::getline(in, item, ','))
        if (!item.empty()) rates.push_back(std::atoi(item.c_str()));
    return rates;
}

}  // namespace

int main(int argc, char** argv) {
    int waypoints = argc > 1 ? std::atoi(argv[1]) : 1000;
    int trackpoints = argc > 2 ? std::atoi(argv[2]) : 10000;
    std::vector<int> rates = parse_rates(argc > 3 ? argv[3] : "9600,38400,57600,115200");
    std::string dir = (std::filesystem::temp_directory_path() / "velmor-timing-XXXXXX").string();
    if (!mkdtemp(dir.data())) return 1;

    Profile wpt = make_profile(waypoints, 0), trk = make_profile(0, trackpoints);
    std::ofstream(dir + "/wpt.prof") << wpt.text;
    std::ofstream(dir + "/trk.prof") << trk.text;

    // The download's window: from the transfer command's arrival to that of
    // velmor's last ACK; the simulator's ACK of the command, its frames and
    // velmor's ACKs. The upload's: from the records packet's arrival to that
    // of the transfer-complete packet; the simulator's ACK of the records
    // packet, velmor's other frames and the simulator's ACKs of all but the
    // last.
    const long command_ack = ack_bytes(10);
    const long records_frame = frame_bytes(27, Bytes{0, 0}), last_ack = ack_bytes(12);
    struct Kind {
        const char* name;
        const Profile* p;
        const char* command;  // "-w" or "-t"
        const char* file;
        long records;
        double base_down = 0, base_up = 0;
    };
    std::vector<Kind> kinds;
    if (waypoints > 0) kinds.push_back({"D108 waypoint", &wpt, "-w", "wpt.txt", waypoints});
    if (trackpoints > 0) kinds.push_back({"D301 track", &trk, "-t", "trk.txt", trackpoints + 1});
    std::printf("%-24s %6s\n", "", "baud");
    for (int rate : rates) {
        for (Kind& k : kinds) {
            std::string prof = dir + "/" + (k.p == &wpt ? "wpt.prof" : "trk.prof");
            Measured down;
            std::vector<long> trips;
            down.run = timed_run(dir, prof, rate, {k.command, "-f", k.file}, trips);
            std::string log = read_all(dir + "/sim.log");
            down.transfer = (log_ms(log, "host ACK for 12 after", true) -
                             log_ms(log, std::string("command ") + (k.p == &wpt ? "7" : "6"), false)) /
                            1000.0;
            down.wire_bytes = command_ack + k.p->frames + k.p->acks;
            down.exchanges = k.records + 2;
            report((std::string(k.name) + " download").c_str(), rate, down, rate == 9600 ? 0 : k.base_down, trips);
            if (rate == 9600) k.base_down = down.transfer;
            report_acks("velmor's ACKs", ack_turnarounds(dir + "/sim.log"));
            report_acks("pty round trips", trips);

            Measured up;
            up.run = timed_run(dir, prof, rate, {"-u", k.command, "-f", k.file}, trips);
            log = read_all(dir + "/sim.log");
            up.transfer = (log_ms(log, "received packet 12 ", true) - log_ms(log, "received packet 27 ", false)) / 1000.0;
            up.wire_bytes = k.p->frames - records_frame + k.p->acks - last_ack;
            up.exchanges = k.records + 1;
            report((std::string(k.name) + " upload").c_str(), rate, up, rate == 9600 ? 0 : k.base_up, trips);
            if (rate == 9600) k.base_up = up.transfer;
            report_acks("pty round trips", trips);
        }
    }

    if (!std::getenv("VELMOR_TIMING_KEEP")) std::filesystem::remove_all(dir);
    else std::printf("kept %s\n", dir.c_str());
    return 0;
}
