// Transfer time against the wire time of the bytes exchanged, with the
// simulator paced at 9600 baud: a 1000-waypoint D108 download, a
// 10000-point D301 track download, and the uploads of the files they gave.
//
// The simulator paces what it sends (frames and its ACKs); velmor's own
// bytes leave at once over the pseudo-terminal. The wire time counts both
// directions, as a real line would carry them one after the other, so the
// figure to compare is the measured time against it; the time against the
// paced bytes alone shows the overhead per packet on top of the line.
//
// The simulator also logs, for every packet it sent, the time from its last
// byte to velmor's complete ACK; of the track download the median and the
// 99th percentile of that turnaround are shown.
//
// usage: transfer_timing [waypoints [trackpoints]]   (0 skips a kind)
#include <signal.h>
#include <spawn.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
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
    long session_device = 0;  // identification and clock: the simulator's bytes
    long session_host = 0;    // and velmor's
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

// The identification and clock exchange, and the transfer command.
void session_bytes(Profile& p, const Bytes& product, const Bytes& protocols) {
    p.session_host += frame_bytes(254, {}) + ack_bytes(255) + ack_bytes(253) + frame_bytes(10, Bytes{5, 0});
    p.session_host += ack_bytes(14);
    p.session_device += ack_bytes(254) + frame_bytes(255, product) + frame_bytes(253, protocols) + ack_bytes(10);
    p.session_device += frame_bytes(14, Bytes(8, 1));
}

void add_packet(Profile& p, std::uint8_t id, const Bytes& data, const char* note) {
    p.text += "  packet " + std::to_string(id) + " " + hex(data) + "  # " + note + "\n";
    p.frames += frame_bytes(id, data);
    p.acks += ack_bytes(id);
}

Profile make_profile(int waypoints, int trackpoints) {
    Profile p;
    Bytes product;
    put(product, 999, 2);
    put(product, 100, 2);
    for (char c : std::string("Velmor timing unit")) product.push_back(static_cast<std::uint8_t>(c));
    product.push_back(0);
    Bytes protocols;
    for (auto [tag, n] : {std::pair{'P', 0}, {'L', 1}, {'A', 10}, {'A', 100}, {'D', 108}, {'A', 301}, {'D', 310},
                          {'D', 301}, {'A', 600}, {'D', 600}}) {
        protocols.push_back(static_cast<std::uint8_t>(tag));
        put(protocols, static_cast<std::uint64_t>(n), 2);
    }
    session_bytes(p, product, protocols);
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

double wire_seconds(long bytes) { return bytes * 10.0 / 9600.0; }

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

// Runs velmor once against a paced simulator; seconds of wall time. The
// simulator's log goes to sim.log.
double timed_run(const std::string& dir, const std::string& profile, const std::vector<std::string>& args) {
    pid_t sim = spawn({RXSIM_BINARY, "--pace", "-v", profile}, dir + "/sim.out", dir, dir + "/sim.log");
    std::string device;
    for (int i = 0; i < 200 && device.empty(); ++i) {
        usleep(10000);
        std::string s = read_all(dir + "/sim.out");
        if (s.find('\n') != std::string::npos) device = s.substr(0, s.find('\n'));
    }
    std::ofstream(dir + "/velmor.cfg") << "port: \"" << device << "\";\n";
    std::vector<std::string> v = {VELMOR_BINARY};
    v.insert(v.end(), args.begin(), args.end());
    auto start = std::chrono::steady_clock::now();
    pid_t pid = spawn(v, dir + "/velmor.out", dir);
    int status = 0;
    waitpid(pid, &status, 0);
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    kill(sim, SIGTERM);
    waitpid(sim, nullptr, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) std::fprintf(stderr, "velmor failed: %s\n", args[0].c_str());
    return s;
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

void report_acks(const char* what, const std::vector<long>& us) {
    if (us.empty()) return;
    auto at = [&](double q) { return us[static_cast<std::size_t>(q * static_cast<double>(us.size() - 1))]; };
    double sum = 0;
    for (long u : us) sum += static_cast<double>(u);
    std::printf("%-28s %zu ACKs: median %.3f ms, p99 %.3f ms, mean %.3f ms, worst %.3f ms\n", what, us.size(),
                at(0.5) / 1000.0, at(0.99) / 1000.0, sum / static_cast<double>(us.size()) / 1000.0,
                static_cast<double>(us.back()) / 1000.0);
}

void report(const char* what, double measured, long paced, long unpaced) {
    double all = wire_seconds(paced + unpaced), paced_s = wire_seconds(paced);
    std::printf("%-28s %8.2f s measured, wire %8.2f s (%+.2f%%), paced bytes alone %8.2f s (%+.2f%%)\n", what,
                measured, all, (measured / all - 1) * 100, paced_s, (measured / paced_s - 1) * 100);
}

}  // namespace

int main(int argc, char** argv) {
    int waypoints = argc > 1 ? std::atoi(argv[1]) : 1000;
    int trackpoints = argc > 2 ? std::atoi(argv[2]) : 10000;
    std::string dir = (std::filesystem::temp_directory_path() / "velmor-timing-XXXXXX").string();
    if (!mkdtemp(dir.data())) return 1;

    Profile wpt = make_profile(waypoints, 0), trk = make_profile(0, trackpoints);
    std::ofstream(dir + "/wpt.prof") << wpt.text;
    std::ofstream(dir + "/trk.prof") << trk.text;

    // A download adds the transfer command and its ACK to the session.
    const long command = frame_bytes(10, Bytes{7, 0}), command_ack = ack_bytes(10);
    if (waypoints > 0) {
        double t = timed_run(dir, dir + "/wpt.prof", {"-w", "-f", "wpt.txt"});
        report("D108 waypoint download", t, wpt.session_device + command_ack + wpt.frames,
               wpt.session_host + command + wpt.acks);
    }
    if (trackpoints > 0) {
        double t = timed_run(dir, dir + "/trk.prof", {"-t", "-f", "trk.txt"});
        report("D301 track download", t, trk.session_device + command_ack + trk.frames,
               trk.session_host + command + trk.acks);
        report_acks("D301 track download", ack_turnarounds(dir + "/sim.log"));
    }

    // The uploads carry the same records the other way (velmor encodes them
    // to the same lengths): velmor's frames unpaced, the simulator's ACKs
    // paced.
    if (waypoints > 0) {
        double t = timed_run(dir, dir + "/wpt.prof", {"-u", "-w", "-f", "wpt.txt"});
        report("D108 waypoint upload", t, wpt.session_device + wpt.acks, wpt.session_host + wpt.frames);
    }
    if (trackpoints > 0) {
        double t = timed_run(dir, dir + "/trk.prof", {"-u", "-t", "-f", "trk.txt"});
        report("D301 track upload", t, trk.session_device + trk.acks, trk.session_host + trk.frames);
    }

    std::filesystem::remove_all(dir);
    return 0;
}
