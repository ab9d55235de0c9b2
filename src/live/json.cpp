// SPDX-License-Identifier: MIT
#include "live/json.hpp"

#include <ctime>

#include "core/messages.hpp"

namespace live {

// Turns a fix into one JSON line by appending to a string: json_tpv() opens with the class and the
// escaped device, adds the values that are present, then `extra` and the closing brace.
// iso_time_ms() gives gmtime_r the whole seconds and prints the remainder as three digits, so 1500
// becomes 1970-01-01T00:00:01.500Z; it returns an empty string when the conversion fails.
std::string iso_time_ms(std::int64_t unix_ms) {
    std::time_t secs = static_cast<std::time_t>(unix_ms / 1000);
    std::tm tm{};
    if (!gmtime_r(&secs, &tm)) return "";
    return core::format("%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                        tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(unix_ms % 1000));
}

std::string json_string(std::string_view text) {
    std::string s = "\"";
    for (char c : text) {
        // Where char is signed, UTF-8 bytes from 0x80 up are negative and would pass for control
        // characters in the test below.
        auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            s += '\\';
            s += c;
        } else if (u < 0x20) {
            s += core::format("\\u%04x", u);
        } else {
            s += c;
        }
    }
    return s + "\"";
}

std::string json_tpv(const Fix& f, std::string_view device, std::string_view extra) {
    std::string s = "{\"class\":\"TPV\",\"device\":" + json_string(device);
    s += core::format(",\"mode\":%d", static_cast<int>(f.mode));
    if (f.has_fix() && f.differential) s += ",\"status\":2";
    if (f.time_ms) s += ",\"time\":\"" + iso_time_ms(*f.time_ms) + "\"";
    // Each field brings its own leading comma, which works because class and device are written
    // before it.
    auto field = [&s](const char* name, const std::optional<double>& v, int decimals) {
        if (v) s += core::format(",\"%s\":%.*f", name, decimals, *v);
    };
    field("lat", f.lat, 9);
    field("lon", f.lon, 9);
    field("altHAE", f.alt_hae, 3);
    field("altMSL", f.alt_msl, 3);
    field("geoidSep", f.geoid_sep, 3);
    field("eph", f.eph, 3);
    field("epv", f.epv, 3);
    field("sep", f.sep, 3);
    field("velN", f.vel_n, 3);
    field("velE", f.vel_e, 3);
    field("velD", f.vel_d, 3);
    field("speed", f.speed, 3);
    field("track", f.track, 4);
    s += extra;
    s += "}\n";
    return s;
}

}  // namespace live
