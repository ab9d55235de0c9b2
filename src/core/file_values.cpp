// SPDX-License-Identifier: MIT
#include "core/file_values.hpp"

#include "core/local_time.hpp"
#include "core/semicircles.hpp"

#include <cmath>

namespace core {

namespace {

bool leap(std::int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

unsigned month_days(std::int64_t y, unsigned m) {
    static constexpr unsigned days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && leap(y) ? 29 : days[m - 1];
}

// `width` digits of v ending before `end`.
void put_digits(char* end, unsigned v, int width) {
    for (int i = 0; i < width; ++i, v /= 10) *--end = static_cast<char>('0' + v % 10);
}

// Exactly `width` digits at `pos`.
bool digits(std::string_view s, std::size_t& pos, int width, int& v) {
    if (pos + static_cast<std::size_t>(width) > s.size()) return false;
    v = 0;
    for (int i = 0; i < width; ++i) {
        char c = s[pos + static_cast<std::size_t>(i)];
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
    }
    pos += static_cast<std::size_t>(width);
    return true;
}

bool expect(std::string_view s, std::size_t& pos, char c) {
    if (pos >= s.size() || s[pos] != c) return false;
    ++pos;
    return true;
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

}  // namespace

bool put_iso_time(std::string& out, std::int64_t seconds) {
    if (!iso_time_writable(seconds)) return false;
    // Floor division: a time before 1970 still falls on the right day.
    std::int64_t days = seconds / 86400, rest = seconds % 86400;
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    std::int64_t y;
    int m, d;
    civil_from_days(days, y, m, d);
    // One append: every track point carries a time.
    char buf[] = "0000-00-00T00:00:00Z";
    put_digits(buf + 4, static_cast<unsigned>(y), 4);
    put_digits(buf + 7, static_cast<unsigned>(m), 2);
    put_digits(buf + 10, static_cast<unsigned>(d), 2);
    put_digits(buf + 13, static_cast<unsigned>(rest / 3600), 2);
    put_digits(buf + 16, static_cast<unsigned>(rest / 60 % 60), 2);
    put_digits(buf + 19, static_cast<unsigned>(rest % 60), 2);
    out.append(buf, sizeof buf - 1);
    return true;
}

bool parse_iso_time(std::string_view s, std::int64_t& seconds, bool& lenient) {
    int millis = 0;
    return parse_iso_time(s, seconds, lenient, millis);
}

bool put_iso_time(std::string& out, std::int64_t seconds, int millis) {
    if (millis == 0) return put_iso_time(out, seconds);
    std::int64_t whole = seconds + (millis < 0 ? -1 : 0);
    int ms = millis < 0 ? millis + 1000 : millis;
    if (!iso_time_writable(whole)) return put_iso_time(out, seconds);
    put_iso_time(out, whole);
    char frac[] = ".000Z";
    put_digits(frac + 4, static_cast<unsigned>(ms), 3);
    out.pop_back();  // the Z, after the fraction
    out.append(frac, sizeof frac - 1);
    return true;
}

bool parse_iso_time(std::string_view s, std::int64_t& seconds, bool& lenient, int& millis) {
    lenient = false;
    millis = 0;
    while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
    std::size_t pos = 0;
    int y, mo, d, h = 0, mi = 0, sec = 0;
    if (!digits(s, pos, 4, y) || !expect(s, pos, '-') || !digits(s, pos, 2, mo) || !expect(s, pos, '-') ||
        !digits(s, pos, 2, d))
        return false;
    bool round_up = false;
    if (pos == s.size()) {
        lenient = true;  // a date alone
    } else {
        if (s[pos] == 't' || s[pos] == ' ') {
            lenient = true;
        } else if (s[pos] != 'T') {
            return false;
        }
        ++pos;
        if (!digits(s, pos, 2, h) || !expect(s, pos, ':') || !digits(s, pos, 2, mi)) return false;
        if (pos < s.size() && s[pos] == ':') {
            ++pos;
            if (!digits(s, pos, 2, sec)) return false;
            if (pos < s.size() && s[pos] == '.') {
                std::size_t start = ++pos;
                while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') ++pos;
                if (pos == start) return false;
                round_up = s[start] >= '5';
                // Milliseconds, rounded half up.
                int ms = 0;
                for (std::size_t i = 0; i < 3; ++i) ms = ms * 10 + (start + i < pos ? s[start + i] - '0' : 0);
                if (pos - start > 3 && s[start + 3] >= '5') ++ms;
                millis = ms - (round_up ? 1000 : 0);
            }
        } else {
            lenient = true;  // no seconds
        }
    }
    int offset = 0;  // minutes east of UTC
    if (pos < s.size()) {
        char c = s[pos++];
        if (c == 'z') lenient = true;
        if (c == 'Z' || c == 'z') {
            // UTC
        } else if (c == '+' || c == '-') {
            int oh, om;
            if (!digits(s, pos, 2, oh)) return false;
            if (pos < s.size() && s[pos] == ':') ++pos;
            if (!digits(s, pos, 2, om) || oh > 14 || om > 59) return false;
            offset = (oh * 60 + om) * (c == '-' ? -1 : 1);
        } else {
            return false;
        }
    }
    if (pos != s.size()) return false;
    if (y < 1 || mo < 1 || mo > 12 || d < 1 || static_cast<unsigned>(d) > month_days(y, static_cast<unsigned>(mo)))
        return false;
    // 24:00:00 is the end of the day; a leap second counts as the next one.
    if (h > 24 || mi > 59 || sec > 60 || (h == 24 && (mi != 0 || sec != 0))) return false;
    seconds = civil_seconds(y, mo, d, h, mi, sec) - offset * 60 + (round_up ? 1 : 0);
    return true;
}

namespace {

// A value in thousand-millionths written as "[-]d.ddddddddd".
void put_scaled(std::string& out, std::int64_t k) {
    if (k < 0) {
        out += '-';
        k = -k;
    }
    // Digits from the last one back, into one buffer appended at once: two
    // coordinates of every point come through here.
    char buf[32];
    char* end = buf + sizeof buf;
    char* p = end;
    std::uint64_t v = static_cast<std::uint64_t>(k);
    for (int i = 0; i < 9; ++i, v /= 10) *--p = static_cast<char>('0' + v % 10);
    *--p = '.';
    do {
        *--p = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v != 0);
    out.append(p, end);
}

}  // namespace

void put_coordinate(std::string& out, double deg, double limit) {
    if (!std::isfinite(deg)) deg = 0;
    // In thousand-millionths. k / 1e9 divides two exact doubles, so it is
    // the correctly rounded value of the text, the very double a reader
    // gets from it. The semicircles are those the receiver records, without
    // folding +180 onto -180.
    std::int64_t k = std::llround(deg * 1e9);
    std::int64_t want = degrees_to_semicircles(deg, limit);
    std::int64_t got = degrees_to_semicircles(static_cast<double>(k) / 1e9, limit);
    if (got != want) k += got < want ? 1 : -1;
    put_scaled(out, k);
}

}  // namespace core
