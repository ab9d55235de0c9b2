// Token scanner of the native data file. Four modes: normal, comment,
// bracket (after "[") and mode (after the first item inside brackets).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string_view>
#include <vector>

namespace formats::native {

enum class Token {
    E_EOF,  // end of input
    E_EC,   // ";" or a line end
    E_BEGIN,
    E_END,
    E_ROUTE,
    E_TRACK,
    E_EA,  // "["
    E_EZ,  // "]"
    E_TIME,
    E_DEG,
    E_MIN,
    E_SEC,
    E_FLOAT,
    E_INT,
    E_IDENT,
    E_IDENT_W,  // quoted string
    E_N,
    E_S,
    E_C,
    E_X,
    E_ERR,
};

struct TokenValue {
    double number = 0;          // E_INT, E_FLOAT, E_DEG, E_MIN, E_SEC
    long long integer = 0;      // E_INT (saturated)
    bool minus_zero = false;    // E_DEG, E_MIN, E_SEC written as "-0"
    std::int64_t time = 0;      // E_TIME, seconds since 1970 UTC
    std::string_view text;      // E_IDENT, E_IDENT_W; valid until the next token
};

class Scanner {
public:
    // Line ends inside brackets are copied to `echo`.
    Scanner(std::FILE* in, std::FILE* echo);

    Token next();
    const TokenValue& value() const { return v_; }
    int line_number() const { return line_; }
    bool read_error() const { return read_error_; }

private:
    enum class Mode { normal, comment, bracket, mode };

    int peek(std::size_t i);  // byte at pos_ + i, or -1 past the end
    bool fill(std::size_t n);
    Token normal();
    Token number_or_time();
    bool time_at(std::size_t year_digits);
    std::size_t word_length();
    std::size_t quoted_length();  // 0 when no quoted string starts here
    Token take(Token t, std::size_t len);
    void set_text(std::size_t from, std::size_t len);

    std::FILE* in_;
    std::FILE* echo_;
    std::vector<char> buf_;
    std::size_t pos_ = 0;
    std::size_t end_ = 0;
    bool eof_ = false;
    bool read_error_ = false;
    Mode mode_ = Mode::normal;
    int line_ = 1;
    TokenValue v_;
};

// Seconds since 1970 of a UTC date, month and day taken beyond their
// ranges as timegm does.
std::int64_t utc_seconds(int year, int month, int day, int hour, int minute, int second);

}  // namespace formats::native
