#include "formats/native/scanner.hpp"

#include <cstring>
#include <string_view>

#include "core/local_time.hpp"
#include "numtext/read.hpp"

namespace formats::native {

namespace {

bool is_digit(int c) { return c >= '0' && c <= '9'; }
bool is_letter(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_word_char(int c) { return is_letter(c) || is_digit(c) || c == '-' || c == '_'; }
// Inside quotes anything but the quote itself and a line end: receiver
// comments carry full stops, commas and the like, and a file the writer made
// must read back.
bool is_quoted_char(int c) { return c > 0 && c != '"' && c != '\n' && c != '\r'; }
int lower(int c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; }

}  // namespace

std::int64_t utc_seconds(int year, int month, int day, int hour, int minute, int second) {
    return core::civil_seconds(year, month, day, hour, minute, second);
}

Scanner::Scanner(std::FILE* in, std::FILE* echo) : in_(in), echo_(echo), buf_(1 << 16) {}

bool Scanner::fill(std::size_t n) {
    while (end_ - pos_ < n && !eof_) {
        if (pos_ > 0) {
            std::memmove(buf_.data(), buf_.data() + pos_, end_ - pos_);
            end_ -= pos_;
            pos_ = 0;
        }
        if (buf_.size() - end_ < n || end_ == buf_.size()) buf_.resize(buf_.size() * 2 + n);
        std::size_t got = std::fread(buf_.data() + end_, 1, buf_.size() - end_, in_);
        end_ += got;
        if (got == 0) {
            eof_ = true;
            read_error_ = std::ferror(in_) != 0;
        }
    }
    return end_ - pos_ >= n;
}

int Scanner::peek(std::size_t i) {
    if (pos_ + i < end_ || fill(i + 1)) return static_cast<unsigned char>(buf_[pos_ + i]);
    return -1;
}

Token Scanner::take(Token t, std::size_t len) {
    pos_ += len;
    return t;
}

void Scanner::set_text(std::size_t from, std::size_t len) { v_.text = std::string_view(buf_.data() + pos_ + from, len); }

std::size_t Scanner::word_length() {
    std::size_t n = 1;
    while (is_word_char(peek(n))) ++n;
    return n;
}

std::size_t Scanner::quoted_length() {
    std::size_t n = 1;
    int c;
    while (is_quoted_char(c = peek(n))) ++n;
    return c == '"' ? n + 1 : 0;
}

Token Scanner::next() {
    for (;;) {
        int c = peek(0);
        switch (mode_) {
        case Mode::comment:
            if (c < 0) return Token::E_EOF;
            ++pos_;
            if (c == '\n') {
                ++line_;
                mode_ = Mode::normal;
            }
            continue;
        case Mode::normal:
            if (c == ' ' || c == '\t' || c == '\r') {
                ++pos_;
                continue;
            }
            return normal();
        case Mode::bracket:
        case Mode::mode:
            if (c < 0) return Token::E_EOF;
            if (c == ' ' || c == '\t' || c == '\r') {
                ++pos_;
                continue;
            }
            if (c == '\n') {
                std::fputc('\n', echo_);
                ++pos_;
                continue;
            }
            if (c == ']') {
                mode_ = Mode::normal;
                return take(Token::E_EZ, 1);
            }
            if (is_digit(c)) {
                std::size_t n = 1;
                while (is_digit(peek(n))) ++n;
                if (numtext::read_integer(std::string_view(buf_.data() + pos_, n), v_.integer) != numtext::Status::ok)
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
            if (is_letter(c)) {
                std::size_t n = word_length();
                set_text(0, n);
                mode_ = Mode::mode;
                return take(Token::E_IDENT, n);
            }
            if (c == '"') {
                if (std::size_t n = quoted_length()) {
                    set_text(1, n - 2);
                    mode_ = Mode::mode;
                    return take(Token::E_IDENT_W, n);
                }
            }
            return take(Token::E_ERR, 1);
        }
    }
}

Token Scanner::normal() {
    int c = peek(0);
    if (c < 0) return Token::E_EOF;
    if (c == ';') {
        mode_ = Mode::comment;
        return take(Token::E_EC, 1);
    }
    if (c == '\n') {
        ++line_;
        return take(Token::E_EC, 1);
    }
    if (c == '[') {
        mode_ = Mode::bracket;
        return take(Token::E_EA, 1);
    }
    if (is_digit(c) || ((c == '-' || c == '+') && is_digit(peek(1)))) return number_or_time();
    if (is_letter(c)) {
        std::size_t n = word_length();
        std::string_view w(buf_.data() + pos_, n);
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
        if (std::size_t n = quoted_length()) {
            set_text(1, n - 2);
            return take(Token::E_IDENT_W, n);
        }
    }
    return take(Token::E_ERR, 1);
}

// "hh:mm:ss-yy/mm/dd" or "hh:mm:ss-yyyy/mm/dd" at the current position.
bool Scanner::time_at(std::size_t year_digits) {
    const std::size_t len = 15 + year_digits;
    if (!fill(len) && end_ - pos_ < len) return false;
    const char* p = buf_.data() + pos_;
    auto d2 = [&](std::size_t i) { return is_digit(p[i]) && is_digit(p[i + 1]); };
    if (!(d2(0) && p[2] == ':' && d2(3) && p[5] == ':' && d2(6) && p[8] == '-')) return false;
    std::size_t y = 9;
    for (std::size_t i = 0; i < year_digits; ++i)
        if (!is_digit(p[y + i])) return false;
    std::size_t m = y + year_digits;
    if (!(p[m] == '/' && d2(m + 1) && p[m + 3] == '/' && d2(m + 4))) return false;
    auto num = [&](std::size_t i, std::size_t n) {
        int v = 0;
        for (std::size_t k = 0; k < n; ++k) v = v * 10 + (p[i + k] - '0');
        return v;
    };
    int year = num(y, year_digits);
    if (year_digits == 2) year += year <= 68 ? 2000 : 1900;
    v_.time = utc_seconds(year, num(m + 1, 2), num(m + 4, 2), num(0, 2), num(3, 2), num(6, 2));
    return true;
}

Token Scanner::number_or_time() {
    // A time has its first colon third; most numbers are no time.
    if (is_digit(peek(0)) && peek(2) == ':') {
        if (time_at(4)) return take(Token::E_TIME, 19);
        if (time_at(2)) return take(Token::E_TIME, 17);
    }
    std::size_t n = 0;
    if (peek(0) == '-' || peek(0) == '+') ++n;
    while (is_digit(peek(n))) ++n;
    bool decimal = false;
    if (peek(n) == '.' && is_digit(peek(n + 1))) {
        decimal = true;
        n += 2;
        while (is_digit(peek(n))) ++n;
        int e = peek(n);
        if (e == 'e' || e == 'E') {
            std::size_t k = n + 1;
            if (peek(k) == '-') ++k;
            if (is_digit(peek(k))) {
                n = k + 1;
                while (is_digit(peek(n))) ++n;
            }
        }
    }
    // The text is complete; `peek` beyond it may move the buffer, so the
    // value is read first.
    // A number that cannot be represented is an error at its line, never
    // some other value.
    std::string_view text(buf_.data() + pos_, n);
    bool negative = text[0] == '-';
    if (decimal) {
        if (numtext::read_decimal(text, v_.number) != numtext::Status::ok) return take(Token::E_ERR, n);
    } else {
        if (numtext::read_integer(text, v_.integer) != numtext::Status::ok) return take(Token::E_ERR, n);
        v_.number = static_cast<double>(v_.integer);
    }
    v_.minus_zero = negative && v_.number == 0;

    int c = peek(n);
    auto word = [&](const char* w) {
        return lower(peek(n)) == w[0] && lower(peek(n + 1)) == w[1] && lower(peek(n + 2)) == w[2];
    };
    if (c == 0xB0 || c == 0xF8) return take(Token::E_DEG, n + 1);
    if (word("deg")) return take(Token::E_DEG, n + 3);
    if (c == '\'') return take(Token::E_MIN, n + 1);
    if (word("min")) return take(Token::E_MIN, n + 3);
    if (c == '"') return take(Token::E_SEC, n + 1);
    if (word("sec")) return take(Token::E_SEC, n + 3);
    return take(decimal ? Token::E_FLOAT : Token::E_INT, n);
}

}  // namespace formats::native
