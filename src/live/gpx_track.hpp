// SPDX-License-Identifier: MIT
// The live fixes as a GPX 1.1 track: one track, a new segment after each
// gap in the stream. The document is made whole on every call, so that a
// file rewritten from it is valid at every moment.
#pragma once

#include <string>

#include "live/pvt.hpp"

namespace live {

class GpxTrack {
public:
    // A fix without a position has no point to add.
    void add(const Fix& f, const SatelliteView* sats);
    // The stream paused: the next point starts a new segment.
    void gap() { new_segment_ = !points_.empty(); }

    // The whole document, header to closing tag.
    std::string document() const;
    // The pieces, for a stream that can only be appended to (standard
    // output): the header, each point's text as it comes, the closing part.
    static std::string head();
    static std::string tail();
    // What add() appended last (a point, with a segment change before it).
    const std::string& last_piece() const { return last_; }

private:
    std::string points_;
    std::string last_;
    bool new_segment_ = false;
};

}  // namespace live
