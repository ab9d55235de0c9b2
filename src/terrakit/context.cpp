// SPDX-License-Identifier: MIT
#include "terrakit/context.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <cmath>
#include <cstdlib>

#include "numtext/printable.hpp"

namespace terrakit {

namespace {

// The message of `code` around its argument, and whether it rings the bell.
struct CodeText {
    const char* before;
    const char* after;
};

bool code_text(int code, CodeText& t) {
    switch (code) {
    case TK_MSG_TEXT: t = {"", ""}; break;
    case TK_NO_ELLIPSOID: t = {"ellipsoid <", "> not found in database"}; break;
    case TK_NO_DATUM: t = {"datum <", "> not found in database"}; break;
    case TK_DIVIDE: t = {"devide error in function ", ""}; break;
    case TK_MEMORY: t = {"not enough memory for <", ">"}; break;
    case TK_NO_GRID: t = {"grid <", "> not found in database"}; break;
    case TK_OPEN: t = {"cannot open <", ">"}; break;
    case TK_READ: t = {"cannot read from <", ">"}; break;
    case TK_WRITE: t = {"cannot write to <", ">"}; break;
    case TK_NOT_XYZ: t = {"", " is not defined as XYZ variable"}; break;
    case TK_NOT_NEH: t = {"", " is not defined as NEH variable"}; break;
    case TK_NOT_TDT: t = {"", " is not defined as TDT variable"}; break;
    case TK_NOT_GRID: t = {"", " is not defined as GRID variable"}; break;
    case TK_NO_ZONE: t = {"no such zone <", ">"}; break;
    case TK_NOT_LBH: t = {"", " is not defined as LBH variable"}; break;
    case TK_NOT_M: t = {"", " is not defined as M variable"}; break;
    case TK_NOT_A: t = {"", " is not defined as A variable"}; break;
    case TK_SOURCE_TARGET: t = {"", " cannot be source AND target in this operation"}; break;
    case TK_FILE_NOT_FOUND: t = {"file not found: ", " "}; break;
    default: return false;  // the codes without a message: the prefix alone
    }
    return true;
}

}  // namespace

void tk_write_line(Context& ctx, std::string_view text, bool bell) {
    tk_flush_strays(ctx);  // they came first
    if (ctx.write_line) {
        ctx.write_line(text, bell);
        return;
    }
    // The bell is for a person at a terminal, never for a pipe or a log.
    bool ring = bell && isatty(fileno(ctx.err)) == 1;
    // A database line's own bytes (a name) may be in the text.
    std::string shown = numtext::printable(text);
    std::fprintf(ctx.err, "%s: %.*s%s\n", ctx.progname.c_str(), static_cast<int>(shown.size()), shown.data(),
                 ring ? "\a" : "");
    std::fflush(ctx.err);
}

void tk_end(Context& ctx, Failure why) {
    std::fflush(ctx.err);
    if (ctx.on_fatal) ctx.on_fatal(why);
    throw FatalError(why);  // a handler that returns still ends the run
}

void tk_error(Context& ctx, bool fatal, int code, std::string_view arg) {
    if (fatal) tk_write_line(ctx, "fatal error", false);
    CodeText t;
    if (code_text(code, t)) {
        std::string text(t.before);
        text += arg;
        text += t.after;
        tk_write_line(ctx, text, true);
    } else {
        tk_write_line(ctx, "", false);
    }
    if (fatal) tk_end(ctx);
}

void tk_fatal(Context& ctx, int code, std::string_view arg) {
    tk_error(ctx, true, code, arg);
    tk_end(ctx);
}

void tk_show_stray(Context& ctx, char c, int line, std::string_view path) {
    if (!ctx.strays.text.empty() && (ctx.strays.line != line || ctx.strays.path != path)) tk_flush_strays(ctx);
    ctx.strays.text += numtext::printable(std::string_view(&c, 1));
    ctx.strays.line = line;
    ctx.strays.path = path;
}

void tk_flush_strays(Context& ctx) {
    if (ctx.strays.text.empty()) return;
    std::string text = "stray characters " + ctx.strays.text + " skipped in line " +
                       std::to_string(ctx.strays.line) + " while processing " + ctx.strays.path;
    ctx.strays.text.clear();
    tk_write_line(ctx, text, false);
}

void tk_parse_message(Context& ctx, std::string_view msg, int line, std::string_view path, bool bell) {
    std::string text(msg);
    text += " in line " + std::to_string(line) + " while processing ";
    text += path;
    tk_write_line(ctx, text, bell);
}

void tk_bad_entry(Context& ctx, std::string_view what, int line, std::string_view path) {
    tk_parse_message(ctx, what, line, path);
    tk_end(ctx);
}

std::string tk_number_text(real v) {
    // Plain digits where they stay short, the exponent form beyond.
    double d = static_cast<double>(v);
    // NaN and infinity fail these comparisons and take the general form. 1e-6 still counts as
    // plain, while 1e15 does not and becomes "1e+15".
    bool plain = d == 0 || (std::fabs(d) >= 1e-6 && std::fabs(d) < 1e15);
    char buf[64];
    // Without a precision, to_chars writes the fewest digits that read back as the same double. In
    // the plain range these fit easily in the buffer.
    auto r = plain ? std::to_chars(buf, buf + sizeof buf, d, std::chars_format::fixed)
                   : std::to_chars(buf, buf + sizeof buf, d);
    return std::string(buf, r.ptr);
}

const char* tk_version() { return tk_version_text; }

#ifndef TERRAKIT_RELEASE
#define TERRAKIT_RELEASE "unknown"
#endif
const char* tk_release() { return TERRAKIT_RELEASE; }

namespace {

// The database file at `path` opened for reading, or null; `special` tells
// one that is there but no regular file. O_NONBLOCK keeps a FIFO of the
// name from holding up the open, and only a regular file is read: reading
// a FIFO could wait for ever.
std::FILE* open_database(const std::string& path, bool& special) {
    special = false;
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat st;
    std::FILE* f = nullptr;
    special = ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode);
    if (!special && ::fcntl(fd, F_SETFL, 0) == 0) f = ::fdopen(fd, "r");
    if (!f) ::close(fd);
    return f;
}

// Something of the name is there; one that is no regular file is found
// too, so that reading it refuses it at once instead of passing it over.
bool readable(const std::string& path) {
    bool special;
    std::FILE* f = open_database(path, special);
    if (f) std::fclose(f);
    return f || special;
}

}  // namespace

// The first readable candidate wins, so a file in the current directory hides one of the same name
// in PATH or the data directories.
std::optional<std::string> tk_locate_file(const Context& ctx, const std::string& name) {
    if (readable(name)) return name;
    const char* env = std::getenv("PATH");
    std::string path = env ? env : "";
    std::size_t start = 0;
    // Splits PATH at the colons: "/bin:/opt" gives 0..4, then 5..9, and start becomes 10, past the
    // size of 9, which ends the loop. Empty elements are skipped.
    while (start <= path.size()) {
        std::size_t end = path.find(':', start);
        if (end == std::string::npos) end = path.size();
        if (end > start) {
            std::string candidate = path.substr(start, end - start) + "/" + name;
            if (readable(candidate)) return candidate;
        }
        start = end + 1;
    }
    for (const std::string& dir : ctx.data_dirs) {
        if (dir.empty()) continue;
        std::string candidate = dir + "/" + name;
        if (readable(candidate)) return candidate;
    }
    return std::nullopt;
}

std::optional<std::string> tk_find_file(Context& ctx, const std::string& name) {
    std::optional<std::string> found = tk_locate_file(ctx, name);
    if (!found) tk_error(ctx, false, TK_FILE_NOT_FOUND, name);
    return found;
}

namespace {

// Remembers a path once found. A failed search leaves the slot empty, so the next call searches
// and reports again. The returned reference is to the slot in the Context and must not outlive it.
const std::optional<std::string>& database_path(Context& ctx, std::optional<std::string>& slot, const char* name) {
    if (!slot) slot = tk_find_file(ctx, name);
    return slot;
}

}  // namespace

const std::optional<std::string>& tk_ell_path(Context& ctx) { return database_path(ctx, ctx.ell_path, "ell.cfg"); }
const std::optional<std::string>& tk_datum_path(Context& ctx) {
    return database_path(ctx, ctx.datum_path, "datum.cfg");
}
const std::optional<std::string>& tk_grid_path(Context& ctx) { return database_path(ctx, ctx.grid_path, "grid.cfg"); }

std::string tk_read_database(Context& ctx, const std::string& path) {
    bool special;
    std::FILE* f = open_database(path, special);
    if (!f && special) tk_fatal(ctx, TK_MSG_TEXT, "cannot open <" + path + ">: not a regular file");
    if (!f) tk_fatal(ctx, TK_OPEN, path);
    std::string text;
    char buf[65536];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
    bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (failed) {
        // The scanner's input failed: its own message.
        tk_write_line(ctx, "cannot read from <" + path + ">", false);
        tk_end(ctx, Failure::unreadable_database);
    }
    return text;
}

}  // namespace terrakit
