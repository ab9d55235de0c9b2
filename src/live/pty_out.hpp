// SPDX-License-Identifier: MIT
// The NMEA stream on a pseudo-terminal of its own, which gpsd or a chart
// plotter opens as if it were a serial GPS.
#pragma once

#include <string>
#include <string_view>

#include "core/messages.hpp"

namespace live {

class PtyOut {
public:
    // Opens the pair in raw mode. With `link` not empty that path becomes a
    // symbolic link to the terminal (one left by an earlier run is
    // replaced; any other file there is not touched and ends the run).
    PtyOut(core::Reporter& rep, const std::string& link);
    ~PtyOut();  // the link removed, the pair closed
    PtyOut(const PtyOut&) = delete;
    PtyOut& operator=(const PtyOut&) = delete;

    // The terminal's path, for the reader to open ("/dev/pts/3").
    const std::string& name() const { return name_; }

    // Never waits: what the terminal cannot take now (no reader drains it)
    // is dropped, for a position is worth nothing late.
    void write(std::string_view text);

private:
    int master_ = -1;
    std::string name_;
    std::string link_;
};

}  // namespace live
