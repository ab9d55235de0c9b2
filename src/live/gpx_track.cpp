// SPDX-License-Identifier: MIT
#include "live/gpx_track.hpp"

#include "core/messages.hpp"
#include "core/options.hpp"
#include "live/json.hpp"

namespace live {

// Builds the GPX text point by point: add() leaves the newest piece in last_ and appends the same
// text to points_, and document() sets points_ between head() and tail(). A stream gets the same
// document from head(), last_piece() after each add(), then tail(). last_ is cleared before the
// position check, so that a fix without one leaves an empty piece instead of repeating the last
// point.
void GpxTrack::add(const Fix& f, const SatelliteView* sats) {
    last_.clear();
    if (!f.has_fix()) return;
    // A pending gap outlasts fixes without a position and takes effect at the next real point, so
    // a gap leaves no empty segment.
    if (new_segment_) last_ += "</trkseg>\n<trkseg>\n";
    new_segment_ = false;
    // The schema's order: ele, time, geoidheight, fix, sat.
    last_ += core::format("<trkpt lat=\"%.9f\" lon=\"%.9f\">", *f.lat, *f.lon);
    if (f.alt_msl) last_ += core::format("<ele>%.3f</ele>", *f.alt_msl);
    if (f.time_ms) last_ += "<time>" + iso_time_ms(*f.time_ms) + "</time>";
    if (f.geoid_sep) last_ += core::format("<geoidheight>%.3f</geoidheight>", *f.geoid_sep);
    last_ += "<fix>";
    last_ += f.differential ? "dgps" : f.mode == FixMode::three_d ? "3d" : "2d";
    last_ += "</fix>";
    if (sats) last_ += core::format("<sat>%d</sat>", sats->used());
    last_ += "</trkpt>\n";
    points_ += last_;
}

std::string GpxTrack::head() {
    return core::format(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<gpx version=\"1.1\" creator=\"velmor %s\" xmlns=\"http://www.topografix.com/GPX/1/1\">\n"
        "<trk><name>live</name>\n<trkseg>\n",
        core::program_version());
}

std::string GpxTrack::tail() { return "</trkseg>\n</trk>\n</gpx>\n"; }

std::string GpxTrack::document() const { return head() + points_ + tail(); }

}  // namespace live
