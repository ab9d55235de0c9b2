// SPDX-License-Identifier: MIT
// OziExplorer dates and WP+ dates and times are local standard time: in
// every zone the zone's standard offset at the instant (summer time left
// out, the zone's history kept), read back exactly to the instant written;
// or UTC, when asked. Each test sets the zones itself.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "../ozi/ozi_test_support.hpp"
#include "../wpplus/wpplus_support.hpp"
#include "core/local_time.hpp"
#include "formats/ozi/writer.hpp"
#include "process.hpp"

namespace {

// Zones whose offset changed since 1970 (Lisbon, Singapore, Apia, Lord
// Howe), with summer time of 30 minutes (Lord Howe), south of the equator
// (Apia until 2021, Lord Howe) and the plain ones.
const char* const zones[] = {"UTC",          "Europe/London",    "Europe/Lisbon",      "Asia/Singapore",
                             "Pacific/Apia", "America/New_York", "Australia/Lord_Howe"};

// Sets TZ for its lifetime.
class Zone {
public:
    explicit Zone(const char* tz) {
        const char* old = std::getenv("TZ");
        had_ = old != nullptr;
        if (had_) old_ = old;
        setenv("TZ", tz, 1);
        tzset();
    }
    ~Zone() {
        if (had_)
            setenv("TZ", old_.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    bool had_ = false;
    std::string old_;
};

// "YYYY-MM-DD hh:mm:ss" of the C library's local time of `t`.
std::string wall(std::int64_t t) {
    std::time_t tt = static_cast<std::time_t>(t);
    std::tm tm{};
    localtime_r(&tt, &tm);
    char buf[40];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                  tm.tm_hour, tm.tm_min, tm.tm_sec);
    return buf;
}

// "YYYY-MM-DD hh:mm:ss" of local standard time at `t`.
std::string standard(std::int64_t t) {
    core::LocalClock clock(core::TimeBasis::standard);
    core::CivilTime c = core::civil_time(clock.to_local(t));
    char buf[48];
    std::snprintf(buf, sizeof buf, "%04lld-%02d-%02d %02d:%02d:%02d", static_cast<long long>(c.year), c.month, c.day,
                  c.hour, c.minute, c.second);
    return buf;
}

// A store with one track through `times`.
void track_through(core::Store& s, const std::vector<std::int64_t>& times) {
    core::Track* t = s.new_track();
    t->name = "T";
    for (std::int64_t time : times) {
        core::Waypoint* p = s.new_waypoint();
        p->lat = 47.5;
        p->lon = 8.25;
        p->set_time(time);
        t->points.push_back(p);
    }
    t->points.front()->new_segment = true;
    s.track_list.push_back(t);
}

std::string write_plt(core::Store& s, core::TimeBasis basis = core::TimeBasis::standard) {
    testsupport::TempDir dir;
    core::Reporter rep(stderr);
    formats::WriteOptions o;
    o.config.ozi_time = basis;
    o.file = dir.file("t");
    formats::ozi::write_ozi(rep, s, testsupport::selection(rep, s, core::Format::ozi), o);
    return dir.read("t.plt");
}

std::vector<std::int64_t> ozi_times(const std::string& plt) {
    ozitest::ReadResult r;
    ozitest::read_text(r, plt, "t.plt");
    EXPECT_EQ(r.result, 0) << r.err;
    std::vector<std::int64_t> out;
    for (const core::Track* t : r.store.track_list)
        for (const core::Waypoint* p : t->points) out.push_back(p->time);
    return out;
}

std::string write_wpp(core::Store& s) {
    testsupport::WriteRequest req = wpptest::all();
    req.select.waypoints = req.select.routes = false;
    return wpptest::write_text(s, req).out;
}

std::vector<std::int64_t> wpp_times(const std::string& text) {
    core::Store back;
    auto res = wpptest::read_text(back, text);
    EXPECT_EQ(res.status, 0) << res.err;
    std::vector<std::int64_t> out;
    for (const core::Track* t : back.track_list)
        for (const core::Waypoint* p : t->points) out.push_back(p->time);
    return out;
}

std::string field(const std::string& line, int n) {  // 0-based, comma-separated
    std::size_t start = 0;
    for (int i = 0; i < n; ++i) start = line.find(',', start) + 1;
    return line.substr(start, line.find(',', start) - start);
}

std::string last_line(const std::string& text) {
    std::size_t end = text.size() - 1;
    return text.substr(text.rfind('\n', end - 1) + 1, end - text.rfind('\n', end - 1) - 1);
}

TEST(LocalTime, ZoneTableOfWrittenDates) {
    struct Case {
        const char* tz;
        std::int64_t utc;
        const char* wall;  // local standard time of `utc` in `tz`
    } cases[] = {
        {"UTC", 1593604800, "2020-07-01 12:00:00"},
        {"Europe/London", 1593604800, "2020-07-01 12:00:00"},  // summer time left out
        {"Europe/London", 158068800, "1975-01-04 12:00:00"},
        // The hour the clocks go back: two instants, two local times.
        {"Europe/London", 1729990800, "2024-10-27 01:00:00"},
        {"Europe/London", 1729992600, "2024-10-27 01:30:00"},
        {"Europe/London", 1729987200, "2024-10-27 00:00:00"},
        {"Europe/Lisbon", 1593604800, "2020-07-01 12:00:00"},
        {"Europe/Lisbon", 158068800, "1975-01-04 13:00:00"},  // on central European time then
        {"Asia/Singapore", 1593604800, "2020-07-01 20:00:00"},
        {"Asia/Singapore", 158068800, "1975-01-04 19:30:00"},
        {"Pacific/Apia", 1593604800, "2020-07-02 01:00:00"},
        {"Pacific/Apia", 1578830400, "2020-01-13 01:00:00"},  // summer time (+14) left out: +13
        {"Pacific/Apia", 158068800, "1975-01-04 01:00:00"},   // east of the date line then
        {"America/New_York", 1593604800, "2020-07-01 07:00:00"},
        {"America/New_York", 158068800, "1975-01-04 07:00:00"},
        {"Australia/Lord_Howe", 1593604800, "2020-07-01 22:30:00"},
        {"Australia/Lord_Howe", 1578830400, "2020-01-12 22:30:00"},  // summer time (+11) left out
    };
    for (const Case& c : cases) {
        Zone zone(c.tz);
        SCOPED_TRACE(std::string(c.tz) + " " + c.wall);
        int y, mo, d, h, mi, sec;
        ASSERT_EQ(std::sscanf(c.wall, "%d-%d-%d %d:%d:%d", &y, &mo, &d, &h, &mi, &sec), 6);
        core::Store s;
        track_through(s, {c.utc});

        std::string plt = write_plt(s);
        std::string line = last_line(plt);
        char date[32];
        std::snprintf(date, sizeof date, "%.7f", core::civil_seconds(y, mo, d, h, mi, sec) / 86400.0 + 25569);
        EXPECT_EQ(field(line, 4), std::string(" ") + date) << line;
        static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                             "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
        char text[40];
        std::snprintf(text, sizeof text, " %02d-%s-%02d", d, months[mo - 1], y % 100);
        EXPECT_EQ(field(line, 5), text) << line;
        EXPECT_EQ(ozi_times(plt), std::vector<std::int64_t>{c.utc});

        std::string wpp = write_wpp(s);
        char wp_date[40];
        std::snprintf(wp_date, sizeof wp_date, "%02d/%02d/%04d,%02d:%02d:%02d", mo, d, y, h, mi, sec);
        EXPECT_NE(wpp.find(wp_date), std::string::npos) << wpp;
        EXPECT_EQ(wpp_times(wpp), std::vector<std::int64_t>{c.utc});
    }
}

// Times around every change of offset from 1970 to 2030 in the zone in
// force: in steps of 7 minutes over five hours each side, and by single
// seconds at the change; and a few of 2020, for zones without changes.
std::vector<std::int64_t> times_around_changes(int& changes) {
    std::vector<std::int64_t> times;
    core::LocalClock clock;
    changes = 0;
    const std::int64_t start = 86400, end = 1893456000;  // 1970-01-02 .. 2030-01-01
    std::int64_t last = clock.offset(start);
    for (std::int64_t day = start; day < end; day += 21600) {
        std::int64_t o = clock.offset(day);
        if (o == last) continue;
        last = o;
        ++changes;
        // The change lies within the last six hours: find its second.
        std::int64_t lo = day - 21600, hi = day;
        while (hi - lo > 1) {
            std::int64_t mid = lo + (hi - lo) / 2;
            (clock.offset(mid) == o ? hi : lo) = mid;
        }
        for (std::int64_t t = hi - 5 * 3600; t < hi + 5 * 3600; t += 7 * 60 + 1) times.push_back(t);
        for (std::int64_t t = hi - 2; t <= hi + 2; ++t) times.push_back(t);
    }
    for (std::int64_t t = 0; t < 3; ++t) times.push_back(1593604800 + t * 40000);
    return times;
}

// Every change of offset from 1970 to 2030. A time comes back as itself:
// summer time leaves standard time alone. Only where a zone moved its
// standard offset back (Lisbon in 1996) does a local time name two instants,
// and the first one is read.
TEST(LocalTime, RoundTripAcrossEveryOffsetChange) {
    for (const char* tz : zones) {
        Zone zone(tz);
        SCOPED_TRACE(tz);
        int changes = 0;
        std::vector<std::int64_t> times = times_around_changes(changes);
        if (std::string(tz) != "UTC") {
            EXPECT_GT(changes, 0);
        }

        core::Store s;
        track_through(s, times);
        for (const char* format : {"OziExplorer", "WP+"}) {
            std::vector<std::int64_t> back =
                std::string(format) == "WP+" ? wpp_times(write_wpp(s)) : ozi_times(write_plt(s));
            ASSERT_EQ(back.size(), times.size()) << format;
            int repeated = 0;
            for (std::size_t i = 0; i < times.size(); ++i) {
                if (back[i] == times[i]) continue;
                ++repeated;
                EXPECT_TRUE(back[i] < times[i] && times[i] - back[i] <= 86400 &&
                            standard(back[i]) == standard(times[i]))
                    << format << ": " << times[i] << " (" << standard(times[i]) << ") read as " << back[i] << " ("
                    << standard(back[i]) << ")";
            }
            // The changes of standard offset are a handful among the many
            // changes of summer time.
            EXPECT_LE(repeated, static_cast<int>(times.size()) / 40) << format;
        }
    }
}

// The writers take offsets from a cache and break the time down by
// arithmetic: what they write must be the C library's breakdown of local
// standard time (UTC moved by the zone's standard offset), at every change
// of offset; and at the ends of the calendars (the years 1 and 9999) and
// beyond, where every writer refuses a year no file can take.
TEST(LocalTime, WrittenTextsAsTheCLibraryShowsThem) {
    const std::int64_t far[] = {-62135596800 - 86400, -62135596800 - 1, -62135596800 + 86400,
                                253402300799 - 86400, 253402300799 - 43200, 253402300800 + 86400,
                                999999999999999,      -999999999999999, 1, -1};
    // The lines of a track file or a WP+ file from the sixth or second on.
    auto lines = [](const std::string& text, int header) {
        std::vector<std::string> out;
        std::size_t pos = 0;
        for (int k = 0; k < header; ++k) pos = text.find('\n', pos) + 1;
        for (std::size_t end; (end = text.find('\n', pos)) != std::string::npos; pos = end + 1)
            out.push_back(text.substr(pos, end - pos));
        return out;
    };
    for (const char* tz : zones) {
        Zone zone(tz);
        SCOPED_TRACE(tz);
        int changes = 0;
        std::vector<std::int64_t> times = times_around_changes(changes);
        core::Store s;
        track_through(s, times);
        const std::vector<std::string> plt = lines(write_plt(s), 6);
        const std::vector<std::string> wpp = lines(write_wpp(s), 1);
        ASSERT_EQ(plt.size(), times.size());
        ASSERT_EQ(wpp.size(), times.size());
        core::LocalClock clock(core::TimeBasis::standard);
        times.insert(times.end(), std::begin(far), std::end(far));
        for (std::size_t i = 0; i < times.size(); ++i) {
            const std::int64_t local = times[i] + clock.offset(times[i]);
            std::time_t t = static_cast<std::time_t>(local);
            std::tm tm{};
            ASSERT_NE(gmtime_r(&t, &tm), nullptr) << times[i];
            char text[64];
            std::strftime(text, sizeof text, " %d-%b-%y, %H:%M:%S", &tm);
            const long long year = tm.tm_year + 1900LL;
            char wp_text[64];
            std::snprintf(wp_text, sizeof wp_text, "%02d/%02d/%04lld,%02d:%02d:%02d", tm.tm_mon + 1, tm.tm_mday, year,
                          tm.tm_hour, tm.tm_min, tm.tm_sec);
            char date[64];
            std::snprintf(date, sizeof date, "% 12.7Lf", static_cast<long double>(local) / 86400 + 25569);
            if (i < plt.size()) {
                EXPECT_EQ(field(plt[i], 5) + "," + field(plt[i], 6), text) << times[i];
                EXPECT_EQ(field(plt[i], 4), date) << times[i];
                EXPECT_EQ(field(wpp[i], 4) + "," + field(wpp[i], 5), wp_text) << times[i];
                continue;
            }
            // One at a time: a year beyond four digits is refused.
            core::Store one;
            track_through(one, {times[i]});
            if (year >= 1 && year <= 9999) {
                EXPECT_NE(write_wpp(one).find(wp_text), std::string::npos) << times[i] << " " << wp_text;
                std::string line = lines(write_plt(one), 6).at(0);
                EXPECT_EQ(field(line, 5) + "," + field(line, 6), text) << times[i];
            } else {
                testsupport::WriteRequest req = wpptest::all();
                EXPECT_EQ(wpptest::write_text(one, req).status, formats::WriteStatus::failed) << times[i];
                testsupport::TempDir dir;
                core::Reporter rep(stderr);
                formats::WriteOptions o;
                o.file = dir.file("t");
                EXPECT_EQ(formats::ozi::write_ozi(rep, one, testsupport::selection(rep, one, core::Format::ozi), o),
                          formats::WriteStatus::failed)
                    << times[i];
                EXPECT_FALSE(std::filesystem::exists(dir.file("t.plt"))) << times[i];
            }
        }
    }
}

// ozi_time: utc writes and reads UTC day numbers, whatever the zone.
TEST(LocalTime, UtcDayNumbersWhenAsked) {
    Zone zone("Europe/London");
    core::Store s;
    track_through(s, {1593604800});  // 2020-07-01 12:00 UTC, 13:00 summer time
    std::string line = last_line(write_plt(s, core::TimeBasis::utc));
    EXPECT_EQ(field(line, 4), " 44013.5000000") << line;
    EXPECT_EQ(field(line, 6), " 12:00:00") << line;
    ozitest::ReadResult r;
    r.file_time = core::TimeBasis::utc;
    ozitest::read_text(r, write_plt(s, core::TimeBasis::utc), "t.plt");
    ASSERT_EQ(r.store.track_list.size(), 1u) << r.err;
    EXPECT_EQ(r.store.track_list[0]->points[0]->time, 1593604800);
}

// A local time of the skipped hour (no writer makes one) reads as the
// clock would show it after the change, as mktime reads it.
TEST(LocalTime, SkippedLocalTimesReadWithTheOffsetBeforeTheChange) {
    Zone zone("Europe/London");
    core::LocalClock clock;
    // 2021-03-28 01:30 does not exist in London: it is 02:30 BST.
    std::int64_t t = clock.to_utc(core::civil_seconds(2021, 3, 28, 1, 30, 0));
    EXPECT_EQ(wall(t), "2021-03-28 02:30:00");
    // 2021-10-31 01:30 exists twice: the first is BST.
    EXPECT_EQ(clock.to_utc(core::civil_seconds(2021, 10, 31, 1, 30, 0)), 1635640200);
}

}  // namespace
