// SPDX-License-Identifier: MIT
#include "formats/wpplus/scanner.hpp"

#include <climits>
#include <cstring>
#include <string>
#include <string_view>

#include "numtext/read.hpp"

namespace formats::wpplus {

namespace {

bool is_blank(int c) { return c == ' ' || c == '\t' || c == '\r'; }
bool is_digit(int c) { return c >= '0' && c <= '9'; }
bool is_letter(int c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// A text is written bare only when it is a word of letters and digits that
// begins with a letter.
bool text_needs_quotes(std::string_view s) {
    if (s.empty() || !is_letter(static_cast<unsigned char>(s[0]))) return true;
    for (char c : s)
        if (!is_letter(static_cast<unsigned char>(c)) && !is_digit(static_cast<unsigned char>(c))) return true;
    return false;
}

bool to_double(std::string_view s, double& out) { return numtext::read_decimal(s, out) == numtext::Status::ok; }

struct Keyword {
    const char* text;
    Token token;
};

// Every spelling of the record keywords.
constexpr Keyword keywords[] = {
    {"WP", WP_WP}, {"Waypoint", WP_WP},   {"WayPoint", WP_WP},  {"TP", WP_TP},   {"Trackpoint", WP_TP},
    {"TrackPoint", WP_TP}, {"RN", WP_RN}, {"Routename", WP_RN}, {"RouteName", WP_RN}, {"RP", WP_RP},
    {"Routepoint", WP_RP}, {"RoutePoint", WP_RP},
};

}  // namespace

Scanner::Scanner(std::FILE* in) : in_(in) {}

bool Scanner::fill() {
    if (eof_) return false;
    std::size_t n = std::fread(buf_, 1, sizeof buf_, in_);
    if (n == 0) {
        eof_ = true;
        return false;
    }
    pos_ = buf_;
    end_ = buf_ + n;
    return true;
}

Token Scanner::next() {
    if (record_ == Record::none) return start_record();
    for (;;) {
        int c = peek();
        if (is_blank(c)) {
            skip();
            continue;
        }
        token_line_ = line_;
        if (c == '\n' || c == EOF) {
            if (ends_at_line_end()) return end_of_record(c == '\n');
            if (c == EOF) return WP_EOF;
            // Inside a record the line end is no end: the record goes on in
            // the next line.
            skip();
            continue;
        }
        if (record_done_) return WP_ERR;
        if (!field_done_ && c == ',' && field_kind() == Field::last_text) {
            // An empty comment or route name: the rest of the line is ignored.
            skip_rest_of_line();
            record_done_ = true;
            continue;
        }
        if (field_done_ || c == ',') {  // a missing field gives the comma to the parser
            if (c != ',') return WP_ERR;
            skip();
            ++field_;
            field_done_ = false;
            return WP_TZ;
        }
        field_done_ = true;
        return field_token(field_kind());
    }
}

Token Scanner::start_record() {
    for (;;) {
        int c = peek();
        if (is_blank(c)) {
            skip();
        } else if (c == '\n') {
            skip();
            ++line_;
        } else {
            break;
        }
    }
    token_line_ = line_;
    if (peek() == EOF) return WP_EOF;

    char word[16];
    std::size_t n = 0;
    while (is_letter(peek()) && n < sizeof word) {
        word[n++] = static_cast<char>(peek());
        skip();
    }
    std::string_view w(word, n);
    field_ = 0;
    field_done_ = true;
    record_done_ = false;
    grid_ = false;
    notation_ = Notation::d;
    if (w == "DATUM" || w == "Datum") return datum_keyword();
    for (const Keyword& k : keywords) {
        if (w != k.text) continue;
        record_ = k.token == WP_TP ? Record::track_point : k.token == WP_RN ? Record::route_name : Record::point;
        return k.token;
    }
    return WP_ERR;
}

// "DATUM", blanks, ",", two texts without commas each followed by ",".
Token Scanner::datum_keyword() {
    while (peek() == ' ' || peek() == '\t') skip();
    if (peek() != ',') return WP_ERR;
    skip();
    for (int i = 0; i < 2; ++i) {
        for (int c = peek(); c != ','; c = peek()) {
            if (c == '\n' || c == EOF) return WP_ERR;
            skip();
        }
        skip();
    }
    record_ = Record::datum;
    field_done_ = false;
    return WP_DAT;
}

Token Scanner::end_of_record(bool line_end) {
    if (line_end) {
        skip();
        ++line_;
    }
    record_ = Record::none;
    return WP_END;
}

// A line end closes the record in a datum line, in the comment or route
// name field and after the segment flag; an end of file there does too, so
// a last line without its line end is not lost.
bool Scanner::ends_at_line_end() const {
    if (record_ == Record::datum || record_done_) return true;
    return !field_done_ && field_kind() == Field::last_text;
}

Scanner::Field Scanner::field_kind() const {
    switch (record_) {
    case Record::datum: return Field::metres;
    case Record::route_name: return field_ == 1 ? Field::number : Field::last_text;
    case Record::point: {
        if (field_ == 1) return Field::coord_type;
        if (field_ == 2) return Field::text;  // name
        int i = grid_ ? field_ - 1 : field_;  // the grid form has the zone in field 3
        if (grid_ && field_ == 3) return Field::text;
        switch (i) {
        case 3:
        case 4: return grid_ ? Field::metres : Field::coordinate;
        case 5: return Field::date;
        case 6: return Field::time;
        default: return Field::last_text;  // comment
        }
    }
    case Record::track_point: {
        if (field_ == 1) return Field::coord_type;
        int i = grid_ ? field_ - 1 : field_;
        if (grid_ && field_ == 2) return Field::text;  // zone
        switch (i) {
        case 2:
        case 3: return grid_ ? Field::metres : Field::coordinate;
        case 4: return Field::date;
        case 5: return Field::time;
        default: return Field::flag;
        }
    }
    case Record::none: break;
    }
    return Field::text;
}

Token Scanner::field_token(Field f) {
    switch (f) {
    case Field::coord_type: return coord_type_token();
    case Field::text: return text_token();
    case Field::coordinate: return coordinate_token();
    case Field::metres: return plain_number_token();
    case Field::date: return pattern_token("00/00/0000");
    case Field::time: return pattern_token("00:00:00");
    case Field::number: return route_number_token();
    case Field::flag: return flag_token();
    case Field::last_text: {
        Token t = text_token();
        if (t != WP_STRING) return t;
        if (peek() == ',') skip_rest_of_line();
        record_done_ = true;
        return t;
    }
    }
    return WP_ERR;
}

// The text up to the next comma or line end, without the blanks around it.
bool Scanner::read_text() {
    std::string& t = value_.text;
    t.clear();
    for (int c = peek(); c != ',' && c != '\n' && c != EOF; c = peek()) {
        if (c == 0) return false;  // no place for it in a stored text
        const char* start = pos_;
        while (pos_ != end_ && *pos_ != ',' && *pos_ != '\n' && *pos_ != '\0') ++pos_;
        t.append(start, pos_);
    }
    std::size_t n = t.size();
    while (n > 0 && is_blank(static_cast<unsigned char>(t[n - 1]))) --n;
    t.resize(n);
    value_.quoted = text_needs_quotes(t);
    return true;
}

Token Scanner::coord_type_token() {
    if (!read_text()) return WP_ERR;
    const std::string& t = value_.text;
    if (t == "D" || t == "DM" || t == "DMS") {
        notation_ = t == "D" ? Notation::d : t == "DM" ? Notation::dm : Notation::dms;
        grid_ = false;
        return WP_LL;
    }
    grid_ = true;
    return WP_GRID;
}

Token Scanner::text_token() { return read_text() ? WP_STRING : WP_ERR; }

// An optional sign, digits, optionally "." and digits, optionally an
// exponent; the text goes to digits_.
bool Scanner::read_number() {
    digits_.clear();
    auto take_digits = [this] {
        std::size_t n = 0;
        while (is_digit(peek())) {
            digits_ += static_cast<char>(peek());
            skip();
            ++n;
        }
        return n > 0;
    };
    if (peek() == '+' || peek() == '-') {
        digits_ += static_cast<char>(peek());
        skip();
    }
    if (!take_digits()) return false;
    if (peek() == '.') {
        digits_ += '.';
        skip();
        if (!take_digits()) return false;
    }
    if (peek() == 'e' || peek() == 'E') {
        digits_ += 'e';
        skip();
        if (peek() == '+' || peek() == '-') {
            digits_ += static_cast<char>(peek());
            skip();
        }
        if (!take_digits()) return false;
    }
    return true;
}

Token Scanner::plain_number_token() {
    if (!read_number() || !to_double(digits_, value_.number)) return WP_ERR;
    return WP_NUM;
}

// Latitude or longitude in the line's notation. In DM the two digits after
// the point are whole minutes, in DMS the next two whole seconds; the rest
// are decimals of the last unit. A leading minus applies to the whole.
Token Scanner::coordinate_token() {
    if (!read_number()) return WP_ERR;
    std::string_view s = digits_;
    std::size_t point = s.find('.');
    if (notation_ == Notation::d || point == std::string_view::npos)
        return to_double(s, value_.number) ? WP_NUM : WP_ERR;
    if (s.find('e') != std::string_view::npos) return WP_ERR;

    bool negative = s[0] == '-';
    std::string_view deg = s.substr(0, point);
    if (deg[0] == '-' || deg[0] == '+') deg.remove_prefix(1);
    std::string_view frac = s.substr(point + 1);
    std::size_t need = notation_ == Notation::dm ? 2 : 4;
    if (frac.size() < need) return WP_ERR;

    double d = 0, last = 0;
    if (!to_double(deg, d)) return WP_ERR;
    // The last unit with its decimals, "MM.mmm" or "SS.sss".
    std::string unit(frac.substr(need - 2, 2));
    if (frac.size() > need) {
        unit += '.';
        unit += frac.substr(need);
    }
    if (!to_double(unit, last)) return WP_ERR;
    double v;
    if (notation_ == Notation::dm) {
        v = d + last / 60;
    } else {
        double minutes = (frac[0] - '0') * 10 + (frac[1] - '0');
        v = d + minutes / 60 + last / 3600;
    }
    value_.number = negative ? -v : v;
    return WP_NUM;
}

// Date "00/00/0000" and time "00:00:00": '0' stands for any digit.
Token Scanner::pattern_token(const char* pattern) {
    std::string& t = value_.text;
    t.clear();
    for (const char* p = pattern; *p; ++p) {
        int c = peek();
        if (*p == '0' ? !is_digit(c) : c != *p) return WP_ERR;
        t += static_cast<char>(c);
        skip();
    }
    value_.quoted = true;
    return WP_STRING;
}

Token Scanner::route_number_token() {
    std::size_t n = 0;
    std::string digits;
    if (peek() == '+' || peek() == '-') {
        digits += static_cast<char>(peek());
        skip();
    }
    while (is_digit(peek()) && ++n <= 12) {  // longer: beyond an int anyway
        digits += static_cast<char>(peek());
        skip();
    }
    // A route number is an int, and so is its absolute value.
    int v = 0;
    if (numtext::read_integer(digits, v) != numtext::Status::ok || v == INT_MIN) return WP_ERR;
    value_.integer = v;
    return WP_INT;
}

Token Scanner::flag_token() {
    int c = peek();
    if (c != '0' && c != '1') return WP_ERR;
    skip();
    skip_rest_of_line();
    record_done_ = true;
    return c == '1' ? WP_TFT : WP_TFF;
}

void Scanner::skip_rest_of_line() {
    for (;;) {
        if (pos_ == end_ && !fill()) return;
        const void* nl = std::memchr(pos_, '\n', static_cast<std::size_t>(end_ - pos_));
        if (nl) {
            pos_ = static_cast<const char*>(nl);
            return;
        }
        pos_ = end_;
    }
}

}  // namespace formats::wpplus
