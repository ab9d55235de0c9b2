// SPDX-License-Identifier: MIT
// The command line and the configuration file, seen from outside: exact
// standard error bytes and exit status of the binary. Every run stops before
// a job starts (-h, a getopt error, an upload without file, a bad
// configuration), so these hold whatever the jobs print.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "process.hpp"
#include "usage_text.hpp"

namespace {

using testsupport::run_velmor;
using testsupport::RunOptions;
using testsupport::TempDir;

// The option list at the end of the usage text.
const std::string& option_list = testsupport::usage_option_list;

// Runs in an empty directory with no configuration anywhere on PATH or in
// the home directory.
struct Cli : ::testing::Test {
    TempDir dir;
    RunOptions opts;
    Cli() {
        opts.cwd = dir.path();
        opts.env["PATH"] = dir.path() + "/bin";
        opts.env["HOME"] = dir.path() + "/home";
        opts.unset_env = {"XDG_CONFIG_HOME", "VELMOR_DATA"};
    }
};

// `out` is a banner, then the option list, then the line that points to
// --help.
void expect_usage(const std::string& out) {
    const std::string pointer = "Every option, the long options and the exit statuses: velmor --help\n";
    std::size_t list = out.find(option_list);
    ASSERT_NE(list, std::string::npos) << out;
    EXPECT_GT(list, 0u) << "no banner: " << out;
    EXPECT_EQ(out.substr(list + option_list.size()), pointer);
}

// A usage error says what was wrong and where the usage is, on standard
// error only, one named line each.
const std::string usage_hint = "velmor: try 'velmor -h' for the usage, 'velmor --help' for every option\n";

TEST_F(Cli, HelpPrintsUsageAndExitsZero) {
    for (const char* h : {"-h", "-H"}) {
        auto r = run_velmor({h}, opts);
        EXPECT_EQ(r.status, 0) << h;
        EXPECT_EQ(r.err, "");
        expect_usage(r.out);
    }
    // Warnings of the options before -h come first.
    auto r = run_velmor({"-w", "-w", "-h"}, opts);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "velmor: multiple -w in commandline (ignored)\n");
    expect_usage(r.out);
}

TEST_F(Cli, GetoptErrorsNameTheProgram) {
    auto r = run_velmor({"-q"}, opts);
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "velmor: illegal option -- q\n" + usage_hint);

    r = run_velmor({"-w", "-f"}, opts);
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err, "velmor: option requires an argument -- f\n" + usage_hint);
}

TEST_F(Cli, UploadWithoutFileIsAUsageError) {
    auto r = run_velmor({"-u", "-g", "UTM", "-z", "32T"}, opts);
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err,
              "velmor: datum and grid parameters are for download and conversion only (ignored)\n"
              "velmor: missing input file for upload\n" +
                  usage_hint);
}

TEST_F(Cli, OptionWarningsAreNamedAndNotSilenced) {
    // -i does not silence them.
    auto r = run_velmor({"-i", "-I", "-W", "HOME", "-w", "-x", "-s", "-m", "-n", "-o", "-y", "-u", "-c", "a.txt",
                         "-p", "-R", "2", "-r", "-h"},
                        opts);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err,
              "velmor: multiple -i in commandline (ignored)\n"
              "velmor: -w overrides -W\n"
              "velmor: -s used with -x in commandline (ignored)\n"
              "velmor: -n used with -m in commandline (ignored)\n"
              "velmor: -y used with -o in commandline (ignored)\n"
              "velmor: -u used with -c in commandline (ignored)\n"
              "velmor: -p used with -c in commandline (ignored)\n"
              "velmor: -r overrides -R\n");
    expect_usage(r.out);
}

TEST_F(Cli, ReconciliationMessagesComeBeforeTheJob) {
    // The upload stops at the missing file, after the earlier steps spoke.
    auto r = run_velmor({"-y", "-u", "-d", "CH1903"}, opts);
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err,
              "velmor: datum and grid parameters are for download and conversion only (ignored)\n"
              "velmor: missing input file for upload\n" +
                  usage_hint);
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
         "velmor: OziExplorer output currently supports WGS84 datum only\n"
         "velmor: OziExplorer file format is lon/lat only (no grid)\n"},
        {{"-c", "missing.txt", "-y", "-d", "WGS84"}, "velmor: WP+ format supports UTM grid only\n"},
        {{"-c", "missing.txt", "-w", "-n", "-z", "32T"}, "velmor: grid not specified, zone ignored\n"},
        {{"-c", "missing.txt", "-w", "-gUTM", "-n"}, "velmor: -n used with grid in commandline (ignored)\n"},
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
    EXPECT_EQ(r.err,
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
    EXPECT_EQ(r.err, "velmor: duplicate <grid> command in " + etc.file("velmor.cfg") + " (ignored)\n");
}

TEST_F(Cli, ConfigurationErrorsEndTheRun) {
    // Read before the options, so even -h does not get through.
    dir.write("velmor.cfg", "port: 1;\n\ndatum: \"WGS\n84\"\nport: 2;\n");
    auto r = run_velmor({"-h"}, opts);
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "velmor: parse error in line 4 while processing velmor.cfg\n");
}

TEST_F(Cli, UnreadableConfigurationIsFatal) {
    ASSERT_EQ(mkdir(dir.file("velmor.cfg").c_str(), 0755), 0);
    auto r = run_velmor({"-h"}, opts);
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err, "velmor: Fatal error\nvelmor: cannot open velmor.cfg: not a regular file\n");
}

// The line of --version that starts with `key`, without the key.
std::string version_line(const std::string& out, const std::string& key) {
    std::size_t at = out.find("\n" + key + ": ");
    if (at == std::string::npos) return "(no " + key + " line)";
    at += key.size() + 3;
    return out.substr(at, out.find('\n', at) - at);
}

TEST_F(Cli, HelpAndVersionGoToStandardOutput) {
    auto help = run_velmor({"--help"}, opts);
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.err, "");
    EXPECT_EQ(help.out.rfind("Usage: velmor [OPTION]...\n", 0), 0u) << help.out;
    // The user's file as this run would look for it.
    EXPECT_NE(help.out.find(dir.path() + "/home/.config/velmor/velmor.cfg"), std::string::npos) << help.out;

    auto version = run_velmor({"--version"}, opts);
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.err, "");
    // The library's release first, as its package files give it.
    EXPECT_EQ(version.out.rfind("velmor 0.1.0\nterrakit 9.4 (terrakit v9L4)\n", 0), 0u) << version.out;
    EXPECT_EQ(version_line(version.out, "licence"), "MIT, free software without warranty (the LICENSE file of the source)");
    EXPECT_EQ(version_line(version.out, "configuration"), "none found");
    // A build-tree run uses the databases of the source tree.
    EXPECT_EQ(version_line(version.out, "databases"),
              std::filesystem::canonical(testsupport::source_dir() + "/data").string());

    // Options before them are read as usual; the configuration before all.
    dir.write("velmor.cfg", "grid: \"A\";\ngrid: \"B\";\n");
    auto r = run_velmor({"-w", "-w", "--version"}, opts);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err,
              "velmor: duplicate <grid> command in velmor.cfg (ignored)\n"
              "velmor: multiple -w in commandline (ignored)\n");
    EXPECT_EQ(version_line(r.out, "configuration"), std::filesystem::canonical(dir.file("velmor.cfg")).string());
}

TEST_F(Cli, UnknownLongOptionPointsToTheUsage) {
    for (const char* word : {"--x", "--ozi=1", "--port"}) {
        auto r = run_velmor({"-w", word}, opts);
        EXPECT_EQ(r.status, 255) << word;
        EXPECT_EQ(r.out, "");
        std::string first = r.err.substr(0, r.err.find('\n') + 1);
        EXPECT_EQ(first.rfind("velmor: ", 0), 0u) << first;
        EXPECT_EQ(r.err, first + usage_hint);
    }
    auto r = run_velmor({"--x"}, opts);
    EXPECT_EQ(r.err, "velmor: unrecognized option '--x'\n" + usage_hint);
}

TEST_F(Cli, ConfigurationSearchOrder) {
    namespace fs = std::filesystem;
    const std::string cwd = dir.path() + "/work", bin = dir.path() + "/bin", home = dir.path() + "/home",
                      xdg = dir.path() + "/xdg";
    const std::string in_cwd = cwd + "/velmor.cfg", on_path = bin + "/velmor.cfg",
                      in_xdg = xdg + "/velmor/velmor.cfg", in_home = home + "/.config/velmor/velmor.cfg";
    struct Case {
        std::vector<std::string> files;
        std::optional<std::string> xdg_config_home;
        std::string found;
    } cases[] = {
        {{in_cwd, on_path, in_xdg, in_home}, xdg, in_cwd},
        {{on_path, in_xdg, in_home}, xdg, on_path},
        {{in_xdg, in_home}, xdg, in_xdg},
        // A set XDG_CONFIG_HOME replaces ~/.config.
        {{in_home}, xdg, "none found"},
        {{in_home}, std::nullopt, in_home},
        // An empty or relative one counts as unset.
        {{in_home}, "", in_home},
        {{in_home, cwd + "/xdg/velmor/velmor.cfg"}, "xdg", in_home},
        {{}, std::nullopt, "none found"},
    };
    for (const auto& c : cases) {
        fs::remove_all(cwd);
        fs::remove_all(bin);
        fs::remove_all(home);
        fs::remove_all(xdg);
        fs::create_directories(cwd);
        for (const auto& f : c.files) {
            fs::create_directories(fs::path(f).parent_path());
            testsupport::write_file(f, "dec_deg;\n");
        }
        RunOptions o = opts;
        o.cwd = cwd;
        if (c.xdg_config_home) o.env["XDG_CONFIG_HOME"] = *c.xdg_config_home;
        auto r = run_velmor({"--version"}, o);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(version_line(r.out, "configuration"), c.found) << c.files.size();
    }
}

TEST_F(Cli, DatabaseSearchOrder) {
    // Each database on its own: the current directory, then PATH, then
    // $VELMOR_DATA, then the installed (here: the source tree's) ones.
    namespace fs = std::filesystem;
    TempDir own, on_path;
    const std::string source = fs::canonical(testsupport::source_dir() + "/data").string();
    auto copy = [&source](const std::string& to, const char* name) {
        testsupport::write_file(to + "/" + name, testsupport::read_file(source + "/" + name));
    };
    copy(own.path(), "ell.cfg");
    copy(own.path(), "datum.cfg");
    copy(on_path.path(), "datum.cfg");
    copy(dir.path(), "grid.cfg");
    copy(own.path(), "grid.cfg");
    opts.env["VELMOR_DATA"] = own.path();
    opts.env["PATH"] = "/nonexistent:" + on_path.path();
    auto r = run_velmor({"--version"}, opts);
    EXPECT_EQ(r.status, 0);
    const std::string real_dir = fs::canonical(dir.path()).string(), real_own = fs::canonical(own.path()).string(),
                      real_path = fs::canonical(on_path.path()).string();
    EXPECT_NE(r.out.find("databases:\n"
                         "  ell.cfg: " + real_own + "/ell.cfg\n"
                         "  datum.cfg: " + real_path + "/datum.cfg\n"
                         "  grid.cfg: " + real_dir + "/grid.cfg\n"),
              std::string::npos)
        << r.out;

    // An empty VELMOR_DATA is no directory; the installed ones remain.
    opts.env["VELMOR_DATA"] = "";
    opts.env["PATH"] = "/nonexistent";
    fs::remove(dir.file("grid.cfg"));
    r = run_velmor({"--version"}, opts);
    EXPECT_EQ(version_line(r.out, "databases"), source);

    // The databases found are the ones a conversion reads.
    own.write("datum.cfg", "broken");
    opts.env["VELMOR_DATA"] = own.path();
    dir.write("in.txt", testsupport::read_file(testsupport::source_dir() + "/examples/zermatt.txt"));
    r = run_velmor({"-c", "in.txt", "-w", "-d", "CH1903"}, opts);
    EXPECT_EQ(r.status, 255);
    EXPECT_NE(r.err.find(" while processing " + own.path() + "/datum.cfg"), std::string::npos) << r.err;
}

// Messages of every layer (options, configuration, reconciliation, the
// geodesy library, a fatal error): each line carries the program's name,
// and the bell rings only for a person at a terminal.
TEST_F(Cli, EveryMessageLineIsNamedAndRingsOnlyOnATerminal) {
    dir.write("velmor.cfg", "grid: \"A\";\ngrid: \"B\";\n");
    dir.write("in.txt", testsupport::read_file(testsupport::source_dir() + "/examples/zermatt.txt"));
    opts.env["VELMOR_DATA"] = testsupport::source_dir() + "/data";
    const std::vector<std::vector<std::string>> runs = {
        {"-w", "-w", "-c", "missing.txt"},          // option warning, then a fatal open
        {"-c", "in.txt", "-w", "-d", "NOSUCHDATUM"},  // the geodesy library's message
        {"-c", "in.txt", "-w", "-n", "-z", "32T"},   // reconciliation
        {"-q"},                                        // usage error
    };
    for (const auto& args : runs) {
        std::string label = args[0] + " " + args.back();
        auto piped = run_velmor(args, opts);
        ASSERT_FALSE(piped.err.empty()) << label;
        EXPECT_EQ(piped.err.find('\a'), std::string::npos) << label << ": " << piped.err;
        std::size_t start = 0;
        while (start < piped.err.size()) {
            EXPECT_EQ(piped.err.compare(start, 8, "velmor: "), 0) << label << ": " << piped.err.substr(start);
            std::size_t end = piped.err.find('\n', start);
            ASSERT_NE(end, std::string::npos) << "unended line: " << piped.err;
            start = end + 1;
        }

        RunOptions on_tty = opts;
        on_tty.with_terminal = true;
        on_tty.stderr_on_terminal = true;
        auto shown = run_velmor(args, on_tty);
        EXPECT_EQ(shown.status, piped.status) << label;
        EXPECT_EQ(shown.err, "");
        // The terminal shows the same lines; the errors among them ring.
        std::string without_bell;
        for (char c : shown.tty_output)
            if (c != '\a' && c != '\r') without_bell += c;
        EXPECT_EQ(without_bell, piped.err) << label;
        bool error = piped.status != 0 && args[0] != "-q";
        EXPECT_EQ(shown.tty_output.find('\a') != std::string::npos, error) << label << ": " << shown.tty_output;
    }
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The names a shipped database defines and its aliases, read straight from
// the file: "KEY: NAME" and "ALIAS: NAME TARGET" (a name may be quoted).
struct DatabaseNames {
    std::vector<std::string> defined;
    std::set<std::string> aliases;
};
DatabaseNames names_in(const std::string& file, const std::string& key) {
    DatabaseNames n;
    std::regex defined("^" + key + ":[ \t]+(\\S+)"), alias("^ALIAS:[ \t]+(\"[^\"]*\"|\\S+)");
    for (const std::string& line : lines_of(testsupport::read_file(file))) {
        std::smatch m;
        if (std::regex_search(line, m, defined)) n.defined.push_back(m[1]);
        if (std::regex_search(line, m, alias)) {
            std::string name = m[1];
            if (name.front() == '"') name = name.substr(1, name.size() - 2);
            n.aliases.insert(name);
        }
    }
    return n;
}

TEST_F(Cli, ListsWhatTheDatabasesHold) {
    const std::string data = testsupport::source_dir() + "/data/";
    for (const auto& [what, file, key] : {std::tuple{"datums", "datum.cfg", "DATUM"}, {"grids", "grid.cfg", "GRID"}}) {
        auto r = run_velmor({std::string("--list=") + what}, opts);
        ASSERT_EQ(r.status, 0) << what << r.err;
        EXPECT_EQ(r.err, "");
        DatabaseNames expect = names_in(data + file, key);
        std::vector<std::string> shown = lines_of(r.out);
        ASSERT_EQ(shown.size(), expect.defined.size() + expect.aliases.size()) << r.out;
        // The definitions in file order, then the aliases.
        EXPECT_EQ(std::vector<std::string>(shown.begin(), shown.begin() + static_cast<long>(expect.defined.size())),
                  expect.defined);
        EXPECT_EQ(std::set<std::string>(shown.begin() + static_cast<long>(expect.defined.size()), shown.end()),
                  expect.aliases);

        // --verbose names the file each name came from.
        auto v = run_velmor({std::string("--list=") + what, "--verbose"}, opts);
        std::vector<std::string> detailed = lines_of(v.out);
        ASSERT_EQ(detailed.size(), shown.size());
        for (std::size_t i = 0; i < shown.size(); ++i) {
            std::vector<std::string> fields;
            std::stringstream line(detailed[i]);
            for (std::string f; std::getline(line, f, '\t');) fields.push_back(f);
            ASSERT_GE(fields.size(), 2u) << detailed[i];
            EXPECT_EQ(fields[0], shown[i]);
            EXPECT_TRUE(std::filesystem::equivalent(fields[1], data + file)) << detailed[i];
            EXPECT_EQ(fields.size() == 3, i >= expect.defined.size()) << detailed[i];  // "alias of ..."
        }
    }

    auto zones = run_velmor({"--list=zones", "-g", "utm"}, opts);
    EXPECT_EQ(zones.status, 0) << zones.err;
    std::vector<std::string> utm = lines_of(zones.out);
    ASSERT_EQ(utm.size(), 60u);
    for (int i = 0; i < 60; ++i) EXPECT_EQ(utm[static_cast<std::size_t>(i)], std::to_string(i + 1));

    auto formats = run_velmor({"--list=formats"}, opts);
    EXPECT_EQ(formats.out, "kml\ngpx\ngeojson\nnative\nozi\nwpplus\n");  // as the format table has them
    auto described = run_velmor({"--list=formats", "--verbose"}, opts);
    EXPECT_NE(described.out.find("gpx\t-e, --gpx\ta GPX file\n"), std::string::npos) << described.out;
    auto symbols = run_velmor({"--list=symbols"}, opts);
    std::vector<std::string> syms = lines_of(symbols.out);
    EXPECT_EQ(syms.size(), 256u);
    EXPECT_EQ(std::set<std::string>(syms.begin(), syms.end()).size(), syms.size());  // each once
    EXPECT_NE(std::find(syms.begin(), syms.end(), "wpt_dot"), syms.end());

    struct Refused {
        std::vector<std::string> args;
        std::string err;
    } refused[] = {
        {{"--list=zones"}, "velmor: --list=zones lists the zones of a grid: give it with -g GRID\n"},
        {{"--list=cities"}, "velmor: --list=cities: velmor lists datums, grids, zones, symbols or formats\n"},
    };
    for (const auto& c : refused) {
        auto r = run_velmor(c.args, opts);
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.out, "");
    }
}

TEST_F(Cli, NamesMatchIgnoringCaseAndSlipsGetSuggestions) {
    dir.write("in.txt", testsupport::read_file(testsupport::source_dir() + "/examples/zermatt.txt"));
    // The same output whatever the case typed (the time line aside).
    auto body = [](const std::string& out) { return out.substr(out.find('\n', out.find('\n') + 1)); };
    const std::pair<std::vector<std::string>, std::vector<std::string>> same[] = {
        {{"-d", "ch1903"}, {"-d", "CH1903"}},
        {{"-d", "osgb"}, {"-d", "OSGB"}},  // an alias keeps its own spelling
        {{"-g", "utm", "-z", "32t"}, {"-g", "UTM", "-z", "32T"}},
        {{"-g", "swiss", "-d", "Ch1903"}, {"-g", "Swiss", "-d", "CH1903"}},
    };
    for (const auto& [typed, exact] : same) {
        std::vector<std::string> a = {"-c", "in.txt", "-w"}, b = a;
        a.insert(a.end(), typed.begin(), typed.end());
        b.insert(b.end(), exact.begin(), exact.end());
        auto ra = run_velmor(a, opts), rb = run_velmor(b, opts);
        ASSERT_EQ(rb.status, 0) << rb.err;
        EXPECT_EQ(ra.status, 0) << typed[1] << ": " << ra.err;
        EXPECT_EQ(ra.err, rb.err);
        EXPECT_EQ(body(ra.out), body(rb.out)) << typed[1];
    }

    struct Slip {
        std::vector<std::string> args;
        std::string message;  // after "velmor: unknown ", with FILE for the database's path
    } slips[] = {
        {{"-d", "osgb3"}, "datum osgb3 (in FILE/datum.cfg); did you mean OSGB36?"},
        {{"-d", "NZGD2000"}, "datum NZGD2000 (in FILE/datum.cfg); velmor --list=datums shows them all"},
        {{"-g", "UMT"}, "grid UMT (in FILE/grid.cfg); did you mean UTM?"},
        {{"-g", "UTM", "-z", "61"}, "UTM zone 61 (in FILE/grid.cfg); did you mean 1, 6 or 11?"},
    };
    for (const auto& c : slips) {
        std::vector<std::string> args = {"-c", "in.txt", "-w"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        auto r = run_velmor(args, opts);
        EXPECT_EQ(r.status, 255) << c.message;
        EXPECT_EQ(r.out, "");
        std::string err = std::regex_replace(r.err, std::regex("\\(in [^()]*/(datum|grid)\\.cfg\\)"), "(in FILE/$1.cfg)");
        EXPECT_EQ(err, "velmor: unknown " + c.message + "\n");
    }
}

}  // namespace
