// SPDX-License-Identifier: MIT
// A 10,000-point D301 track download from the simulated USB receiver:
// velmor through libusb and umockdev's preload library, usbsim answering
// every URB. Prints the wall time of the download and of a run that only
// identifies the unit and reads its position, and the cost per packet that
// the difference gives.
//
// usage: usb_download [trackpoints [runs]]
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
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

// main writes one simulator profile into a fresh temporary directory, then in each round times
// velmor twice, with the track download and without it, and prints figures from the medians. Every
// timed_run starts its own simulator, reads from its output the directory that the preload library
// needs, and takes the wall time of the velmor process alone. All runs reuse the same file names
// in the temporary directory, so they must follow one another. A failed run ends the program with
// status 1.
extern char** environ;

namespace {

// The low byte comes first, two digits a byte: hex(10001, 2) takes 0x2711 and gives "1127". Bytes
// of v above the lowest n are dropped.
std::string hex(std::uint64_t v, int n) {
    std::string s;
    char t[3];
    for (int i = 0; i < n; ++i) {
        std::snprintf(t, sizeof t, "%02x", static_cast<unsigned>((v >> (8 * i)) & 0xFF));
        s += t;
    }
    return s;
}

// The count in packet 27 is points + 1 because the D310 header is a record too. It has two bytes,
// which hold it up to 65534 points.
std::string track_profile(int points) {
    std::string p =
        "link L001\non product_request\n  product 999 100 \"Velmor timing unit\"\n"
        "  protocols P000 L001 A010 A100 D108 A301 D310 D301 A600 D600 A700 D700\n"
        "on command 5\n  time 2026-12-22 14:30:05\n"
        "on command 2\n  position 47.5 8.25\n"
        "on command 6\n  packet 27 " +
        hex(static_cast<std::uint64_t>(points + 1), 2) +
        "\n"
        "  packet 99 01ff54494d4500\n";  // D310 header TIME
    // Only the first point carries the new track flag, so the rest continue the same segment. The
    // fixed strings are floats with the low byte first: 0000fa43 is 0x43fa0000, or 500.0.
    for (int i = 0; i < points; ++i) {
        // D301: position, time, altitude 500.0, no depth, new track flag
        p += "  packet 34 " + hex(static_cast<std::uint32_t>(548800000 + i * 640), 4) +
             hex(static_cast<std::uint32_t>(83500000 + i * 640), 4) +
             hex(static_cast<std::uint32_t>(1100000000 + i), 4) + "0000fa43" + "51590469" + (i ? "00" : "01") + "\n";
    }
    return p + "  packet 12 0600\n";
}

// args[0] must be a path, as posix_spawn does not search PATH. The child moves to cwd, so relative
// names in args, such as trk.txt, end up there. Returns -1 when the start fails.
pid_t spawn(const std::vector<std::string>& args, const std::string& out, const std::string& cwd,
            const std::vector<std::string>& extra_env) {
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&fa, 2, (out + ".err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addchdir_np(&fa, cwd.c_str());
    // argv and envp point into the strings of a and e, so both vectors must be complete before the
    // first pointer is taken and must live until the spawn returns.
    std::vector<std::string> a = args, e;
    for (char** v = environ; *v; ++v) e.push_back(*v);
    e.insert(e.end(), extra_env.begin(), extra_env.end());
    std::vector<char*> argv, envp;
    for (auto& s : a) argv.push_back(s.data());
    for (auto& s : e) envp.push_back(s.data());
    argv.push_back(nullptr);
    envp.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), envp.data()) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&fa);
    return pid;
}

std::string read_all(const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// One velmor run against a fresh simulator; seconds of wall time, or -1.
double timed_run(const std::string& dir, const std::vector<std::string>& args) {
    pid_t sim = spawn({USBSIM_BINARY, dir + "/trk.prof"}, dir + "/sim.out", dir, {});
    std::string root;
    // Waiting for the newline keeps a half-written path from being taken. 500 polls of 10 ms give
    // the simulator about 5 s.
    for (int i = 0; i < 500 && root.empty(); ++i) {
        usleep(10000);
        std::string s = read_all(dir + "/sim.out");
        if (s.find('\n') != std::string::npos) root = s.substr(0, s.find('\n'));
    }
    std::vector<std::string> v = {VELMOR_BINARY, "--port=usb:"};
    v.insert(v.end(), args.begin(), args.end());
    // The simulator's start-up is over by now and stays out of the time. Velmor's own start is in
    // it, but in both kinds of run, so it drops out of main's difference.
    auto start = std::chrono::steady_clock::now();
    pid_t pid =
        spawn(v, dir + "/velmor.out", dir,
              {"LD_PRELOAD=libumockdev-preload.so.0", "UMOCKDEV_DIR=" + root, "ASAN_OPTIONS=verify_asan_link_order=0"});
    int status = 0;
    waitpid(pid, &status, 0);
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    kill(sim, SIGTERM);
    waitpid(sim, nullptr, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "velmor %s failed:\n%s", args.empty() ? "" : args[0].c_str(),
                     read_all(dir + "/velmor.out.err").c_str());
        return -1;
    }
    return s;
}

// Takes a copy, so the caller's order stays. With an even count it gives the upper middle value,
// the third of four. v must not be empty, which main ensures by refusing runs below 1.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    int points = argc > 1 ? std::atoi(argv[1]) : 10000;
    int runs = argc > 2 ? std::atoi(argv[2]) : 5;
    std::string dir = (std::filesystem::temp_directory_path() / "velmor-usb-XXXXXX").string();
    // mkdtemp writes the chosen name over the XXXXXX in dir itself, so dir is a real path only
    // after this call.
    if (!mkdtemp(dir.data()) || points < 1 || runs < 1) return 1;
    std::ofstream(dir + "/trk.prof") << track_profile(points);

    // The default must come first: the 1 ns slack stays set for the rest of the process.
    for (bool fine_slack : {false, true}) {
        // umockdev's preload library yields with a zero-length sleep on each
        // request; the timer slack (inherited by both processes) sets what
        // that sleep costs.
        if (fine_slack) prctl(PR_SET_TIMERSLACK, 1UL, 0, 0, 0);
        std::vector<double> download, identify;
        for (int i = 0; i < runs; ++i) {
            // With the old file gone, the lines counted after the loop are those of the last
            // round's download.
            std::filesystem::remove(dir + "/trk.txt");
            double d = timed_run(dir, {"-t", "-f", "trk.txt"});
            double n = timed_run(dir, {});
            if (d < 0 || n < 0) return 1;
            download.push_back(d);
            identify.push_back(n);
        }
        std::string out = read_all(dir + "/trk.txt");
        long lines = std::count(out.begin(), out.end(), '\n');
        double d = median(download), n = median(identify);
        // The transfer has points + 3 packets: the record count, the D310 header, the points and
        // the closing packet 12. With d = 1.2 s and n = 0.2 s, 10000 points give 1.0 / 10003 *
        // 1e6, about 100 us.
        std::printf(
            "timer slack %s: %d-point track download %.3f s (median of %d; identification alone %.3f s), "
            "%.1f us per packet; file of %ld lines\n",
            fine_slack ? "1 ns" : "default", points, d, runs, n, (d - n) / (points + 3) * 1e6, lines);
    }
    std::filesystem::remove_all(dir);
    return 0;
}
