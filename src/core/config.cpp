// SPDX-License-Identifier: MIT
#include "core/config.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <memory>

#include "core/options.hpp"
#include "core/regular_file.hpp"
#include "numtext/printable.hpp"
#include "numtext/read.hpp"

namespace core {

namespace {

// True when something of the name is there to be read. A FIFO or device
// counts, so that it is refused at once by load_config: reading it could
// wait for ever (anyone may drop a FIFO called velmor.cfg in a shared
// folder), and passing it over would hide the mistake.
bool opens(const std::string& candidate) {
    // The descriptor only shows that the name opens and is given back at once; load_config opens
    // the file again by name before it reads it.
    Opened o = open_regular(candidate, O_RDONLY);
    if (o) ::close(o.fd);
    return o || o.special;
}

}  // namespace

// A hit in the current directory comes back as the bare name, so the result is only good while the
// working directory stays the same. For the name x and the path "/a::/b" the candidates are x,
// /a/x and /b/x, in that order.
std::optional<std::string> find_on_path(std::string_view name, const char* path) {
    std::string bare(name);
    if (opens(bare)) return bare;
    if (!path) return std::nullopt;
    std::string_view rest(path);
    while (!rest.empty()) {
        std::size_t colon = rest.find(':');
        // At the last directory colon is npos: substr then takes all that is left, and the next
        // line empties rest, which ends the loop.
        std::string_view dir = rest.substr(0, colon);
        rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
        if (dir.empty()) continue;  // the current directory was tried first
        std::string candidate = std::string(dir) + "/" + bare;
        if (opens(candidate)) return candidate;
    }
    return std::nullopt;
}

// getenv gives null when PATH is unset; the search then stops after the current directory.
std::optional<std::string> find_on_path(std::string_view name) { return find_on_path(name, std::getenv("PATH")); }

std::string user_config_file() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    std::string base;
    if (xdg && xdg[0] == '/') {
        base = xdg;
    } else {
        const char* home = std::getenv("HOME");
        // Without a home directory there is no user file, and find_config skips the empty name.
        if (!home || !home[0]) return {};
        base = std::string(home) + "/.config";
    }
    return base + "/velmor/" + config_file_name;
}

std::optional<std::string> find_config(const std::string& system_file) {
    if (std::optional<std::string> found = find_on_path(config_file_name)) return found;
    // Reached only when the current directory and PATH had nothing. An empty name means that this
    // place does not exist, so it is passed over without being opened.
    for (const std::string& candidate : {user_config_file(), system_file})
        if (!candidate.empty() && opens(candidate)) return candidate;
    return std::nullopt;
}

// Quotes and backslashes have no special meaning, so a word cannot contain a blank: "cpp -P  -DX"
// gives three words. A text of blanks alone gives none, which drop_untrusted_cpp takes as no
// command.
std::vector<std::string> split_command(std::string_view text) {
    std::vector<std::string> words;
    std::size_t i = 0;
    auto is_blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (i < text.size()) {
        while (i < text.size() && is_blank(text[i])) ++i;
        std::size_t start = i;
        while (i < text.size() && !is_blank(text[i])) ++i;
        // Blanks at the end of the text leave i equal to start; without this test they would add
        // an empty word.
        if (i > start) words.emplace_back(text.substr(start, i - start));
    }
    return words;
}

namespace {

// END doubles as "no second choice" in ConfigParser::value. ASSIGN_END is the ';' that closes a
// statement, together with the rest of its line.
enum Token {
    END,
    PORT,
    SPEED,
    STOPBITS,
    DATABITS,
    PARITYM,
    DDATUM,
    DGRID,
    DZONE,
    USE_CPP,
    DTEXTMODE,
    DDMODE,
    OZI_SSZ,
    OZI_FSZ,
    OZI_BCL,
    OZI_FCL,
    OZI_TLW,
    FORCE,
    CHARSET,
    ROLLOVER,
    OZI_TIME,
    UTC,
    LOCAL,
    NONE,
    AUTO,
    EVEN,
    ODD,
    NUMBER,
    D_ID,
    ASSIGN_END,
};

struct Keyword {
    std::string_view text;
    Token token;
};

// ConfigScanner::next takes the first entry that the input begins with. No entry is the beginning
// of another, so their order does not matter; a new keyword that breaks this must stand before the
// shorter one.
constexpr Keyword keywords[] = {
    {"port:", PORT},         {"speed:", SPEED},       {"stop:", STOPBITS},     {"data:", DATABITS},
    {"parity:", PARITYM},    {"datum:", DDATUM},      {"grid:", DGRID},        {"zone:", DZONE},
    {"cpp:", USE_CPP},       {"deg_min_sec", DTEXTMODE}, {"dec_deg", DDMODE},  {"ozi_ssz:", OZI_SSZ},
    {"ozi_fsz:", OZI_FSZ},   {"ozi_bcl:", OZI_BCL},   {"ozi_fcl:", OZI_FCL},   {"ozi_tlw:", OZI_TLW},
    {"force:", FORCE},       {"none", NONE},          {"even", EVEN},          {"odd", ODD},
    {"auto", AUTO},          {"rollover:", ROLLOVER}, {"charset:", CHARSET}, {"ozi_time:", OZI_TIME},
    {"utc", UTC},            {"local", LOCAL},
};

// The configuration scanner over the whole file text.
class ConfigScanner {
public:
    // Only a view is kept, so the text must outlive the scanner.
    explicit ConfigScanner(std::string_view text) : text_(text) {}

    Token next();
    int line() const { return line_; }
    int number() const { return number_; }
    const std::string& text() const { return id_; }

private:
    std::string_view text_;
    std::size_t pos_ = 0;
    int line_ = 1;
    // Number and text belong to the latest NUMBER or D_ID token; other tokens leave them as they
    // were, so a caller looks at the token before it uses either.
    int number_ = 0;
    std::string id_;
};

// Skips blanks and line ends, then returns one token and leaves pos_ just behind it. Line ends are
// counted on the way, so line() is the line the scan has reached.
Token ConfigScanner::next() {
    while (pos_ < text_.size()) {
        char c = text_[pos_];
        if (c == ' ' || c == '\t' || c == '\r') {
            ++pos_;
            continue;
        }
        if (c == '\n') {
            ++pos_;
            ++line_;
            continue;
        }
        if (c == ';') {
            // The rest of the line is a comment; its line end still counts.
            std::size_t eol = text_.find('\n', pos_);
            // The line end itself is left for the next call, so an error raised at this token
            // still names the line of the statement. A second statement behind the ';' on the same
            // line is skipped as comment.
            pos_ = eol == std::string_view::npos ? text_.size() : eol;
            return ASSIGN_END;
        }
        auto digit = [this](std::size_t at) { return at < text_.size() && text_[at] >= '0' && text_[at] <= '9'; };
        // A minus sign starts a number only when a digit follows directly; "- 5" is no number and
        // ends the input.
        if (digit(pos_) || (c == '-' && digit(pos_ + 1))) {
            std::size_t start = pos_;
            if (c == '-') ++pos_;
            while (digit(pos_)) ++pos_;
            // Saturated either way; the clamps bring it into range.
            if (numtext::read_integer(text_.substr(start, pos_ - start), number_) != numtext::Status::ok)
                number_ = c == '-' ? INT_MIN : INT_MAX;
            return NUMBER;
        }
        if (c == '"') {
            std::size_t close = text_.find('"', pos_ + 1);
            if (close == std::string_view::npos) break;  // an unclosed quote ends the input
            id_.assign(text_.substr(pos_ + 1, close - pos_ - 1));
            pos_ = close + 1;
            return D_ID;
        }
        for (const Keyword& k : keywords) {
            // Near the end of the text substr returns fewer characters, which then match no longer
            // keyword. No word boundary is asked for: "auto;" gives AUTO, then ASSIGN_END.
            if (text_.substr(pos_, k.text.size()) == k.text) {
                pos_ += k.text.size();
                return k.token;
            }
        }
        break;  // any other character ends the input
    }
    // Going to the end makes each later call return END as well. Between statements cfg_file then
    // finishes normally; inside a statement the parser reports a parse error.
    pos_ = text_.size();
    return END;
}

// The given flags of the keywords that are checked for duplicates.
struct GivenFlags {
    bool port = false, speed = false, datum = false, grid = false, zone = false, cpp = false;
    bool text_mode = false, dd_mode = false;
    bool ssz = false, fsz = false, bcl = false, fcl = false, tlw = false, force = false, rollover = false;
    bool charset = false;
    bool ozi_time = false;
};

// Both bounds are allowed values. With 10 and 51, as for ozi_ssz, 7 becomes 10 and 60 becomes 51.
int clamp(int v, int lo, int hi) {
    if (v <= lo) return lo;
    if (v > hi) return hi;
    return v;
}

// Reads statements of the form keyword, value, ';' from the scanner into cfg_. Grammar errors end
// the run, while duplicates and bad values only warn and leave the setting alone. The text, the
// file name and the Config are held by reference and must outlive the parser.
class ConfigParser {
public:
    ConfigParser(Reporter& rep, std::string_view text, const std::string& file_name, Config& cfg)
        : rep_(rep), scan_(text), file_(file_name), cfg_(cfg) {}

    void cfg_file();

private:
    // The switch cases and value() count on this not returning: nothing behind a call to it
    // handles the bad token.
    [[noreturn]] void error() { rep_.parser_error("parse error", scan_.line(), tail_config, file_); }
    void expect(Token t) {
        if (scan_.next() != t) error();
    }
    // The value token of a statement; anything but `a` or `b` is an error.
    Token value(Token a, Token b = END) {
        // With b left at END a token has to equal a, so the end of the input is never accepted as
        // a value.
        Token t = scan_.next();
        if (t != a && (b == END || t != b)) error();
        return t;
    }
    void warn(const char* fmt, const char* keyword) {
        // The format takes the keyword first and the file name second. The name passes through
        // printable because it comes from outside the program.
        rep_.write_text(format(fmt, keyword, numtext::printable(file_).c_str()));
    }
    // False (after the warning) when the keyword was given before.
    bool first_time(bool given, const char* keyword) {
        if (given) warn("duplicate %s command in %s (ignored)\n", keyword);
        return !given;
    }
    void number_statement(bool& given, const char* keyword, int& setting, int lo, int hi);
    void text_statement(bool& given, const char* keyword, std::optional<std::string>& setting);

    Reporter& rep_;
    ConfigScanner scan_;
    const std::string& file_;
    Config& cfg_;
    GivenFlags given_;
};

// The whole statement is read before the duplicate check, so an ignored one is still consumed and
// its grammar still checked. Out-of-range numbers are clamped without a warning.
void ConfigParser::number_statement(bool& given, const char* keyword, int& setting, int lo, int hi) {
    value(NUMBER);
    int v = scan_.number();
    expect(ASSIGN_END);
    if (!first_time(given, keyword)) return;
    setting = clamp(v, lo, hi);
    given = true;
}

void ConfigParser::text_statement(bool& given, const char* keyword, std::optional<std::string>& setting) {
    value(D_ID);
    // Copied out of the scanner, whose text changes with the next quoted value.
    std::string v = scan_.text();
    expect(ASSIGN_END);
    if (!first_time(given, keyword)) return;
    setting = std::move(v);
    given = true;
}

void ConfigParser::cfg_file() {
    for (;;) {
        Token t = scan_.next();
        switch (t) {
        case END:
            return;
        case ASSIGN_END:
            break;
        case PORT: {
            Token v = value(NUMBER, D_ID);
            // Number and text are both fetched, but only the one that v names belongs to this
            // statement; the other may be left from an earlier one.
            int n = scan_.number();
            std::string text = scan_.text();
            expect(ASSIGN_END);
            if (!first_time(given_.port, "<port>")) break;
            if (v == D_ID) {
                cfg_.port = text;
            } else if (n >= 1 && n <= 4) {
                // Numbers 1 to 4 are short for port names: 2 is stored as "com2". A quoted name is
                // stored as written.
                cfg_.port = "com" + std::to_string(n);
            } else {
                warn("invalid value of %s command in %s (ignored)\n", "<port>");
                break;
            }
            // Set only once a value was accepted, so "port: 7;" warns and a later "port: 2;" still
            // counts. The other statements that can refuse a value do the same.
            given_.port = true;
            break;
        }
        case SPEED: {
            Token v = value(NUMBER, AUTO);
            int n = scan_.number();
            expect(ASSIGN_END);
            if (!first_time(given_.speed, "<speed>")) break;
            // parse_speed takes text, so the number is written out again; an empty result means
            // the rate is refused.
            std::optional<int> rate = v == AUTO ? std::optional<int>(speed_auto) : parse_speed(std::to_string(n));
            if (!rate) {
                warn("invalid value of %s command in %s (ignored)\n", "<speed>");
                break;
            }
            cfg_.speed = *rate;
            given_.speed = true;
            break;
        }
        // Stop bits, data bits and parity must be well formed, but their values are dropped, so
        // repeats need no warning.
        case STOPBITS:
        case DATABITS:
            value(NUMBER);
            expect(ASSIGN_END);
            break;
        case PARITYM: {
            Token v = scan_.next();
            if (v != NONE && v != EVEN && v != ODD) error();
            expect(ASSIGN_END);
            break;
        }
        case OZI_SSZ: number_statement(given_.ssz, "<ozi_ssz>", cfg_.ozi_ssz, 10, 51); break;
        case OZI_FSZ: number_statement(given_.fsz, "<ozi_fsz>", cfg_.ozi_fsz, 5, 72); break;
        case OZI_BCL: number_statement(given_.bcl, "<ozi_bcl>", cfg_.ozi_bcl, 0, 16777215); break;
        case OZI_FCL: number_statement(given_.fcl, "<ozi_fcl>", cfg_.ozi_fcl, 0, 16777215); break;
        case OZI_TLW: number_statement(given_.tlw, "<ozi_Tlw>", cfg_.ozi_tlw, 1, 99); break;
        case USE_CPP: {
            value(D_ID);
            std::string v = scan_.text();
            expect(ASSIGN_END);
            if (!first_time(given_.cpp, "<cpp>")) break;
            cfg_.cpp = split_command(v);
            given_.cpp = true;
            break;
        }
        case OZI_TIME: {
            // utc or local, bare or quoted.
            Token v = scan_.next();
            std::string text = v == UTC ? "utc" : v == LOCAL ? "local" : v == D_ID ? scan_.text() : "";
            // Any other token gives an empty text, and so does an empty quoted string: both are
            // parse errors. A quoted word other than utc or local only draws the warning below.
            if (text.empty()) error();
            expect(ASSIGN_END);
            if (!first_time(given_.ozi_time, "<ozi_time>")) break;
            if (text != "utc" && text != "local") {
                warn("invalid value of %s command in %s (ignored)\n", "<ozi_time>");
                break;
            }
            cfg_.ozi_time = text == "utc" ? TimeBasis::utc : TimeBasis::standard;
            given_.ozi_time = true;
            break;
        }
        case FORCE: {
            value(NUMBER);
            int n = scan_.number();
            expect(ASSIGN_END);
            if (!first_time(given_.force, "<force>")) break;
            if (n > 1) {
                warn("invalid value of %s command in %s (ignored)\n", "<force>");
                break;
            }
            cfg_.force = n == 1;
            given_.force = true;
            break;
        }
        case ROLLOVER: {
            // A number of weeks, auto, or "off" ("auto" quoted too); checked
            // where it is used.
            Token v = scan_.next();
            if (v != NUMBER && v != D_ID && v != AUTO) error();
            // All three forms are stored as text: the number 1 becomes "1", and a bare auto equals
            // a quoted one.
            std::string text = v == NUMBER ? std::to_string(scan_.number()) : v == AUTO ? "auto" : scan_.text();
            expect(ASSIGN_END);
            if (!first_time(given_.rollover, "<rollover>")) break;
            cfg_.rollover = text;
            given_.rollover = true;
            break;
        }
        case DDATUM: text_statement(given_.datum, "<datum>", cfg_.datum); break;
        case CHARSET: text_statement(given_.charset, "<charset>", cfg_.charset); break;
        case DGRID: text_statement(given_.grid, "<grid>", cfg_.grid); break;
        case DZONE: {
            value(D_ID);
            std::string v = scan_.text();
            expect(ASSIGN_END);
            if (!first_time(given_.zone, "<zone>")) break;
            // A zone has a meaning only within a grid, so an accepted grid statement must come
            // earlier in the file. The flag stays unset here, so a zone repeated after the grid is
            // still taken.
            if (!given_.grid) {
                warn("%s command before or without <grid> in %s (ignored)\n", "<zone>");
                break;
            }
            cfg_.zone = std::move(v);
            given_.zone = true;
            break;
        }
        case DTEXTMODE:
            expect(ASSIGN_END);
            if (!first_time(given_.text_mode, "<deg_min_sec>")) break;
            cfg_.text_marks = true;
            given_.text_mode = true;
            break;
        case DDMODE:
            expect(ASSIGN_END);
            if (!first_time(given_.dd_mode, "<dec_deg>")) break;
            cfg_.dec_deg = true;
            given_.dd_mode = true;
            break;
        default:
            // A value such as a number or "none" where a statement should begin ends up here.
            error();
        }
    }
}

struct CloseFile {
    // unique_ptr does not call its deleter for a null pointer, so fclose gets only open streams.
    void operator()(std::FILE* f) const { std::fclose(f); }
};

// A preprocessor command runs on every file velmor reads, so it is taken
// only from a file that no one but the user (or root) can have written.
void drop_untrusted_cpp(Reporter& rep, int fd, const std::string& name, Config& cfg) {
    if (cfg.cpp.empty()) return;
    struct stat st;
    const char* why = nullptr;
    // Asks the open descriptor, not the name, so the answer is about the very file that was read.
    if (fstat(fd, &st) != 0) why = "cannot be checked";
    else if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) why = "writable by others";
    else if (st.st_uid != geteuid() && st.st_uid != 0) why = "owned by another user";
    if (!why) return;
    rep.note(MSG_TEXT, "cpp: ignored in " + name + " (" + why + ")");
    cfg.cpp.clear();
}

}  // namespace

// The whole stream is collected first, since the scanner searches ahead for closing quotes and
// line ends. The result is 0 whenever the function returns; failures leave through the reporter.
int read_config(Reporter& rep, std::FILE* in, const std::string& file_name, Config& cfg) {
    std::string text;
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, in)) > 0) text.append(buf, n);
    // A directory or a failing device opens but cannot be read.
    if (std::ferror(in)) rep.fatal(MSG_OPEN, file_name);
    ConfigParser(rep, text, file_name, cfg).cfg_file();
    return 0;
}

std::optional<std::string> load_config(Reporter& rep, Config& cfg, const std::string& system_file) {
    std::optional<std::string> name = find_config(system_file);
    if (!name) return std::nullopt;
    // Checked again: the file found may have been replaced since.
    Opened o = open_regular(*name, O_RDONLY);
    std::unique_ptr<std::FILE, CloseFile> f(o ? ::fdopen(o.fd, "r") : nullptr);
    if (!f) {
        // fdopen takes over the descriptor only when it succeeds; after a failure it is still ours
        // to close.
        if (o) ::close(o.fd);
        rep.fatal(MSG_OPEN, *name + ": " + open_failure_text(o));
    }
    read_config(rep, f.get(), *name, cfg);
    // Has to follow read_config, which fills cfg.cpp, and must run while the stream still holds
    // the descriptor open.
    drop_untrusted_cpp(rep, fileno(f.get()), *name, cfg);
    return name;
}

}  // namespace core
