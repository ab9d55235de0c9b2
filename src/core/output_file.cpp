// SPDX-License-Identifier: MIT
#include "core/output_file.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <utility>

#include "core/prompt.hpp"

namespace core {

OutputFile::OutputFile(Reporter& rep, const std::string& path, bool fatal_open, AskFn ask)
    : rep_(rep), path_(path), ask_(std::move(ask)) {
    if (!path_.empty() && !open_target()) {
        if (fatal_open) rep_.fatal(MSG_OPEN, path_);
        rep_.note(MSG_OPEN, path_);
        rep_.failed = true;  // the data still goes out, but not where asked
        path_.clear();
    }
    if (path_.empty()) f_ = stdout;
}

namespace {

// `path` with every symbolic link at its end followed, also to a file that
// does not exist yet: the replacement goes where the link points and the
// link stays. Relative link texts count from the link's directory.
std::string link_target(std::string path) {
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st;
        if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) break;
        std::string text(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 4096) + 1, '\0');
        ssize_t n = readlink(path.c_str(), text.data(), text.size());
        if (n <= 0 || static_cast<std::size_t>(n) >= text.size()) break;
        text.resize(static_cast<std::size_t>(n));
        std::size_t slash = path.rfind('/');
        path = text[0] == '/' || slash == std::string::npos ? text : path.substr(0, slash + 1) + text;
    }
    return path;
}

// The directory entry of a rename is on disk only once its directory is.
void sync_directory_of(const std::string& path) {
    std::size_t slash = path.rfind('/');
    std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    fsync(fd);
    close(fd);
}

// The temporary file beside `target`: its name plus ".velmor-XXXXXX", the
// name cut where that would pass the directory's limit on names, so that
// any target name that fits has one.
std::string temp_pattern(const std::string& target) {
    static constexpr std::string_view suffix = ".velmor-XXXXXX";
    std::size_t slash = target.rfind('/');
    std::size_t base = slash == std::string::npos ? 0 : slash + 1;
    std::string dir = base == 0 ? "." : base == 1 ? "/" : target.substr(0, base - 1);
    long name_max = pathconf(dir.c_str(), _PC_NAME_MAX);
    std::size_t limit = name_max > 0 ? static_cast<std::size_t>(name_max) : 255;
    std::string name = target.substr(base);
    if (name.size() + suffix.size() > limit) name.resize(limit > suffix.size() ? limit - suffix.size() : 0);
    return target.substr(0, base) + name + std::string(suffix);
}

// rename() that never replaces: renameat2 where the file system has it,
// else a hard link and the removal of the old name, else a plain rename
// on the file systems that have neither. 0, or an errno
// (EEXIST when `to` is there).
int rename_no_replace(const std::string& from, const std::string& to) {
#ifdef RENAME_NOREPLACE
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return errno;
#endif
    if (link(from.c_str(), to.c_str()) == 0) {
        unlink(from.c_str());
        return 0;
    }
    if (errno == EEXIST) return EEXIST;
    // No hard links either (FAT): the plain rename is all there is.
    return std::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

// Opens a FIFO or device for writing where it is. A FIFO without a reader
// would hold a plain open() up for good, deaf to the signals: the open is
// tried without waiting, and again every tenth of a second while the
// signals are watched, until a reader comes. -1 with errno on failure.
int open_in_place(Reporter& rep, const std::string& path) {
    for (;;) {
        int fd = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) {
            fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
            return fd;
        }
        if (errno != ENXIO) return -1;
        pollfd p{rep.interrupt_fd(), POLLIN, 0};
        poll(&p, p.fd >= 0 ? 1 : 0, 100);
        rep.check_interrupt();
    }
}

}  // namespace

bool OutputFile::place_new() {
    int err = rename_no_replace(temp_, target_);
    if (err == 0) return true;
    if (err != EEXIST) return false;
    std::string question = "<" + path_ + "> appeared while writing, overwrite? ";
    if ((ask_ ? ask_(question) : ask_yes_no(rep_, question)) == Answer::yes) return std::rename(temp_.c_str(), target_.c_str()) == 0;
    unlink(temp_.c_str());
    rep_.fatal(MSG_TEXT, path_ + " appeared while writing");
}

bool OutputFile::open_target() {
    target_ = link_target(path_);
    struct stat st;
    bool exists = stat(target_.c_str(), &st) == 0;
    if (exists && !S_ISREG(st.st_mode)) {
        // A device or pipe is written in place; renaming over it would
        // replace the device node.
        int fd = open_in_place(rep_, target_);
        f_ = fd >= 0 ? fdopen(fd, "w") : nullptr;
        if (!f_ && fd >= 0) close(fd);
        return f_ != nullptr;
    }
    target_new_ = !exists;
    temp_ = temp_pattern(target_);
    int fd = mkostemp(temp_.data(), O_CLOEXEC);
    if (fd < 0) {
        temp_.clear();
        return false;
    }
    // mkstemp gives 0600; a new data file gets the usual permissions, a
    // replaced one keeps its own mode and, where we may, its owner.
    if (exists) {
        // Mode after owner: a change of owner may clear set-id bits.
        if (fchown(fd, st.st_uid, st.st_gid) != 0 && fchown(fd, static_cast<uid_t>(-1), st.st_gid) != 0) {
            // not ours to give away: the new file stays ours, in our group
        }
        fchmod(fd, st.st_mode & 07777);
    } else {
        mode_t mask = umask(0);
        umask(mask);
        fchmod(fd, 0666 & ~mask);
    }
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
    if (text.empty()) return;
    std::fwrite(text.data(), 1, text.size(), f_);
    written_ += text.size();
    // A large file goes to the disk while the rest is made, so that the
    // sync of commit waits for its last part only.
    if (written_ - sent_ >= writeback_every && !is_stdout()) {
#ifdef SYNC_FILE_RANGE_WRITE
        if (std::fflush(f_) == 0)
            sync_file_range(fileno(f_), static_cast<off_t>(sent_), static_cast<off_t>(written_ - sent_),
                            SYNC_FILE_RANGE_WRITE);  // a device that cannot needs none
#endif
        sent_ = written_;
    }
}

void OutputFile::commit() {
    if (committed_) return;
    if (is_stdout()) {
        committed_ = true;
        bool bad = std::fflush(stdout) != 0 || std::ferror(stdout);
        // A reader that went away (SIGPIPE) ends the run by the signal, with
        // no write error to report.
        rep_.check_interrupt();
        if (bad) rep_.fatal(MSG_WRITE, "standard output");
        return;
    }
    bool bad = std::ferror(f_) != 0;
    bad = (std::fflush(f_) != 0) || bad;
    bad = (fsync(fileno(f_)) != 0 && errno != EINVAL) || bad;
    bad = (std::fclose(f_) != 0) || bad;
    f_ = nullptr;
    // A run that a signal ended has a partial result: it stays out of place
    // (the destructor removes it).
    rep_.check_interrupt();
    committed_ = true;
    if (!bad && !temp_.empty()) {
        bad = target_new_ ? !place_new() : std::rename(temp_.c_str(), target_.c_str()) != 0;
        if (!bad) sync_directory_of(target_);
    }
    if (bad) {
        if (!temp_.empty()) unlink(temp_.c_str());
        rep_.fatal(MSG_WRITE, path_);
    }
}

std::unique_ptr<OutputFile> open_output(Reporter& rep, const std::string& path, const AskFn& ask, bool fatal_new) {
    struct stat st;
    if (path.empty() || stat(path.c_str(), &st) != 0) return std::make_unique<OutputFile>(rep, path, fatal_new, ask);
    std::string question = "<" + path + "> exists, overwrite? ";
    const Answer answer = ask ? ask(question) : ask_yes_no(rep, question);
    if (answer == Answer::yes) return std::make_unique<OutputFile>(rep, path, false);
    if (answer == Answer::never) {
        rep.note(MSG_TEXT, path + " exists");
        end_run(255);
    }
    if (answer == Answer::no_terminal) {
        rep.note(MSG_TEXT, path + " exists, not overwritten (no terminal to ask)");
        rep.failed = true;
    }
    return std::make_unique<OutputFile>(rep, std::string());
}

AskFn refuse_existing(Reporter& rep, const std::vector<std::string>& paths, const AskFn& ask) {
    if (!ask) return ask;
    auto answers = std::make_shared<std::map<std::string, Answer, std::less<>>>();
    AskFn kept = [ask, answers](std::string_view question) {
        auto it = answers->find(question);
        if (it == answers->end()) it = answers->emplace(std::string(question), ask(question)).first;
        return it->second;
    };
    struct stat st;
    for (const std::string& path : paths) {
        if (path.empty() || stat(path.c_str(), &st) != 0) continue;
        if (kept("<" + path + "> exists, overwrite? ") == Answer::never) {
            rep.note(MSG_TEXT, path + " exists");
            end_run(255);
        }
    }
    return kept;
}

}  // namespace core
