// SPDX-License-Identifier: MIT
#include "formats/ozi/scanner.hpp"

#include <cstdint>
#include <cstring>

#include "numtext/read.hpp"

namespace formats::ozi {

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Length of "optional sign, digits[, '.', digits[, e/E, optional '-', digits]]"
// at the start of `s`, 0 when there is none.
std::size_t match_number(std::string_view s, bool& is_float) {
    std::size_t i = 0;
    is_float = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    std::size_t digits = i;
    while (i < s.size() && is_digit(s[i])) ++i;
    if (i == digits) return 0;
    if (i + 1 < s.size() && s[i] == '.' && is_digit(s[i + 1])) {
        i += 2;
        while (i < s.size() && is_digit(s[i])) ++i;
        is_float = true;
        std::size_t e = i;
        if (e < s.size() && (s[e] == 'e' || s[e] == 'E')) {
            ++e;
            if (e < s.size() && s[e] == '-') ++e;
            if (e < s.size() && is_digit(s[e])) {
                while (e < s.size() && is_digit(s[e])) ++e;
                i = e;
            }
        }
    }
    return i;
}

// Length of the longest text at the start of `s`: no comma, carriage
// return or line feed, not ending with a space.
std::size_t match_text(std::string_view s) {
    std::size_t n = 0;
    while (n < s.size() && s[n] != ',' && s[n] != '\r' && s[n] != '\n') ++n;
    while (n > 0 && s[n - 1] == ' ') --n;
    return n;
}

// Whether a number `n` characters long at the start of `s` is all the text
// there: only spaces after it before the comma, carriage return or line
// feed that ends the text (or the end of the line).
bool ends_text(std::string_view s, std::size_t n) {
    while (n < s.size() && s[n] == ' ') ++n;
    return n == s.size() || s[n] == ',' || s[n] == '\r' || s[n] == '\n';
}

bool skip_blanks_to_line_end(std::string_view s, std::size_t pos) {
    while (pos < s.size() && is_blank(s[pos])) ++pos;
    return pos == s.size() || s[pos] == '\n';
}

}  // namespace

bool Scanner::load_line() {
    have_line_ = false;
    if (eof_) return false;
    for (;;) {
        const char* start = buf_.get() + begin_;
        if (const void* lf = end_ > begin_ ? std::memchr(start, '\n', end_ - begin_) : nullptr) {
            const std::size_t n = static_cast<std::size_t>(static_cast<const char*>(lf) - start) + 1;
            line_ = std::string_view(start, n);
            begin_ += n;
            break;
        }
        if (input_done_) {
            if (begin_ == end_) {
                eof_ = true;
                line_ = {};
                return false;
            }
            line_ = std::string_view(start, end_ - begin_);  // the last line, without a line feed
            begin_ = end_;
            break;
        }
        // The unfinished line to the front, room for more after it.
        const std::size_t rest = end_ - begin_;
        if (rest == cap_ || !buf_) {
            const std::size_t cap = cap_ ? 2 * cap_ : std::size_t{1} << 18;
            std::unique_ptr<char[]> bigger(new char[cap]);
            if (rest) std::memcpy(bigger.get(), start, rest);
            buf_ = std::move(bigger);
            cap_ = cap;
        } else if (rest) {
            std::memmove(buf_.get(), start, rest);
        }
        begin_ = 0;
        end_ = rest;
        const std::size_t got = std::fread(buf_.get() + end_, 1, cap_ - end_, in_);
        end_ += got;
        input_done_ = got == 0;
    }
    pos_ = 0;
    field_ = 0;
    route_line_ = false;
    ++line_number_;
    have_line_ = true;
    return true;
}

Token Scanner::header() {
    if (!load_line()) return OE_ERR;
    token_line_ = line_number_;
    struct Header {
        std::string_view text;
        Token token;
        FileKind kind;
    };
    static constexpr Header headers[] = {
        {"OziExplorer Waypoint File Version ", OE_WP, FileKind::waypoint},
        {"OziExplorer Route File Version ", OE_RT, FileKind::route},
        {"OziExplorer Track Point File Version ", OE_TP, FileKind::trackpoint},
    };
    for (const Header& h : headers) {
        if (!line_.starts_with(h.text)) continue;
        std::string_view v = line_.substr(h.text.size());
        if (v.size() < 3 || !is_digit(v[0]) || v[1] != '.' || !is_digit(v[2])) return OE_ERR;
        // The line end itself is required: a header alone at the end of
        // the input is not recognised.
        if (line_.back() != '\n' || !skip_blanks_to_line_end(v, 3)) return OE_ERR;
        kind_ = h.kind;
        return h.token;
    }
    return OE_ERR;
}

Token Scanner::datum() {
    if (!load_line()) {
        token_line_ = line_number_ + 1;
        return OE_END;
    }
    token_line_ = line_number_;
    std::size_t p = 0;
    while (p < line_.size() && is_blank(line_[p])) ++p;
    std::size_t n = match_text(line_.substr(p));
    if (n < 2 || !skip_blanks_to_line_end(line_, p + n)) return OE_ERR;
    datum_.assign(line_.substr(p, n));
    // The two lines after the datum carry nothing the program uses.
    load_line();
    load_line();
    have_line_ = false;
    return OE_DATUM;
}

Token Scanner::number(std::size_t start, std::size_t len, bool is_float) {
    std::string_view s = line_.substr(start, len);
    text_ = s;  // a name may be all digits
    pos_ = start + len;
    // A value that does not fit is an error at its line, not a neighbour.
    if (is_float) return numtext::read_decimal(s, float_) == numtext::Status::ok ? OE_FLOAT : OE_ERR;
    if (numtext::read_integer(s, int_) == numtext::Status::ok) return OE_INT;
    // Digits beyond an int are still a number (and a name, "1200000000000"):
    // where the format wants an int, the parser refuses it there.
    return numtext::read_decimal(s, float_) == numtext::Status::ok ? OE_FLOAT : OE_ERR;
}

Token Scanner::next() {
    // Every other token is a comma.
    if (have_line_ && pos_ < line_.size() && line_[pos_] == ',') {
        ++pos_;
        ++field_;
        token_line_ = line_number_;
        return OE_EOFLD;
    }
    for (;;) {
        if (!have_line_ && !load_line()) {
            token_line_ = line_number_ + 1;
            return OE_END;
        }
        while (pos_ < line_.size() && is_blank(line_[pos_])) ++pos_;
        token_line_ = line_number_;
        if (pos_ == line_.size()) {  // last line without a line feed
            have_line_ = false;
            eof_ = true;
            return OE_END;
        }
        break;
    }
    char c = line_[pos_];
    std::string_view rest = line_.substr(pos_);
    if (rest.size() > 5 && rest.starts_with("delim") && (rest[5] == ',' || rest[5] == '\n')) {
        // A placeholder some programs write: the field is empty.
        pos_ += 5;
        c = line_[pos_];
    }
    if (c == '\n') {
        ++pos_;
        have_line_ = false;
        return OE_EOL;
    }
    if (c == ',') {
        ++pos_;
        ++field_;
        return OE_EOFLD;
    }

    bool is_float = false;
    const std::size_t n_num = match_number(rest, is_float);
    // A number that is all the text there needs no second look.
    const std::size_t n_text = n_num > 0 && ends_text(rest, n_num) ? n_num : match_text(rest);

    bool text_field = false;
    bool one_char_field = false;  // a one-character text is text here
    switch (kind_) {
    case FileKind::waypoint: text_field = field_ == 1 || field_ == 10; break;
    case FileKind::route:
        if (pos_ == 0 && (c == 'R' || c == 'W') && n_text == 1) {
            ++pos_;
            route_line_ = c == 'R';
            return c == 'R' ? OE_RTE_HDR : OE_RTE_WP;
        }
        text_field = route_line_ ? (field_ == 2 || field_ == 3) : (field_ == 4 || field_ == 13);
        break;
    case FileKind::trackpoint: one_char_field = field_ == 3; break;  // the track name
    }
    one_char_field = one_char_field || text_field;

    bool text = false;
    if (text_field && n_text >= 1)
        text = true;  // a number here is a name or a description
    else if (n_num > 0 && n_num >= n_text)
        return number(pos_, n_num, is_float);
    else if (n_text >= 2 || (one_char_field && n_text == 1))
        text = true;
    if (!text || (kind_ == FileKind::route && field_ == 0)) {
        ++pos_;
        return OE_ERR;
    }
    text_ = rest.substr(0, n_text);
    pos_ += n_text;
    return OE_IDENT;
}

bool Scanner::track_point_start(TrackPointStart& out) {
    if (!have_line_ && !load_line()) return false;
    if (pos_ != 0) return false;
    std::size_t p = 0;
    // One field and its comma; the flags say what the field may hold.
    auto field = [&](NumberField& f, bool empty_ok, bool int_ok, bool float_ok) {
        while (p < line_.size() && is_blank(line_[p])) ++p;
        if (p == line_.size()) return false;
        if (line_[p] == ',') {
            ++p;
            f.token = OE_END;
            return empty_ok;
        }
        // Mostly "[-]ddd.ddd" of few digits, valued as its digits are
        // matched: the value numtext gives that text.
        const char* const s = line_.data();
        const std::size_t size = line_.size();
        std::size_t q = p + (s[p] == '-');
        const std::size_t first = q;
        unsigned long long digits = 0;
        while (q < size && is_digit(s[q])) digits = digits * 10 + static_cast<unsigned>(s[q++] - '0');
        const std::size_t whole = q - first;
        int fraction = -1;  // digits after the point; -1: no point
        if (whole > 0 && q + 1 < size && s[q] == '.' && is_digit(s[q + 1])) {
            const std::size_t start = ++q;
            while (q < size && is_digit(s[q])) digits = digits * 10 + static_cast<unsigned>(s[q++] - '0');
            fraction = static_cast<int>(q - start);
        }
        const std::size_t count = whole + static_cast<std::size_t>(fraction < 0 ? 0 : fraction);
        if (q < size && s[q] == ',' && whole > 0 && count <= (fraction < 0 ? 9u : 15u)) {
            const bool negative = s[p] == '-';
            if (fraction < 0) {
                if (!int_ok) return false;
                f.token = OE_INT;
                f.int_value = negative ? -static_cast<int>(digits) : static_cast<int>(digits);
            } else {
                if (!float_ok) return false;
                f.token = OE_FLOAT;
                const double v = numtext::short_decimal_value(digits, fraction);
                f.float_value = negative ? -v : v;
            }
            p = q + 1;
            return true;
        }
        const std::string_view rest = line_.substr(p);
        bool is_float = false;
        const std::size_t n = match_number(rest, is_float);
        // Only a number that ends at its comma is one token for certain.
        if (n == 0 || n == rest.size() || rest[n] != ',') return false;
        const std::string_view text = rest.substr(0, n);
        if (is_float) {
            if (!float_ok || numtext::read_decimal(text, f.float_value) != numtext::Status::ok) return false;
            f.token = OE_FLOAT;
        } else {
            if (!int_ok || numtext::read_integer(text, f.int_value) != numtext::Status::ok) return false;
            f.token = OE_INT;
        }
        p += n + 1;
        return true;
    };
    NumberField lat, lon;
    if (kind_ != FileKind::trackpoint || !field(lat, false, false, true) || !field(lon, false, false, true) ||
        !field(out.segment, true, true, false) || !field(out.altitude, true, true, true) ||
        !field(out.date, true, true, true))
        return false;
    out.lat = lat.float_value;
    out.lon = lon.float_value;
    token_line_ = line_number_;
    std::size_t texts = p;
    out.whole_line = plain_text(texts, ',', out.texts[0]) && plain_text(texts, '\n', out.texts[1]);
    if (out.whole_line) {
        pos_ = line_.size();
        have_line_ = false;
        return true;
    }
    pos_ = p;
    field_ = 5;
    return true;
}

bool Scanner::plain_text(std::size_t& p, char end, std::string_view& text) const {
    std::size_t q = p;
    while (q < line_.size() && is_blank(line_[q])) ++q;
    if (q == line_.size()) return false;
    if (line_[q] == end) {  // an empty field
        text = {};
        p = q + 1;
        return true;
    }
    const std::string_view rest = line_.substr(q);
    const std::size_t n = match_text(rest);
    bool is_float = false;
    const std::size_t n_num = match_number(rest, is_float);
    // What next() would take for text, with only its delimiter after it.
    if (n < 2 || (n_num > 0 && n_num >= n) || rest.starts_with("delim")) return false;
    std::size_t e = n;
    while (e < rest.size() && is_blank(rest[e])) ++e;
    if (e == rest.size() || rest[e] != end) return false;
    text = rest.substr(0, n);
    p = q + e + 1;
    return true;
}

}  // namespace formats::ozi
