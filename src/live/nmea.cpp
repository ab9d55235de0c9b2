// SPDX-License-Identifier: MIT
#include "live/nmea.hpp"

#include <cmath>
#include <cstdio>
#include <ctime>

#include "core/messages.hpp"

namespace live {

namespace {

// Builds the NMEA sentences of one fix as a single string. nmea_sentences() first turns the time,
// position, speed and course into field text, which the sentences share, then passes each body to
// nmea_sentence() for its frame and checksum. An absent value becomes an empty field with its
// commas kept, since readers find fields by position. The factor here turns metres per second into
// knots: 10 m/s is 19.44.
constexpr double knots_per_mps = 3600.0 / 1852.0;

// "hhmmss.ss" and "ddmmyy" of the fix's time; empty fields without one.
struct TimeFields {
    std::string time, date;
};
TimeFields time_fields(const Fix& f) {
    TimeFields t;
    if (!f.time_ms) return t;
    std::int64_t ms = *f.time_ms;
    std::time_t secs = static_cast<std::time_t>(ms / 1000);
    std::tm tm{};
    if (!gmtime_r(&secs, &tm)) return t;
    // Hundredths are cut, not rounded: 999 ms gives .99, where rounding would need a carry into
    // the seconds.
    t.time = core::format("%02d%02d%02d.%02d", tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(ms % 1000 / 10));
    t.date = core::format("%02d%02d%02d", tm.tm_mday, tm.tm_mon + 1, tm.tm_year % 100);
    return t;
}

// "ddmm.mmmmmm,N" or "dddmm.mmmmmm,E": six decimals of a minute (2 mm),
// rounded once so that 59.9999999' carries into the degrees.
std::string angle_fields(std::optional<double> value, int degree_digits, char positive, char negative) {
    // The lone comma keeps the places of both the angle and its hemisphere letter.
    if (!value) return ",";
    double v = *value;
    // Whole millionths of a minute, taken without the sign, which only picks the letter: 48.5
    // degrees is 2910000000, so 48 degrees and a rest of 30000000, written 4830.000000.
    auto micro_min = static_cast<long long>(std::llround(std::fabs(v) * 60e6));
    long long deg = micro_min / 60000000, rest = micro_min % 60000000;
    return core::format("%0*lld%02lld.%06lld,%c", degree_digits, deg, rest / 1000000, rest % 1000000,
                        v < 0 ? negative : positive);
}

std::string number(std::optional<double> v, int decimals) {
    if (!v) return "";
    return core::format("%.*f", decimals, *v);
}

char mode_indicator(const Fix& f) { return !f.has_fix() ? 'N' : f.differential ? 'D' : 'A'; }

// NMEA's numbers of SBAS satellites are their PRN less 87 (33 for PRN 120).
int nmea_prn(int svid) { return svid >= 120 && svid <= 158 ? svid - 87 : svid; }

}  // namespace

std::string nmea_sentence(std::string_view body) {
    unsigned sum = 0;
    for (char c : body) sum ^= static_cast<unsigned char>(c);
    std::string s;
    // The six bytes beyond the body are the dollar sign, the asterisk, two checksum digits, CR and
    // LF.
    s.reserve(body.size() + 6);
    s += '$';
    s += body;
    s += core::format("*%02X\r\n", sum & 0xFF);
    return s;
}

std::string nmea_sentences(const Fix& f, const SatelliteView* sats) {
    const bool fix = f.has_fix();
    const TimeFields t = time_fields(f);
    const std::string lat = angle_fields(f.lat, 2, 'N', 'S');
    const std::string lon = angle_fields(f.lon, 3, 'E', 'W');
    // These stay empty without a fix or a speed, and RMC and VTG then send blank fields, not
    // zeros.
    std::optional<double> knots, kmh, track;
    if (fix && f.speed) {
        knots = *f.speed * knots_per_mps;
        kmh = *f.speed * 3.6;
        // A course that rounds to 360.0 is 0.0.
        if (f.track) track = *f.track >= 359.95 ? 0.0 : *f.track;
    }
    const char mode = mode_indicator(f);
    std::string out;

    out += nmea_sentence(core::format("GPRMC,%s,%c,%s,%s,%s,%s,%s,,,%c", t.time.c_str(), fix ? 'A' : 'V', lat.c_str(),
                                      lon.c_str(), number(knots, 2).c_str(), number(track, 1).c_str(), t.date.c_str(),
                                      mode));

    // GGA's quality: 0 no fix, 1 a plain fix, 2 a differential one.
    int quality = !fix ? 0 : f.differential ? 2 : 1;
    int count = 0;
    if (sats) count = sats->used();
    else if (fix) count = f.mode == FixMode::three_d ? 4 : 3;
    // A unit letter M goes out only with its value. The dilution field and the two last ones, for
    // differential corrections, are left empty.
    out += nmea_sentence(core::format("GPGGA,%s,%s,%s,%d,%02d,,%s,%s,%s,%s,,", t.time.c_str(), lat.c_str(),
                                      lon.c_str(), quality, count, number(f.alt_msl, 2).c_str(),
                                      f.alt_msl ? "M" : "", number(fix ? f.geoid_sep : std::nullopt, 2).c_str(),
                                      fix && f.geoid_sep ? "M" : ""));

    std::string used;
    int slots = 0;
    if (sats)
        for (std::size_t i = 0; i < sats->count; ++i)
            if (sats->sats[i].used && slots < 12) {
                used += core::format("%02d,", nmea_prn(sats->sats[i].svid));
                ++slots;
            }
    // GSA has twelve satellite places whatever the number used: with five used, seven bare commas
    // fill the rest. The format below then adds three empty dilution fields.
    for (; slots < 12; ++slots) used += ',';
    // FixMode's values 1, 2 and 3 are GSA's own codes, so renumbering the enum would change this
    // sentence.
    out += nmea_sentence(core::format("GPGSA,A,%d,%s,,", static_cast<int>(f.mode), used.c_str()));

    out += nmea_sentence(core::format("GPVTG,%s,T,,M,%s,N,%s,K,%c", number(track, 1).c_str(),
                                      number(knots, 2).c_str(), number(kmh, 2).c_str(), mode));

    if (sats) {
        std::size_t n = sats->count;
        // Four satellites to a message, rounded up: 9 make (9 + 3) / 4 = 3 messages, the last
        // holding one. A record with no satellites still sends one message with a count of 00.
        std::size_t messages = n == 0 ? 1 : (n + 3) / 4;
        for (std::size_t m = 0; m < messages; ++m) {
            std::string body = core::format("GPGSV,%zu,%zu,%02zu", messages, m + 1, n);
            for (std::size_t i = m * 4; i < n && i < m * 4 + 4; ++i) {
                const Satellite& s = sats->sats[i];
                std::string snr;
                // Capped at 99 to fit the two-digit field; a satellite not tracked gets an empty
                // field, which differs from a level of 00.
                if (s.tracked) snr = core::format("%02ld", std::lround(std::fmin(s.snr_db, 99)));
                // A direction off the sky is left out rather than sent on.
                std::string el = s.elevation <= 90 ? core::format("%02d", s.elevation) : "";
                std::string az = s.azimuth < 360 ? core::format("%03d", s.azimuth) : "";
                body += core::format(",%02d,%s,%s,%s", nmea_prn(s.svid), el.c_str(), az.c_str(), snr.c_str());
            }
            out += nmea_sentence(body);
        }
    }
    return out;
}

}  // namespace live
