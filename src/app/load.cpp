#include "app/load.hpp"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "formats/gpx/reader.hpp"
#include "formats/native/reader.hpp"
#include "formats/ozi/reader.hpp"
#include "formats/reader.hpp"
#include "formats/wpplus/reader.hpp"

extern char** environ;

namespace app {

using core::end_run;
using core::Format;
using core::MSG_OPEN;
using core::MSG_TEXT;
using core::Reporter;
using core::Store;

namespace {

struct Reader {
    Format format;
    int (*read)(const formats::ReadInput& in);
};

// The order in which an input file is offered to the readers.
const Reader readers[] = {
    {Format::native, formats::native::read_native},
    {Format::ozi, formats::ozi::read_ozi},
    {Format::wpplus, formats::wpplus::read_wpplus},
};

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

// An input that is not there or cannot be read ends the run with the
// reason: loading nothing would let the job go on as if it were empty.
void check_readable(Reporter& rep, const std::string& name) {
    errno = 0;
    std::unique_ptr<std::FILE, FileCloser> f(std::fopen(name.c_str(), "r"));
    int err = errno;
    struct stat st;
    if (f && fstat(fileno(f.get()), &st) == 0 && S_ISDIR(st.st_mode)) {
        f.reset();
        err = EISDIR;
    }
    if (!f) rep.fatal(MSG_OPEN, name + ": " + std::strerror(err ? err : EIO));
}

// Runs argv[0] found along PATH, waits for it; true on exit status 0.
bool run_command(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return false;
    int status;
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

TempFile& TempFile::operator=(TempFile&& o) noexcept {
    if (this != &o) {
        remove();
        path_ = std::move(o.path_);
        o.path_.clear();
    }
    return *this;
}

void TempFile::remove() {
    if (!path_.empty()) unlink(path_.c_str());
    path_.clear();
}

std::string temp_dir() {
    for (const char* var : {"TMPDIR", "TEMP", "TMP"})
        if (const char* v = std::getenv(var)) return v;
    return "/tmp";
}

TempFile temp_name(std::string_view prefix) {
    std::string name = temp_dir() + "/" + std::string(prefix) + "XXXXXX";
    int fd = mkstemp(name.data());
    if (fd < 0) return TempFile();
    close(fd);
    return TempFile(std::move(name));
}

TempFile preprocess(Reporter& rep, const std::vector<std::string>& cpp, const std::string& name) {
    if (cpp.empty()) return TempFile();
    TempFile out = temp_name("vm");
    std::vector<std::string> args = cpp;
    args.push_back(name);
    args.push_back(out.path());
    if (out.empty() || !run_command(std::move(args))) {
        rep.report(false, MSG_TEXT, "error running CPP, resume with original file");
        return TempFile();
    }
    return out;
}

int load_input(Reporter& rep, Store& store, const core::NameLimits& limits, const std::vector<std::string>& cpp,
               const std::string& name, terrakit::Context* geodesy) {
    check_readable(rep, name);
    // GPX is recognised by its content, before any preprocessor: an XML
    // file is no input for one.
    if (std::unique_ptr<std::FILE, FileCloser> in(std::fopen(name.c_str(), "rb"));
        in && formats::gpx::looks_like_gpx(in.get())) {
        std::rewind(in.get());
        if (formats::gpx::read_gpx(formats::ReadInput{rep, store, limits, in.get(), name, geodesy}) == 0) return 0;
        end_run(255);
    }
    TempFile temp = preprocess(rep, cpp, name);
    const std::string& path = temp.empty() ? name : temp.path();
    for (const Reader& reader : readers) {
        std::unique_ptr<std::FILE, FileCloser> in(std::fopen(path.c_str(), "r"));
        if (!in) rep.fatal(MSG_OPEN, path);
        if (reader.read(formats::ReadInput{rep, store, limits, in.get(), path, geodesy}) == 0) return 0;
        if (store.flags.format_seen == reader.format) end_run(255);
        in.reset();
        store.clear();
    }
    rep.fatal(MSG_TEXT, "cannot identify data file format");
}

}  // namespace app
