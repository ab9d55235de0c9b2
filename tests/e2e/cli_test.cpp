// The command line and the configuration file, seen from outside: exact
// standard error bytes and exit status of the binary. Every run stops before
// a job starts (-h, a getopt error, an upload without file, a bad
// configuration), so these hold whatever the jobs print.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "process.hpp"
#include "usage_text.hpp"

namespace {

using testsupport::run_velmor;
using testsupport::RunOptions;
using testsupport::TempDir;

// The option list at the end of the usage text.
const std::string& option_list = testsupport::usage_option_list;

// Runs in an empty directory with no configuration anywhere on PATH.
struct Cli : ::testing::Test {
    TempDir dir;
    RunOptions opts;
    Cli() {
        opts.cwd = dir.path();
        opts.env["PATH"] = dir.path() + "/bin";
    }
};

// `err` is `before`, then a banner, then the option list.
void expect_usage_after(const std::string& err, const std::string& before) {
    ASSERT_GE(err.size(), before.size() + option_list.size()) << err;
    EXPECT_EQ(err.substr(0, before.size()), before);
    EXPECT_EQ(err.substr(err.size() - option_list.size()), option_list);
    std::string banner = err.substr(before.size(), err.size() - before.size() - option_list.size());
    EXPECT_EQ(banner.find("usage:"), std::string::npos) << banner;
    EXPECT_FALSE(banner.empty());
}

TEST_F(Cli, HelpPrintsUsageAndExitsZero) {
    for (const char* h : {"-h", "-H"}) {
        auto r = run_velmor({h}, opts);
        EXPECT_EQ(r.status, 0) << h;
        EXPECT_EQ(r.out, "");
        expect_usage_after(r.err, "");
    }
    // Warnings of the options before -h come first.
    auto r = run_velmor({"-w", "-w", "-h"}, opts);
    EXPECT_EQ(r.status, 0);
    expect_usage_after(r.err, "multiple -w in commandline (ignored)\n");
}

TEST_F(Cli, GetoptErrorsNameTheProgramPath) {
    auto r = run_velmor({"-q"}, opts);
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out, "");
    expect_usage_after(r.err, testsupport::velmor_binary() + ": illegal option -- q\n");

    r = run_velmor({"-w", "-f"}, opts);
    EXPECT_EQ(r.status, 255);
    expect_usage_after(r.err, testsupport::velmor_binary() + ": option requires an argument -- f\n");
}

TEST_F(Cli, UploadWithoutFile) {
    auto r = run_velmor({"-u", "-g", "UTM", "-z", "32T"}, opts);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    expect_usage_after(r.err,
                       "datum and grid parameters are for download and conversion only (ignored)\n\n"
                       "missing input file for upload\n\n");
}

TEST_F(Cli, OptionWarningsAreWrittenAsTheyStand) {
    // -i does not silence them, and they carry no program name.
    auto r = run_velmor({"-i", "-I", "-W", "HOME", "-w", "-x", "-s", "-m", "-n", "-o", "-y", "-u", "-c", "a.txt",
                         "-p", "-R", "2", "-r", "-h"},
                        opts);
    EXPECT_EQ(r.status, 0);
    expect_usage_after(r.err,
                       "multiple -i in commandline (ignored)\n"
                       "-w overrides -W\n"
                       "-s used with -x in commandline (ignored)\n"
                       "-n used with -m in commandline (ignored)\n"
                       "-y used with -o in commandline (ignored)\n"
                       "-u used with -c in commandline (ignored)\n"
                       "-p used with -c in commandline (ignored)\n"
                       "-r overrides -R\n");
}

TEST_F(Cli, ReconciliationMessagesComeBeforeTheJob) {
    // The upload stops at the missing file, after the earlier steps spoke.
    auto r = run_velmor({"-y", "-u", "-d", "CH1903"}, opts);
    EXPECT_EQ(r.status, 0);
    expect_usage_after(r.err,
                       "datum and grid parameters are for download and conversion only (ignored)\n\n"
                       "missing input file for upload\n\n");
}

TEST_F(Cli, ReconciliationMessagesOfAConversion) {
    // The conversion of a file that does not exist loads nothing; what the
    // job does then is not the command line's business.
    dir.write("velmor.cfg", "datum: \"CH1903\";\ngrid: \"SWISS\";\n");
    struct Case {
        std::vector<std::string> args;
        std::string messages;
    } cases[] = {
        {{"-c", "missing.txt", "-w", "-o"},
         "OziExplorer output currently supports WGS84 datum only\n\n"
         "OziExplorer file format is lon/lat only (no grid)\n\n"},
        {{"-c", "missing.txt", "-y", "-d", "WGS84"}, "WP+ format supports UTM grid only\n\n"},
        {{"-c", "missing.txt", "-w", "-n", "-z", "32T"}, "grid not specified, zone ignored\n\n"},
        {{"-c", "missing.txt", "-w", "-gUTM", "-n"}, "-n used with grid in commandline (ignored)\n"},
    };
    for (const auto& c : cases) {
        auto r = run_velmor(c.args, opts);
        EXPECT_EQ(r.err.substr(0, c.messages.size()), c.messages);
        // Nothing else comes from the command line: the next line, if any,
        // is the job's own message.
        EXPECT_TRUE(r.err.size() == c.messages.size() || r.err.compare(c.messages.size(), 8, "velmor: ") == 0)
            << r.err;
    }
}

TEST_F(Cli, ConfigurationWarnings) {
    dir.write("velmor.cfg",
              "; velmor defaults\n"
              "port: 5;\n"
              "zone: \"32T\";\n"
              "grid: \"UTM\";\n"
              "datum: \"WGS84\";\n"
              "datum: \"CH1903\";\n"
              "dec_deg;\n"
              "dec_deg;\n"
              "ozi_tlw: 1;\n"
              "ozi_tlw: 2;\n");
    auto r = run_velmor({"-h"}, opts);
    EXPECT_EQ(r.status, 0);
    expect_usage_after(r.err,
                       "velmor: invalid value of <port> command in velmor.cfg (ignored)\n"
                       "velmor: <zone> command before or without <grid> in velmor.cfg (ignored)\n"
                       "velmor: duplicate <datum> command in velmor.cfg (ignored)\n"
                       "velmor: duplicate <dec_deg> command in velmor.cfg (ignored)\n"
                       "velmor: duplicate <ozi_Tlw> command in velmor.cfg (ignored)\n");
}

TEST_F(Cli, ConfigurationFoundAlongPath) {
    TempDir etc;
    etc.write("velmor.cfg", "grid: \"A\";\ngrid: \"B\";\n");
    opts.env["PATH"] = "/nonexistent:" + etc.path();
    auto r = run_velmor({"-h"}, opts);
    EXPECT_EQ(r.status, 0);
    expect_usage_after(r.err, "velmor: duplicate <grid> command in " + etc.file("velmor.cfg") + " (ignored)\n");
}

TEST_F(Cli, ConfigurationErrorsEndTheRun) {
    // Read before the options, so even -h does not get through.
    dir.write("velmor.cfg", "port: 1;\n\ndatum: \"WGS\n84\"\nport: 2;\n");
    auto r = run_velmor({"-h"}, opts);
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "velmor: parse error in line 4 while processing velmor.cfg\a\n");
}

TEST_F(Cli, UnreadableConfigurationIsFatal) {
    ASSERT_EQ(mkdir(dir.file("velmor.cfg").c_str(), 0755), 0);
    auto r = run_velmor({"-h"}, opts);
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err, "velmor: Fatal error\nvelmor: cannot open velmor.cfg\a\n");
}

}  // namespace
