// SPDX-License-Identifier: MIT
// The WP+ scanner. What a field means depends on its place in the line, so
// the scanner follows the record: the keyword says which record it is, the
// coordinate type says whether latitude/longitude or grid fields follow,
// and the commas count the fields.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace formats::wpplus {

enum Token {
    WP_EOF = 0,
    WP_DAT,     // "DATUM,<text>,<text>,"
    WP_WP,      // waypoint keyword
    WP_TP,      // track point keyword
    WP_RN,      // route header keyword
    WP_RP,      // route point keyword
    WP_TZ,      // ","
    WP_END,     // the line end that ends a record
    WP_LL,      // coordinate type D, DM or DMS
    WP_GRID,    // any other coordinate type: the grid name
    WP_STRING,  // name, zone, date, time, comment, route name
    WP_NUM,     // coordinate or datum value
    WP_INT,     // route number
    WP_TFT,     // segment flag 1
    WP_TFF,     // segment flag 0
    WP_ERR,     // a character that does not fit
};

struct TokenValue {
    double number = 0;   // WP_NUM
    long integer = 0;    // WP_INT
    std::string text;    // WP_STRING, WP_GRID: trimmed
    bool quoted = false; // quoting flag of the text
};

class Scanner {
public:
    explicit Scanner(std::FILE* in);
    Scanner(const Scanner&) = delete;
    Scanner& operator=(const Scanner&) = delete;

    Token next();
    const TokenValue& value() const { return value_; }

    // Counts the line ends that end a record and blank lines; starts at 1.
    int line() const { return line_; }
    // The count where the last token began (a record's line end belongs to
    // the line it ends).
    int token_line() const { return token_line_; }

private:
    enum class Record { none, datum, point, track_point, route_name };
    enum class Notation { d, dm, dms };
    enum class Field { coord_type, text, coordinate, metres, date, time, last_text, flag, number };

    int peek() {
        if (pos_ == end_ && !fill()) return EOF;
        return static_cast<unsigned char>(*pos_);
    }
    void skip() { ++pos_; }
    bool fill();

    Token start_record();
    Token datum_keyword();
    Token field_token(Field f);
    Token end_of_record(bool line_end);
    Field field_kind() const;
    bool ends_at_line_end() const;

    bool read_text();
    Token coord_type_token();
    Token text_token();
    bool read_number();
    Token coordinate_token();
    Token plain_number_token();
    Token pattern_token(const char* pattern);
    Token route_number_token();
    Token flag_token();
    void skip_rest_of_line();

    std::FILE* in_;
    char buf_[1 << 16];
    const char* pos_ = buf_;
    const char* end_ = buf_;
    bool eof_ = false;

    int line_ = 1;
    int token_line_ = 1;
    Record record_ = Record::none;
    bool grid_ = false;
    Notation notation_ = Notation::d;
    int field_ = 0;              // commas since the keyword
    bool field_done_ = false;    // the current field has given its token
    bool record_done_ = false;   // only the line end is left
    TokenValue value_;
    std::string digits_;
};

}  // namespace formats::wpplus
