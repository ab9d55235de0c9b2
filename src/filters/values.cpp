// SPDX-License-Identifier: MIT
#include "filters/values.hpp"

#include <cctype>
#include <cmath>
#include <limits>
#include <string>

#include "core/local_time.hpp"
#include "numtext/read.hpp"

namespace filters {

namespace {

// A decimal number at the start of `t` (digits, optional fraction);
// `t` is advanced past it.
std::optional<double> leading_number(std::string_view& t) {
    std::size_t i = 0;
    while (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i]))) ++i;
    std::size_t int_end = i;
    if (i < t.size() && t[i] == '.') {
        ++i;
        while (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i]))) ++i;
    }
    // No digit was seen: an empty text leaves i at 0 and a lone "." leaves it at 1. ".5" reaches i
    // = 2 and passes, and "5." passes through int_end.
    if (int_end == 0 && i <= 1) return std::nullopt;
    // strtod needs a terminated string and would also take an exponent or hex digits, so it gets
    // only the characters scanned above. "1e5" therefore yields 1 and leaves "e5", which
    // parse_distance refuses as a unit.
    std::string digits(t.substr(0, i));
    t.remove_prefix(i);
    char* end = nullptr;
    double v = std::strtod(digits.c_str(), &end);
    if (!std::isfinite(v)) return std::nullopt;
    return v;
}

// A run of digits of exactly `n` characters.
std::optional<int> digits(std::string_view& t, std::size_t n) {
    // On failure `t` stays as it was, since it is advanced only after all n characters proved to
    // be digits.
    if (t.size() < n) return std::nullopt;
    int v = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (!std::isdigit(static_cast<unsigned char>(t[i]))) return std::nullopt;
        v = v * 10 + (t[i] - '0');
    }
    t.remove_prefix(n);
    return v;
}

// Consumes `c` only when it comes next, so that calls can be chained to try one separator after
// another.
bool take(std::string_view& t, char c) {
    if (t.empty() || t.front() != c) return false;
    t.remove_prefix(1);
    return true;
}

}  // namespace

std::optional<double> parse_distance(std::string_view t) {
    auto v = leading_number(t);
    if (!v) return std::nullopt;
    struct Unit {
        std::string_view name;
        double metres;
    };
    // The whole rest must equal a unit, so the order of this table does not matter: "2.5km" leaves
    // "km" and gives 2500, "5 m" leaves " m" and fails. The empty name stands for a bare number.
    static constexpr Unit units[] = {{"", 1}, {"m", 1}, {"km", 1000}, {"ft", 0.3048}, {"mi", 1609.344}, {"nm", 1852}};
    for (const Unit& u : units)
        if (t == u.name) return *v * u.metres;
    return std::nullopt;
}

std::optional<std::int64_t> parse_duration(std::string_view t, bool sign) {
    bool negative = false;
    if (sign && !t.empty() && (t.front() == '+' || t.front() == '-')) {
        negative = t.front() == '-';
        t.remove_prefix(1);
    }
    // An empty text and a lone sign both end here.
    if (t.empty()) return std::nullopt;
    struct Unit {
        std::string_view name;
        std::int64_t seconds;
    };
    // Longest names first, so that "min" is not read as "m".
    static constexpr Unit units[] = {{"min", 60}, {"s", 1}, {"h", 3600}, {"d", 86400}, {"w", 604800}};
    // Beyond this a time is no longer a date a file can hold.
    constexpr std::int64_t limit = std::int64_t{1} << 50;
    std::int64_t total = 0;
    while (!t.empty()) {
        std::size_t n = 0;
        while (n < t.size() && std::isdigit(static_cast<unsigned char>(t[n]))) ++n;
        // Fifteen digits stay below `limit` (about 1.13e15), so the count fits in 64 bits before
        // any scaling.
        if (n == 0 || n > 15) return std::nullopt;
        std::int64_t count = 0;
        if (numtext::read_integer(t.substr(0, n), count) != numtext::Status::ok) return std::nullopt;
        t.remove_prefix(n);
        // A scale of 0 means that no unit was found yet. A number without unit passes only while
        // the total is 0, so "90" is 90 seconds and "1h30" is refused.
        std::int64_t scale = 0;
        if (t.empty() && total == 0) scale = 1;  // a bare number: seconds
        for (const Unit& u : units)
            if (!scale && t.substr(0, u.name.size()) == u.name) {
                scale = u.seconds;
                t.remove_prefix(u.name.size());
            }
        // Dividing the limit keeps the product below from overflowing. "1h30min" adds 3600 and
        // then 1800, which makes 5400.
        if (!scale || count > limit / scale) return std::nullopt;
        total += count * scale;
        if (total > limit) return std::nullopt;
    }
    return negative ? -total : total;
}

std::optional<Gap> parse_gap(std::string_view t) {
    Gap g;
    if (t == "day") {
        g.kind = Gap::day;
        return g;
    }
    // Durations are tried first. "5min" is a time of 300 seconds; "5m" fails here, since m is no
    // duration unit, and becomes 5 metres below; "1d" is 86400 seconds, not a change of date as
    // "day" is.
    if (auto s = parse_duration(t, false); s && t.find_first_not_of("0123456789") != std::string_view::npos) {
        g.kind = Gap::time;
        g.seconds = *s;
        return g;
    }
    // A bare number would be ambiguous between seconds and metres.
    if (t.find_first_not_of("0123456789.") == std::string_view::npos) return std::nullopt;
    if (auto m = parse_distance(t)) {
        g.kind = Gap::distance;
        g.metres = *m;
        return g;
    }
    return std::nullopt;
}

std::optional<std::int64_t> parse_time(std::string_view t, bool end, core::LocalClock& clock) {
    auto year = digits(t, 4);
    if (!year || !take(t, '-')) return std::nullopt;
    auto month = digits(t, 2);
    if (!month || !take(t, '-')) return std::nullopt;
    auto day = digits(t, 2);
    if (!day || *month < 1 || *month > 12 || *day < 1 || *day > 31) return std::nullopt;
    // The day must exist: 2023-02-30 is not a date.
    std::int64_t days_check = core::civil_seconds(*year, *month, *day, 0, 0, 0);
    core::CivilTime back = core::civil_time(days_check);
    if (back.day != *day || back.month != *month) return std::nullopt;
    int hour = 0, minute = 0, second = 0;
    bool date_only = t.empty();
    if (!date_only) {
        if (!take(t, 'T') && !take(t, ' ')) return std::nullopt;
        auto h = digits(t, 2);
        if (!h || !take(t, ':')) return std::nullopt;
        auto m = digits(t, 2);
        if (!m) return std::nullopt;
        hour = *h;
        minute = *m;
        if (take(t, ':')) {
            auto s = digits(t, 2);
            if (!s) return std::nullopt;
            second = *s;
            if (take(t, '.') || take(t, ',')) {
                std::size_t n = 0;
                while (n < t.size() && std::isdigit(static_cast<unsigned char>(t[n]))) ++n;
                if (n == 0) return std::nullopt;
                t.remove_prefix(n);
            }
        }
        // 24:00:00 is allowed as the end of a day and second 60 as a leap second, but 24:00:01 is
        // not.
        if (hour > 24 || minute > 59 || second > 60 || (hour == 24 && (minute || second))) return std::nullopt;
    }
    std::int64_t civil = core::civil_seconds(*year, *month, *day, hour, minute, second);
    if (date_only && end) civil += 86399;
    if (t.empty()) return clock.to_utc(civil);
    if (t == "Z") return civil;
    // `t` is not empty here, so front() is valid; the sign must be read before take() removes it.
    bool west = t.front() == '-';
    if (!take(t, '+') && !take(t, '-')) return std::nullopt;
    auto oh = digits(t, 2);
    if (!oh) return std::nullopt;
    take(t, ':');
    int om = 0;
    if (!t.empty()) {
        auto m = digits(t, 2);
        if (!m || !t.empty()) return std::nullopt;
        om = *m;
    }
    if (*oh > 23 || om > 59) return std::nullopt;
    // Zones east of Greenwich are ahead of UTC, so the offset is subtracted: 10:00-05:00 has an
    // offset of -18000 and gives 15:00 UTC.
    std::int64_t offset = (*oh * 3600 + om * 60) * (west ? -1 : 1);
    return civil - offset;
}

}  // namespace filters
