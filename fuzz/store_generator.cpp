// SPDX-License-Identifier: MIT
#include "store_generator.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace roundtrip {

namespace {

// Reads the bytes in turn, and zeros once they are used up.
class Source {
public:
    Source(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    unsigned byte() { return at_ < size_ ? data_[at_++] : 0; }
    unsigned below(unsigned n) { return n ? byte() % n : 0; }
    unsigned word() { return byte() | byte() << 8 | byte() << 16; }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

// The pieces of texts: letters of several scripts, a combining mark, an
// emoji, blanks, punctuation the formats treat specially (comma, quote,
// the XML characters). No control characters and no Ñ, which OziExplorer
// files use for a comma.
constexpr std::string_view pieces[] = {
    "a",  "Z",  "7",  " ", "-", ",", "\"", "<&>", "caf\xC3\xA9", "\xC3\x9F", "Z\xC3\xBCrich",
    "\xD0\x96", "\xD0\x9C\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD0\xB0",  // Ж Москва
    "\xCE\xA9\xCE\xBB",                                            // Ωλ
    "\xE6\x9D\xB1\xE4\xBA\xAC",                                    // 東京
    "\xF0\x9F\x9A\x97",                                            // 🚗
    "e\xCC\x81",                                                   // e and a combining acute
    "Parking", "RPT001", ";", "'",
};

std::string text(Source& in, const std::vector<std::string>& names) {
    unsigned kind = in.below(8);
    if (kind == 0) return "";
    if (kind == 1 && !names.empty()) return names[in.below(static_cast<unsigned>(names.size()))];  // a name again
    std::string t;
    for (unsigned n = 1 + in.below(5); n > 0; --n) t += pieces[in.below(std::size(pieces))];
    return t;
}

// Positions on a grid of 1e-5 degrees, which every format writes exactly.
double degrees(Source& in, int limit) {
    long steps = static_cast<long>(in.word() % (static_cast<unsigned>(limit) * 2 * 1000)) - limit * 1000;
    return static_cast<double>(steps) / 1000 + static_cast<double>(in.below(100)) / 100000;
}

void values(Source& in, core::Waypoint& w, bool track_point) {
    switch (in.below(4)) {
    case 0: break;  // none
    case 1: w.set_alt(0); break;
    default: w.set_alt(static_cast<double>(static_cast<int>(in.word() % 9500) - 500)); break;
    }
    switch (in.below(4)) {
    case 0: break;
    case 1: w.set_time(0); break;  // 1970-01-01 00:00:00 is a time
    default: w.set_time(static_cast<std::int64_t>(in.word()) * 160 - 1'000'000'000); break;
    }
    if (track_point) {
        if (in.below(2)) w.set_heart_rate(static_cast<std::uint16_t>(in.below(3) == 0 ? 0 : in.byte() + 1));
        if (in.below(2)) w.set_cadence(static_cast<std::uint16_t>(in.below(256)));
    }
    if (in.below(3) == 0) w.extra().temperature = static_cast<double>(static_cast<int>(in.below(80)) - 30);
    if (in.below(3) == 0) w.extra().depth = static_cast<double>(in.below(50));
    if (!track_point && in.below(3) == 0) w.extra().proximity = static_cast<double>(in.below(500));
}

}  // namespace

void generate_store(core::Store& s, const std::uint8_t* data, std::size_t size) {
    Source in(data, size);
    const core::Name wgs84 = s.names.intern("WGS84");
    std::vector<std::string> names;
    auto point = [&](bool track_point) {
        core::Waypoint* w = s.new_waypoint();
        w->lat = degrees(in, 89);
        w->lon = degrees(in, 179);
        w->datum = wgs84;
        w->coord_kind = core::COORD_LATLON;
        if (!track_point || in.below(4) == 0) {
            std::string name = text(in, names);
            if (!name.empty() && !track_point) names.push_back(name);
            w->name = s.text(name);
            w->comment = s.text(text(in, names));
            w->name_quoted = w->comment_quoted = true;
            if (in.below(3) == 0) w->extra().description = text(in, names);
        }
        values(in, *w, track_point);
        return w;
    };
    for (unsigned n = in.below(7); n > 0; --n) s.waypoint_list.push_back(point(false));
    for (unsigned n = in.below(4); n > 0; --n) {
        core::Route* r = s.new_route();
        r->number = static_cast<int>(s.route_list.size()) + 1;
        r->name = s.text(text(in, names));
        r->name_quoted = true;
        for (unsigned k = 1 + in.below(5); k > 0; --k) {
            // A waypoint of the list, or a point of its own.
            if (!s.waypoint_list.empty() && in.below(3) == 0)
                r->points.push_back(s.waypoint_list[in.below(static_cast<unsigned>(s.waypoint_list.size()))]);
            else
                r->points.push_back(point(false));
        }
        s.route_list.push_back(r);
    }
    for (unsigned n = in.below(4); n > 0; --n) {
        core::Track* t = s.new_track();
        t->number = static_cast<int>(s.track_list.size());
        t->name = s.text(text(in, names));
        t->name_quoted = true;
        for (unsigned k = 1 + in.below(6); k > 0; --k) {
            core::Waypoint* p = point(true);
            p->new_segment = t->points.empty() || in.below(4) == 0;
            t->points.push_back(p);
        }
        s.track_list.push_back(t);
    }
}

}  // namespace roundtrip
