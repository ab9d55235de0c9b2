// SPDX-License-Identifier: MIT
#include "formats/native/scanner.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

#include "core/local_time.hpp"
#include "numtext/read.hpp"

namespace formats::native {

namespace {

enum : unsigned char { letter = 1, word_char = 2, quoted_char = 4 };

constexpr auto classes = [] {
    std::array<unsigned char, 256> t{};
    for (int c = 0; c < 256; ++c) {
        const bool d = c >= '0' && c <= '9';
        const bool l = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        // Inside quotes anything but the quote itself and a line end (and
        // NUL): receiver comments carry full stops, commas and the like, and
        // a file the writer made must read back.
        const bool q = c != 0 && c != '"' && c != '\n' && c != '\r';
        const bool w = d || l || c == '-' || c == '_';
        // Letters hold all three bits, so 'a' gives 7, '5' and '-' give 6 and a space gives 4.
        // '\n' gives 0, which stops both word_length() and quoted_length().
        t[static_cast<std::size_t>(c)] =
            static_cast<unsigned char>((l ? letter : 0) | (w ? word_char : 0) | (q ? quoted_char : 0));
    }
    return t;
}();

// The cast keeps bytes from 0x80 up from becoming negative indexes where char is signed.
bool is(char c, unsigned char what) { return (classes[static_cast<unsigned char>(c)] & what) != 0; }
// One comparison covers both ends: characters below '0' wrap to large values, a space for example
// to 240.
bool is_digit(char c) { return static_cast<unsigned char>(c - '0') < 10; }
// '\r' counts as a space, so a "\r\n" line end gives the same tokens as a plain "\n".
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r'; }
int lower(char c) { return c >= 'A' && c <= 'Z' ? c + 32 : static_cast<unsigned char>(c); }

// Length of the word (letter, then letters, digits, "-", "_") at `p`.
std::size_t word_length(const char* p) {
    std::size_t n = 1;
    while (is(p[n], word_char)) ++n;
    return n;
}

// Length with both quotes of the quoted string at `p`, 0 when none is.
// Inside, two quotes stand for one; `escaped` tells whether any do.
std::size_t quoted_length(const char* p, bool& escaped) {
    std::size_t n = 1;
    escaped = false;
    for (;;) {
        while (is(p[n], quoted_char)) ++n;
        if (p[n] != '"') return 0;
        if (n > 1 && p[n + 1] == '"') {
            escaped = true;
            n += 2;
            continue;
        }
        // An empty string followed by a quote: the writer never puts two
        // strings together, so this is a string that starts with a quote.
        if (n == 1 && p[2] == '"') {
            escaped = true;
            n = 3;
            continue;
        }
        return n + 1;
    }
}

// The text of a quoted string of length `n` at `p` with its escapes undone.
std::string_view unquoted(const char* p, std::size_t n, bool escaped, std::string& scratch) {
    if (!escaped) return std::string_view(p + 1, n - 2);
    scratch.clear();
    for (std::size_t i = 1; i + 1 < n; ++i) {
        scratch += p[i];
        if (p[i] == '"') ++i;
    }
    return scratch;
}

int digits_value(const char* p, int n) {
    int v = 0;
    for (int i = 0; i < n; ++i) v = v * 10 + (p[i] - '0');
    return v;
}

// The digits at `p`: their value (exact up to 18 of them) and count.
struct Digits {
    unsigned long long value = 0;
    int count = 0;
};
// A second call on the same Digits continues from the first, which is how a fraction is appended.
// Long runs wrap in value, so callers check count, leading zeros included, before using it.
const char* read_digits(const char* p, Digits& d) {
    while (is_digit(*p)) {
        d.value = d.value * 10 + static_cast<unsigned>(*p - '0');
        ++d.count;
        ++p;
    }
    return p;
}

}  // namespace

std::int64_t utc_seconds(int year, int month, int day, int hour, int minute, int second) {
    return core::civil_seconds(year, month, day, hour, minute, second);
}

Scanner::Scanner(std::FILE* in) : in_(in), buf_(1 << 16) { next_line(); }

void Scanner::next_line() {
    std::size_t from = pos_;  // searched up to here already
    for (;;) {
        if (const void* q = std::memchr(buf_.data() + from, '\n', end_ - from)) {
            nl_ = static_cast<std::size_t>(static_cast<const char*>(q) - buf_.data());
            cut_ = false;
            return;
        }
        if (eof_ || end_ - pos_ >= max_line) {
            nl_ = end_;
            buf_[end_] = '\n';  // the stand-in; there is always room for it
            cut_ = !eof_;
            return;
        }
        // The unfinished line moves to the front to reuse the space of past lines. This and the
        // resize below break text views into the buffer, so next_line() may run only once the
        // current line is used up.
        if (pos_ > 0) {
            std::memmove(buf_.data(), buf_.data() + pos_, end_ - pos_);
            end_ -= pos_;
            pos_ = 0;
        }
        // Only newly read bytes are searched in the next round.
        from = end_;
        // A line longer than the buffer makes it grow.
        if (buf_.size() - end_ < 4096) buf_.resize(buf_.size() * 2);
        const std::size_t room = std::min(buf_.size() - end_ - 1, max_line - (end_ - pos_));
        const std::size_t got = std::fread(buf_.data() + end_, 1, room, in_);
        end_ += got;
        // A short read does not mean the end, an empty one does. A failed read also ends in E_EOF,
        // and only read_error() tells the two apart.
        if (got == 0) {
            eof_ = true;
            read_error_ = std::ferror(in_) != 0;
        }
    }
}

void Scanner::end_line() {
    ++pos_;
    next_line();
}

Token Scanner::take(Token t, std::size_t len) {
    pos_ += len;
    return t;
}

Token Scanner::next() {
    for (;;) {
        switch (mode_) {
        case Mode::comment:
            pos_ = nl_;
            if (cut_) {  // a comment of any length: what was read goes
                next_line();
                continue;
            }
            if (pos_ == end_) return Token::E_EOF;
            ++line_;
            mode_ = Mode::normal;
            end_line();
            continue;
        case Mode::normal:
            while (is_space(buf_[pos_])) ++pos_;
            return normal();
        case Mode::bracket:
        case Mode::mode: {
            while (is_space(buf_[pos_])) ++pos_;
            if (pos_ == end_) return cut_ ? Token::E_ERR : Token::E_EOF;
            const char* p = buf_.data() + pos_;
            const char c = *p;
            if (c == '\n') {
                end_line();
                continue;
            }
            if (c == ']') {
                mode_ = Mode::normal;
                return take(Token::E_EZ, 1);
            }
            if (is_digit(c)) {
                Digits d;
                const std::size_t n = static_cast<std::size_t>(read_digits(p, d) - p);
                if (d.count <= 18)
                    v_.integer = static_cast<long long>(d.value);
                else if (numtext::read_integer(std::string_view(p, n), v_.integer) != numtext::Status::ok)
                    return take(Token::E_ERR, n);
                v_.number = static_cast<double>(v_.integer);
                mode_ = Mode::mode;
                return take(Token::E_INT, n);
            }
            if (mode_ == Mode::mode) {
                switch (c) {
                case 'N': return take(Token::E_N, 1);
                case 'S': return take(Token::E_S, 1);
                case 'C': return take(Token::E_C, 1);
                case 'X': return take(Token::E_X, 1);
                default: return take(Token::E_ERR, 1);
                }
            }
            if (is(c, letter)) {
                const std::size_t n = word_length(p);
                v_.text = std::string_view(p, n);
                mode_ = Mode::mode;
                return take(Token::E_IDENT, n);
            }
            if (c == '"') {
                bool escaped;
                if (const std::size_t n = quoted_length(p, escaped)) {
                    v_.text = unquoted(p, n, escaped, unquoted_);
                    mode_ = Mode::mode;
                    return take(Token::E_IDENT_W, n);
                }
            }
            return take(Token::E_ERR, 1);
        }
        }
    }
}

Token Scanner::normal() {
    if (pos_ == end_) return cut_ ? Token::E_ERR : Token::E_EOF;
    const char* p = buf_.data() + pos_;
    const char c = *p;
    if (c == ';') {
        mode_ = Mode::comment;
        return take(Token::E_EC, 1);
    }
    if (c == '\n') {
        ++line_;
        end_line();
        return Token::E_EC;
    }
    if (c == '[') {
        mode_ = Mode::bracket;
        return take(Token::E_EA, 1);
    }
    if (is_digit(c) || ((c == '-' || c == '+') && is_digit(p[1]))) return number_or_time();
    if (c == '-' && (p[1] == ' ' || p[1] == '\t' || p[1] == '\r' || p[1] == ';' || p[1] == '\n'))
        return take(Token::E_NONE, 1);
    if (is(c, letter)) {
        const std::size_t n = word_length(p);
        const std::string_view w(p, n);
        Token t = Token::E_IDENT;
        if (w == "BEGIN")
            t = Token::E_BEGIN;
        else if (w == "END")
            t = Token::E_END;
        else if (w == "ROUTE")
            t = Token::E_ROUTE;
        else if (w == "TRACK")
            t = Token::E_TRACK;
        v_.text = w;
        return take(t, n);
    }
    if (c == '"') {
        bool escaped;
        if (const std::size_t n = quoted_length(p, escaped)) {
            v_.text = unquoted(p, n, escaped, unquoted_);
            return take(Token::E_IDENT_W, n);
        }
    }
    return take(Token::E_ERR, 1);
}

// "hh:mm:ss-yyyy/mm/dd" or "hh:mm:ss-yy/mm/dd" at `p`, which starts with
// two digits and a colon. Each character is looked at only when those
// before it matched, so never one beyond the line end.
bool Scanner::time_at(const char* p, bool four_digit_year) {
    const auto d = is_digit;
    if (!(d(p[3]) && d(p[4]) && p[5] == ':' && d(p[6]) && d(p[7]) && p[8] == '-' && d(p[9]) && d(p[10])))
        return false;
    const char* m = p + 11;  // after the year's first two digits
    if (four_digit_year) {
        if (!(d(m[0]) && d(m[1]))) return false;
        m += 2;
    }
    if (!(m[0] == '/' && d(m[1]) && d(m[2]) && m[3] == '/' && d(m[4]) && d(m[5]))) return false;
    const int year_digits = four_digit_year ? 4 : 2;
    int year = digits_value(p + 9, year_digits);
    // 68 becomes 2068 and 69 becomes 1969.
    if (!four_digit_year) year += year <= 68 ? 2000 : 1900;
    const int month = digits_value(m + 1, 2), day = digits_value(m + 4, 2);
    // The points of a track mostly share their day.
    const int key = (year * 100 + month) * 100 + day;
    // Two digits each for month and day keep dates apart, 2024/03/05 giving 20240305. No key is
    // negative, so the initial -1 matches no date.
    if (key != date_key_) {
        date_key_ = key;
        date_seconds_ = utc_seconds(year, month, day, 0, 0, 0);
    }
    v_.time = date_seconds_ + digits_value(p, 2) * 3600 + digits_value(p + 3, 2) * 60 + digits_value(p + 6, 2);
    return true;
}

Token Scanner::number_or_time() {
    const char* p = buf_.data() + pos_;
    // A time has its first colon third; most numbers are no time.
    if (is_digit(p[0]) && is_digit(p[1]) && p[2] == ':') {
        if (time_at(p, true)) return take(Token::E_TIME, 19);
        if (time_at(p, false)) return take(Token::E_TIME, 17);
    }
    const bool negative = p[0] == '-';
    const char* q = p + (p[0] == '-' || p[0] == '+');
    Digits d;
    q = read_digits(q, d);
    bool decimal = false, exponent = false;
    int fraction = 0;
    if (q[0] == '.' && is_digit(q[1])) {
        decimal = true;
        const int before = d.count;
        q = read_digits(q + 1, d);
        fraction = d.count - before;
        if (q[0] == 'e' || q[0] == 'E') {
            const char* k = q + 1;
            if (*k == '-') ++k;
            if (is_digit(*k)) {
                exponent = true;
                q = k + 1;
                while (is_digit(*q)) ++q;
            }
        }
    }
    const std::size_t n = static_cast<std::size_t>(q - p);
    // A number that cannot be represented is an error at its line, never
    // some other value. Short numbers, which files mostly hold, take their
    // value from the digits read above; the others go the general way.
    const std::string_view text(p, n);
    if (decimal) {
        if (!exponent && d.count <= 15) {
            const double v = numtext::short_decimal_value(d.value, fraction);
            v_.number = negative ? -v : v;
        } else if (numtext::read_decimal(text, v_.number) != numtext::Status::ok) {
            return take(Token::E_ERR, n);
        }
    } else {
        if (d.count <= 18) {
            const auto v = static_cast<long long>(d.value);
            v_.integer = negative ? -v : v;
        } else if (numtext::read_integer(text, v_.integer) != numtext::Status::ok) {
            return take(Token::E_ERR, n);
        }
        v_.number = static_cast<double>(v_.integer);
    }
    v_.minus_zero = negative && v_.number == 0;

    const unsigned char c = static_cast<unsigned char>(*q);
    auto word = [q](const char* w) { return lower(q[0]) == w[0] && lower(q[1]) == w[1] && lower(q[2]) == w[2]; };
    if (c == 0xB0 || c == 0xF8) return take(Token::E_DEG, n + 1);
    if (c == 0xC2 && static_cast<unsigned char>(q[1]) == 0xB0) return take(Token::E_DEG, n + 2);  // UTF-8
    if (word("deg")) return take(Token::E_DEG, n + 3);
    if (c == '\'') return take(Token::E_MIN, n + 1);
    if (word("min")) return take(Token::E_MIN, n + 3);
    if (c == '"') return take(Token::E_SEC, n + 1);
    if (word("sec")) return take(Token::E_SEC, n + 3);
    return take(decimal ? Token::E_FLOAT : Token::E_INT, n);
}

}  // namespace formats::native
