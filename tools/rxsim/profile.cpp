// SPDX-License-Identifier: MIT
#include "profile.hpp"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>

namespace rxsim {

namespace {

// Turns the text of a profile into the scripts that a simulated unit answers with. Each line is
// split into words and handled by its first word: settings go straight into the Profile, an 'on'
// line picks the script to fill, and the other directives each build one packet and append it
// there, with numbers stored low byte first. State carries over from line to line, so an 'on' line
// must come before its packets, and the link line before any time or position. The first error
// ends the reading and leaves the profile filled up to that point.
void put16(std::vector<std::uint8_t>& v, int x) {
    v.push_back(static_cast<std::uint8_t>(x & 0xFF));
    v.push_back(static_cast<std::uint8_t>((x >> 8) & 0xFF));
}

// The bits are copied out and then shifted, so the lowest byte comes first whatever the byte order
// of the host.
void put_double(std::vector<std::uint8_t>& v, double d) {
    std::uint64_t bits;
    std::memcpy(&bits, &d, sizeof bits);
    for (int i = 0; i < 8; ++i) v.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
}

// The UTC date and time `weeks` weeks before now.
void clock_behind(long weeks, int& y, int& mo, int& da, int& h, int& mi, int& s) {
    // Whole weeks keep the weekday and the UTC time of day: 1024 weeks go back exactly 7168 days.
    std::time_t t = std::time(nullptr) - static_cast<std::time_t>(weeks) * 7 * 24 * 3600;
    std::tm tm{};
    gmtime_r(&t, &tm);
    y = tm.tm_year + 1900;
    mo = tm.tm_mon + 1;
    da = tm.tm_mday;
    h = tm.tm_hour;
    mi = tm.tm_min;
    s = tm.tm_sec;
}

// Words of a line; "..." is one word without its quotes.
bool split(const std::string& line, std::vector<std::string>& words, std::string& error) {
    words.clear();
    std::size_t i = 0;
    while (i < line.size()) {
        char c = line[i];
        if (c == '#') break;
        if (c == ' ' || c == '\t' || c == '\r') {
            ++i;
            continue;
        }
        if (c == '"') {
            // Everything up to the next quote is kept as it stands, spaces and '#' included, and
            // "" gives an empty word. There is no escape, so a text cannot hold a quote.
            std::size_t end = line.find('"', i + 1);
            if (end == std::string::npos) {
                error = "unterminated string";
                return false;
            }
            words.push_back(line.substr(i + 1, end - i - 1));
            i = end + 1;
            continue;
        }
        // A '#' ends a bare word even without a space before it: 12#x gives the word 12, and the
        // next turn of the loop stops at the '#'. A quote inside a bare word is an ordinary
        // character.
        std::size_t end = line.find_first_of(" \t\r#", i);
        if (end == std::string::npos) end = line.size();
        words.push_back(line.substr(i, end - i));
        i = end;
    }
    return true;
}

// Decimal, or hexadecimal with 0x; never octal (protocol numbers are 010).
bool number(const std::string& w, long& out, int base = 0) {
    char* end = nullptr;
    bool hex = w.size() > 2 && w[0] == '0' && (w[1] == 'x' || w[1] == 'X');
    out = std::strtol(w.c_str(), &end, hex ? 16 : base ? base : 10);
    // The whole word must be used up, so 12a fails, and so does a lone 0x, which is read as
    // decimal and stops at the x. Quotes can give an empty word, which strtol alone would let
    // through as 0.
    return !w.empty() && *end == '\0';
}

// Joins the words before pairing the digits, so spacing carries no meaning: 1 2 34 gives the bytes
// 12 34. An odd number of digits fails; no words at all give an empty packet.
bool hex_bytes(const std::vector<std::string>& words, std::size_t from, std::vector<std::uint8_t>& out) {
    std::string digits;
    for (std::size_t i = from; i < words.size(); ++i) digits += words[i];
    if (digits.size() % 2) return false;
    for (std::size_t i = 0; i < digits.size(); i += 2) {
        char pair[3] = {digits[i], digits[i + 1], 0};
        char* end = nullptr;
        long b = std::strtol(pair, &end, 16);
        // strtol also takes a sign or a space in front, so without the digit test +5 would pass as
        // 05. A bad second character shows in `end`.
        if (*end != '\0' || !std::isxdigit(static_cast<unsigned char>(pair[0]))) return false;
        out.push_back(static_cast<std::uint8_t>(b));
    }
    return true;
}

}  // namespace

bool read_profile(const std::string& path, Profile& p, std::string& error, std::size_t max_data) {
    std::ifstream in(path);
    if (!in) {
        error = "cannot open " + path;
        return false;
    }
    // Null until the first 'on' line, then points into p at the script that packets are appended
    // to.
    Script* section = nullptr;
    std::string line;
    std::vector<std::string> w;
    int line_no = 0;
    auto fail = [&](const std::string& msg) {
        error = "line " + std::to_string(line_no) + ": " + msg;
        return false;
    };
    while (std::getline(in, line)) {
        ++line_no;
        std::string split_error;
        if (!split(line, w, split_error)) return fail(split_error);
        if (w.empty()) continue;
        const std::string& d = w[0];
        long n = 0;
        if (d == "link") {
            if (w.size() != 2 || (w[1] != "L001" && w[1] != "L002")) return fail("link L001 or L002");
            p.link = w[1] == "L002" ? 2 : 1;
        } else if (d == "resend_on_timeout") {
            p.resend_on_timeout = true;
        } else if (d == "on") {
            if (w.size() == 2 && w[1] == "product_request") {
                section = &p.product_request;
            } else if (w.size() == 3 && w[1] == "command" && number(w[2], n)) {
                // The condition has already set n. A number seen before gives its existing script,
                // so a repeated section adds to it; a new one makes an entry even if no packets
                // follow.
                section = &p.commands[static_cast<int>(n)];
            } else if (w.size() == 3 && w[1] == "packet" && number(w[2], n)) {
                section = &p.packets[static_cast<int>(n)];
            } else {
                return fail("on product_request | on command N | on packet ID");
            }
        } else {
            // Any word not handled above lands here, so before the first 'on' line even a misspelt
            // directive gets this message.
            if (!section) return fail("packet outside an 'on' section");
            ScriptPacket sp;
            if (d == "packet") {
                if (w.size() < 2 || !number(w[1], n) || n < 0 || n > 255) return fail("packet ID HEX...");
                sp.id = static_cast<std::uint8_t>(n);
                if (!hex_bytes(w, 2, sp.data)) return fail("bad hex data");
            } else if (d == "product" || d == "ext_product") {
                sp.id = d == "product" ? 255 : 248;
                std::size_t first = 1;
                if (d == "product") {
                    long id = 0, version = 0;
                    if (w.size() < 3 || !number(w[1], id) || !number(w[2], version))
                        return fail("product ID VERSION \"text\"...");
                    put16(sp.data, static_cast<int>(id));
                    put16(sp.data, static_cast<int>(version));
                    first = 3;
                }
                // Each text is closed by a zero byte, the last one too: product 130 250 "A" gives
                // 82 00 FA 00 41 00.
                for (std::size_t i = first; i < w.size(); ++i) {
                    sp.data.insert(sp.data.end(), w[i].begin(), w[i].end());
                    sp.data.push_back(0);
                }
            } else if (d == "protocols") {
                sp.id = 253;
                for (std::size_t i = 1; i < w.size(); ++i) {
                    // An entry is one character followed by a number: A010 gives 41 0A 00.
                    if (w[i].size() < 2 || !number(w[i].substr(1), n)) return fail("protocol entry " + w[i]);
                    sp.data.push_back(static_cast<std::uint8_t>(w[i][0]));
                    put16(sp.data, static_cast<int>(n));
                }
            } else if (d == "time") {
                int y, mo, da, h, mi, s;
                if (w.size() == 3 && w[1] == "now-weeks") {
                    // A clock that many weeks behind the computer's, as a
                    // unit with the week-number rollover has it.
                    if (!number(w[2], n) || n < 0) return fail("time now-weeks N");
                    clock_behind(n, y, mo, da, h, mi, s);
                } else if (w.size() != 3 || std::sscanf(w[1].c_str(), "%d-%d-%d", &y, &mo, &da) != 3 ||
                           std::sscanf(w[2].c_str(), "%d:%d:%d", &h, &mi, &s) != 3) {
                    return fail("time YYYY-MM-DD HH:MM:SS | time now-weeks N");
                }
                // The link known at this line decides the ID; a link line further down does not
                // change packets already built.
                sp.id = p.link == 2 ? 20 : 14;
                sp.data = {static_cast<std::uint8_t>(mo), static_cast<std::uint8_t>(da)};
                put16(sp.data, y);
                put16(sp.data, h);
                sp.data.push_back(static_cast<std::uint8_t>(mi));
                sp.data.push_back(static_cast<std::uint8_t>(s));
            } else if (d == "position") {
                if (w.size() != 3) return fail("position LAT LON (degrees)");
                sp.id = p.link == 2 ? 24 : 17;
                // Sent in radians, latitude first, as two doubles of 8 bytes.
                put_double(sp.data, std::strtod(w[1].c_str(), nullptr) * M_PI / 180);
                put_double(sp.data, std::strtod(w[2].c_str(), nullptr) * M_PI / 180);
            } else {
                return fail("unknown directive " + d);
            }
            // Tested once the data is whole, so one check covers each kind of packet. Exactly
            // max_data bytes still pass.
            if (sp.data.size() > max_data) return fail("more than " + std::to_string(max_data) + " data bytes");
            section->push_back(std::move(sp));
        }
    }
    return true;
}

}  // namespace rxsim
