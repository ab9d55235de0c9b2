#include "terrakit/context.hpp"

#include <charconv>
#include <cmath>
#include <cstdlib>

#include "numtext/printable.hpp"

namespace terrakit {

namespace {

const char* message_format(int code) {
    switch (code) {
    case TK_MSG_TEXT: return "%s\a\n";
    case TK_NO_ELLIPSOID: return "ellipsoid <%s> not found in database\a\n";
    case TK_NO_DATUM: return "datum <%s> not found in database\a\n";
    case TK_DIVIDE: return "devide error in function %s\a\n";
    case TK_MEMORY: return "not enough memory for <%s>\a\n";
    case TK_NO_GRID: return "grid <%s> not found in database\a\n";
    case TK_OPEN: return "cannot open <%s>\a\n";
    case TK_READ: return "cannot read from <%s>\a\n";
    case TK_WRITE: return "cannot write to <%s>\a\n";
    case TK_NOT_XYZ: return "%s is not defined as XYZ variable\a\n";
    case TK_NOT_NEH: return "%s is not defined as NEH variable\a\n";
    case TK_NOT_TDT: return "%s is not defined as TDT variable\a\n";
    case TK_NOT_GRID: return "%s is not defined as GRID variable\a\n";
    case TK_NO_ZONE: return "no such zone <%s>\a\n";
    case TK_NOT_LBH: return "%s is not defined as LBH variable\a\n";
    case TK_NOT_M: return "%s is not defined as M variable\a\n";
    case TK_NOT_A: return "%s is not defined as A variable\a\n";
    case TK_SOURCE_TARGET: return "%s cannot be source AND target in this operation\a\n";
    case TK_FILE_NOT_FOUND: return "file not found: %s \a\n";
    default: return nullptr;  // the codes without a message: the prefix alone
    }
}

}  // namespace

void tk_end(Context& ctx, int status) {
    std::fflush(ctx.err);
    if (ctx.on_fatal) ctx.on_fatal(status);
    throw FatalError(status);  // a handler that returns still ends the run
}

void tk_error(Context& ctx, bool fatal, int code, std::string_view arg) {
    if (fatal) std::fprintf(ctx.err, "%s: fatal error\n", ctx.progname.c_str());
    std::fprintf(ctx.err, "%s: ", ctx.progname.c_str());
    if (const char* fmt = message_format(code)) {
        std::string a = numtext::printable(arg);
        std::fprintf(ctx.err, fmt, a.c_str());
    }
    std::fflush(ctx.err);
    if (fatal) tk_end(ctx, 255);
}

void tk_fatal(Context& ctx, int code, std::string_view arg) {
    tk_error(ctx, true, code, arg);
    tk_end(ctx, 255);
}

void tk_show_stray(Context& ctx, char c) { std::fputs(numtext::printable(std::string_view(&c, 1)).c_str(), ctx.err); }

void tk_parse_message(Context& ctx, std::string_view what, int line, std::string_view file, bool bell) {
    // The line's own bytes (a name) may be in the message.
    std::string msg = numtext::printable(what), path = numtext::printable(file);
    std::fprintf(ctx.err, "%s: %.*s in line %d while processing %.*s%s\n", ctx.progname.c_str(),
                 static_cast<int>(msg.size()), msg.data(), line, static_cast<int>(path.size()), path.data(),
                 bell ? "\a" : "");
    std::fflush(ctx.err);
}

void tk_bad_entry(Context& ctx, std::string_view what, int line, std::string_view path) {
    tk_parse_message(ctx, what, line, path);
    tk_end(ctx, 255);
}

std::string tk_number_text(real v) {
    // Plain digits where they stay short, the exponent form beyond.
    double d = static_cast<double>(v);
    bool plain = d == 0 || (std::fabs(d) >= 1e-6 && std::fabs(d) < 1e15);
    char buf[64];
    auto r = plain ? std::to_chars(buf, buf + sizeof buf, d, std::chars_format::fixed)
                   : std::to_chars(buf, buf + sizeof buf, d);
    return std::string(buf, r.ptr);
}

const char* tk_version() { return tk_version_text; }

namespace {

bool readable(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rbe");
    if (!f) return false;
    std::fclose(f);
    return true;
}

}  // namespace

std::optional<std::string> tk_locate_file(const Context& ctx, const std::string& name) {
    if (readable(name)) return name;
    const char* env = std::getenv("PATH");
    std::string path = env ? env : "";
    std::size_t start = 0;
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
    std::FILE* f = std::fopen(path.c_str(), "re");
    if (!f) tk_fatal(ctx, TK_OPEN, path);
    std::string text;
    char buf[65536];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
    bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (failed) {
        // The scanner's input failed: its own message, exit status 2.
        std::fprintf(ctx.err, "%s: cannot read from <%s>\n", ctx.progname.c_str(), path.c_str());
        tk_end(ctx, 2);
    }
    return text;
}

}  // namespace terrakit
