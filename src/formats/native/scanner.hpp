// SPDX-License-Identifier: MIT
// Token scanner of the native data file. Four modes: normal, comment,
// bracket (after "[") and mode (after the first item inside brackets).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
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
    E_NONE,  // "-" alone: a number that is absent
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
    explicit Scanner(std::FILE* in);

    Token next();
    const TokenValue& value() const { return v_; }
    int line_number() const { return line_; }
    bool read_error() const { return read_error_; }

private:
    enum class Mode { normal, comment, bracket, mode };

    // No token runs over a line end, so the scanner works on whole lines:
    // the buffer holds the current line up to its end (at `nl_`, a real
    // line end or, after the last line, a stand-in one at end_), and every
    // pattern stops there without a bounds check. A line longer than
    // max_line is cut there (`cut_`): a comment goes on, anything else is
    // an error, so that a file without line ends is never read whole into
    // memory (no record needs a fraction of that length).
    static constexpr std::size_t max_line = std::size_t{16} << 20;
    void next_line();
    void end_line();  // consumes the line end at pos_
    Token normal();
    Token number_or_time();
    bool time_at(const char* p, bool four_digit_year);
    Token take(Token t, std::size_t len);

    std::FILE* in_;
    std::vector<char> buf_;
    std::size_t pos_ = 0;
    std::size_t end_ = 0;
    std::size_t nl_ = 0;
    bool eof_ = false;
    bool cut_ = false;
    bool read_error_ = false;
    Mode mode_ = Mode::normal;
    int line_ = 1;
    TokenValue v_;
    std::string unquoted_;  // a quoted string's text with its doubled quotes undone
    int date_key_ = -1;          // year, month and day of date_seconds_
    std::int64_t date_seconds_ = 0;
};

// Seconds since 1970 of a UTC date, month and day taken beyond their
// ranges as timegm does.
std::int64_t utc_seconds(int year, int month, int day, int hour, int minute, int second);

}  // namespace formats::native
