#include "core/output_file.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "core/prompt.hpp"

namespace core {

OutputFile::OutputFile(Reporter& rep, const std::string& path, bool fatal_open) : rep_(rep), path_(path) {
    if (!path_.empty() && !open_target()) {
        rep_.report(fatal_open, MSG_OPEN, path_);
        rep_.failed = true;  // the data still goes out, but not where asked
        path_.clear();
    }
    if (path_.empty()) f_ = stdout;
}

bool OutputFile::open_target() {
    struct stat st;
    bool exists = stat(path_.c_str(), &st) == 0;
    if (exists && !S_ISREG(st.st_mode)) {
        // A device or pipe is written in place; renaming over it would
        // replace the device node.
        f_ = std::fopen(path_.c_str(), "w");
        return f_ != nullptr;
    }
    temp_ = path_ + ".velmor-XXXXXX";
    int fd = mkstemp(temp_.data());
    if (fd < 0) {
        temp_.clear();
        return false;
    }
    // mkstemp gives 0600; a new data file gets the usual permissions.
    mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, exists ? (st.st_mode & 07777) : (0666 & ~mask));
    f_ = fdopen(fd, "w");
    if (!f_) {
        close(fd);
        unlink(temp_.c_str());
        temp_.clear();
        return false;
    }
    return true;
}

OutputFile::~OutputFile() {
    if (is_stdout() || committed_) return;
    if (f_) std::fclose(f_);
    if (!temp_.empty()) unlink(temp_.c_str());
}


void OutputFile::write(std::string_view text) {
    rep_.check_interrupt();
    if (!text.empty()) std::fwrite(text.data(), 1, text.size(), f_);
}

void OutputFile::commit() {
    if (committed_) return;
    if (is_stdout()) {
        committed_ = true;
        rep_.check_interrupt();
        if (std::fflush(stdout) != 0 || std::ferror(stdout)) rep_.fatal(MSG_WRITE, "standard output");
        return;
    }
    // A run that a signal ended has a partial result: it stays out of place.
    rep_.check_interrupt();
    bool bad = std::ferror(f_) != 0;
    bad = (std::fflush(f_) != 0) || bad;
    bad = (fsync(fileno(f_)) != 0 && errno != EINVAL) || bad;
    bad = (std::fclose(f_) != 0) || bad;
    f_ = nullptr;
    committed_ = true;  // the stream is gone either way
    if (!bad && !temp_.empty() && std::rename(temp_.c_str(), path_.c_str()) != 0) bad = true;
    if (bad) {
        if (!temp_.empty()) unlink(temp_.c_str());
        rep_.fatal(MSG_WRITE, path_);
    }
}

std::unique_ptr<OutputFile> open_output(Reporter& rep, const std::string& path, const AskFn& ask, bool fatal_new) {
    struct stat st;
    if (path.empty() || stat(path.c_str(), &st) != 0) return std::make_unique<OutputFile>(rep, path, fatal_new);
    std::string question = "<" + path + "> exists, overwrite? ";
    int answer = ask ? ask(question) : ask_yes_no(rep, question);
    if (answer == 1) return std::make_unique<OutputFile>(rep, path, false);
    if (answer == answer_no_terminal) {
        rep.report(false, MSG_TEXT, path + " exists, not overwritten (no terminal to ask)");
        rep.failed = true;
    }
    return std::make_unique<OutputFile>(rep, std::string());
}

}  // namespace core
