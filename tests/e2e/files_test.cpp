// SPDX-License-Identifier: MIT
// What velmor leaves behind and lets through: the preprocessor child (its
// arguments, its output, the descriptors it inherits, whose configuration
// may name it), the transfer log and output files reached through symbolic
// links.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "process.hpp"
#include "simulators.hpp"

namespace {

using testsupport::RunOptions;
using testsupport::run_velmor_in;
using testsupport::RxSim;
using testsupport::TempDir;

const std::string one_waypoint =
    ";velmor converted data\n;\n;\n;\n;\n\n 46\xF8 30'  0.00\"    7\xF8 15'  0.00\" 400.0 WGS84 W100 \"POINT\";\n";

// A preprocessor that would act on an option, prints on its standard output
// and on its standard error (a last line without its end), and lists the
// descriptors it inherited beyond the standard three (its own script aside)
// in fds.txt.
const char* const cpp_script =
    "#!/bin/sh\n"
    "PATH=/usr/bin:/bin\n"
    "case \"$1\" in -*) echo \"took $1 as an option\" >&2; exit 2;; esac\n"
    "echo \"preprocessing $1\"\n"
    "for f in /proc/$$/fd/*; do n=${f##*/}; [ \"$n\" -gt 2 ] && readlink \"$f\"; done | grep -v '/bin/cpp$' > fds.txt\n"
    "cp \"$1\" \"$2\"\n"
    "printf 'done' >&2\n";

void install_cpp(const TempDir& dir) {
    std::filesystem::create_directory(dir.file("bin"));
    dir.write("bin/cpp", cpp_script);
    chmod(dir.file("bin/cpp").c_str(), 0755);
}

TEST(Preprocessor, DashNameIsNoOptionAndItsOutputStaysOutOfTheData) {
    TempDir dir;
    install_cpp(dir);
    dir.write("velmor.cfg", "cpp: \"cpp\";\n");
    dir.write("-v.txt", one_waypoint);
    auto r = run_velmor_in(dir, {"-c", "-v.txt"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "velmor: preprocessing ./-v.txt\nvelmor: done\n");
    EXPECT_NE(r.out.find("\"POINT\""), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("preprocessing"), std::string::npos) << r.out;
    EXPECT_EQ(dir.read("fds.txt"), "");
}

// During an upload the serial line and the transfer log are open; neither
// may reach the child.
TEST(Preprocessor, InheritsNoDescriptorOfVelmor) {
    TempDir dir;
    install_cpp(dir);
    RxSim sim(dir, "transfer_d108.prof");
    dir.write("velmor.cfg", dir.read("velmor.cfg") + "cpp: \"cpp\";\n");
    dir.write("in.txt", one_waypoint);
    auto r = run_velmor_in(dir, {"-u", "-w", "-l", "-f", "in.txt"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "velmor: preprocessing in.txt\nvelmor: done\n");
    EXPECT_EQ(dir.read("fds.txt"), "");
    EXPECT_NE(sim.received().find("\n35 "), std::string::npos) << "the waypoint went in";
}

// A preprocessor that hangs: SIGTERM to velmor stops the child, then velmor,
// and the child's temporary output goes too.
TEST(Preprocessor, SignalStopsTheChildAndTheRun) {
    TempDir dir;
    std::filesystem::create_directories(dir.file("bin"));
    std::filesystem::create_directories(dir.file("tmp"));
    dir.write("bin/cpp", "#!/bin/sh\n: > started\nexec /bin/sleep 60\n");
    chmod(dir.file("bin/cpp").c_str(), 0755);
    dir.write("velmor.cfg", "cpp: \"cpp\";\n");
    dir.write("in.txt", one_waypoint);
    RunOptions o;
    o.env["TMPDIR"] = dir.file("tmp");
    o.timeout_ms = 20000;
    bool sent = false;
    o.watch = [&](const testsupport::Child& child) {
        if (!sent && std::filesystem::exists(dir.file("started"))) {
            sent = true;
            kill(child.pid, SIGTERM);
        }
    };
    auto r = run_velmor_in(dir, {"-c", "in.txt"}, o);
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.status, 128 + SIGTERM) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(std::filesystem::is_empty(dir.file("tmp")));
}

// A preprocessor that outlives SIGTERM (it notes it in term.txt and goes
// on) keeps velmor ending for a second before it is killed; a second Ctrl-C
// meanwhile must not cut that short: velmor still waits for the child and
// removes its temporary file.
TEST(Preprocessor, SecondCtrlCWhileTheChildIsStoppedIsIgnored) {
    TempDir dir;
    std::filesystem::create_directories(dir.file("bin"));
    std::filesystem::create_directories(dir.file("tmp"));
    dir.write("bin/cpp",
              "#!/bin/sh\n"
              "trap '' INT\n"
              "trap ': > term.txt' TERM\n"
              ": > started\n"
              "i=0; while [ $i -lt 200 ]; do /bin/sleep 0.05; i=$((i+1)); done\n");
    chmod(dir.file("bin/cpp").c_str(), 0755);
    dir.write("velmor.cfg", "cpp: \"cpp\";\n");
    dir.write("in.txt", one_waypoint);
    RunOptions o;
    o.env["TMPDIR"] = dir.file("tmp");
    o.timeout_ms = 20000;
    int sent = 0;
    o.watch = [&](const testsupport::Child& child) {
        if (sent == 0 && std::filesystem::exists(dir.file("started"))) {
            ++sent;
            kill(child.pid, SIGINT);
        } else if (sent == 1 && std::filesystem::exists(dir.file("term.txt"))) {
            ++sent;
            kill(child.pid, SIGINT);
        }
    };
    auto r = run_velmor_in(dir, {"-c", "in.txt"}, o);
    EXPECT_EQ(sent, 2);
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.status, 128 + SIGINT) << r.err;
    EXPECT_TRUE(std::filesystem::is_empty(dir.file("tmp")));
}

TEST(Preprocessor, CommandOnlyFromAFileNoOneElseCanWrite) {
    struct Case {
        const char* what;
        mode_t mode;
        bool foreign_owner;
        const char* message;  // empty: the command runs
    } cases[] = {
        {"private", 0600, false, ""},
        {"readable by all", 0644, false, ""},
        {"group-writable", 0664, false, "velmor: cpp: ignored in velmor.cfg (writable by others)\n"},
        {"world-writable", 0602, false, "velmor: cpp: ignored in velmor.cfg (writable by others)\n"},
        {"another user's", 0644, true, "velmor: cpp: ignored in velmor.cfg (owned by another user)\n"},
    };
    for (const auto& c : cases) {
        if (c.foreign_owner && geteuid() != 0) continue;  // only root can give a file away
        TempDir dir;
        install_cpp(dir);
        dir.write("velmor.cfg", "cpp: \"cpp\";\ndec_deg;\n");
        chmod(dir.file("velmor.cfg").c_str(), c.mode);
        if (c.foreign_owner) {
            ASSERT_EQ(chown(dir.file("velmor.cfg").c_str(), 65534, 65534), 0);
        }
        dir.write("in.txt", one_waypoint);
        auto r = run_velmor_in(dir, {"-c", "in.txt"});
        EXPECT_EQ(r.status, 0) << c.what << r.err;
        if (*c.message) {
            EXPECT_EQ(r.err, c.message) << c.what;
        } else {
            EXPECT_EQ(r.err, "velmor: preprocessing in.txt\nvelmor: done\n") << c.what;
        }
        // The rest of the file still counts: decimal degrees.
        EXPECT_NE(r.out.find("46.5"), std::string::npos) << c.what << r.out;
    }
}

TEST(TransferLogFile, PrivateAndNeverThroughALink) {
    {
        TempDir dir;
        RxSim sim(dir, "etrex_legend.prof");
        auto r = run_velmor_in(dir, {"-l"});
        EXPECT_EQ(r.status, 0) << r.err;
        struct stat st;
        ASSERT_EQ(stat(dir.file("logfile.txt").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
    }
    for (const char* target : {"elsewhere.txt", "precious.txt"}) {
        TempDir dir;
        RxSim sim(dir, "etrex_legend.prof");
        if (std::string(target) == "precious.txt") dir.write(target, "keep\n");
        ASSERT_EQ(symlink(target, dir.file("logfile.txt").c_str()), 0);
        auto r = run_velmor_in(dir, {"-l"});
        EXPECT_EQ(r.status, 255) << target;
        EXPECT_EQ(r.err, "velmor: Fatal error\nvelmor: cannot open logfile.txt: a symbolic link, not followed\n")
            << target;
        EXPECT_EQ(r.out, "") << target;
        EXPECT_EQ(sim.events().find("received packet"), std::string::npos) << target << ": nothing was sent";
        if (std::string(target) == "precious.txt") EXPECT_EQ(dir.read(target), "keep\n");
        else EXPECT_FALSE(std::filesystem::exists(dir.file(target)));
    }
}

// -f names a link: the file it points to gets the data (replaced as any
// output file is), the link stays, and the replaced file keeps its mode and
// owner.
TEST(OutputLink, ReplacesTheFileItPointsTo) {
    struct Case {
        const char* what;
        const char* link_text;
        bool exists;
    } cases[] = {
        {"relative link to an existing file", "data/real.txt", true},
        {"absolute link to an existing file", "", true},
        {"link to a file not yet there", "data/real.txt", false},
    };
    for (const auto& c : cases) {
        TempDir dir;
        std::filesystem::create_directory(dir.file("data"));
        std::string text = *c.link_text ? c.link_text : dir.file("data/real.txt");
        ASSERT_EQ(symlink(text.c_str(), dir.file("out.txt").c_str()), 0);
        if (c.exists) {
            dir.write("data/real.txt", "old\n");
            chmod(dir.file("data/real.txt").c_str(), 0640);
            if (geteuid() == 0) {
                ASSERT_EQ(chown(dir.file("data/real.txt").c_str(), 65534, 65534), 0);
            }
        }
        dir.write("in.txt", one_waypoint);
        RunOptions o;
        o.with_terminal = true;
        o.tty_input_when = "(Y/N)";
        o.tty_input = "y";
        auto r = run_velmor_in(dir, {"-c", "in.txt", "-f", "out.txt"}, o);
        EXPECT_EQ(r.status, 0) << c.what << r.err;
        EXPECT_EQ(r.out, "") << c.what;
        EXPECT_EQ(std::filesystem::read_symlink(dir.file("out.txt")), text) << c.what;
        EXPECT_NE(dir.read("data/real.txt").find("\"POINT\""), std::string::npos) << c.what;
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.file("data")), {}), 1) << c.what;
        struct stat st;
        ASSERT_EQ(stat(dir.file("data/real.txt").c_str(), &st), 0);
        if (c.exists) {
            EXPECT_EQ(st.st_mode & 07777, 0640u) << c.what;
            if (geteuid() == 0) {
                EXPECT_EQ(st.st_uid, 65534u) << c.what;
            }
        }
    }
}

}  // namespace
