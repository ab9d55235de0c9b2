// Shared helpers of the native format tests: a reporter writing into a
// string, and small store builders.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/messages.hpp"
#include "core/store.hpp"

namespace nativetest {

// A Reporter whose messages end up in `text()`.
class CapturedReporter {
public:
    CapturedReporter() : f_(open_memstream(&buf_, &len_)), rep(f_) {}
    ~CapturedReporter() {
        std::fclose(f_);
        std::free(buf_);
    }
    std::string text() {
        std::fflush(f_);
        return std::string(buf_, len_);
    }

private:
    char* buf_ = nullptr;
    std::size_t len_ = 0;
    std::FILE* f_;

public:
    core::Reporter rep;
};

inline core::Waypoint* latlon_point(core::Store& s, const char* name, double lat, double lon, double alt = 0) {
    core::Waypoint* w = s.new_waypoint();
    w->name = name;
    w->name_quoted = core::needs_quoting(name) && *name;
    w->lat = lat;
    w->lon = lon;
    w->alt = alt;
    w->datum = "WGS84";
    w->coord_kind = core::COORD_LATLON;
    return w;
}

}  // namespace nativetest
