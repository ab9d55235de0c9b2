// SPDX-License-Identifier: MIT
// The one place where records are made to fit the receiver they go to: name
// and comment length, allowed characters and case of each record format,
// the character set, symbols, and the product's route and track point
// limits. Files and the store keep texts as they are; only an upload, to a
// unit that cannot take a record as it is, changes it, and says so.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "core/messages.hpp"
#include "core/store.hpp"
#include "protocol/capabilities.hpp"

namespace upload {

// What a text field of a record format takes.
enum class Charset {
    upper,   // A-Z, 0-9, space and hyphen (the old fixed-size formats)
    latin1,  // any printable ISO 8859-1 character, either case
};

struct TextRule {
    std::size_t length = 0;  // characters; 0: the format carries no such text
    Charset charset = Charset::latin1;
    bool padded = false;  // a fixed field padded with spaces: trailing spaces are lost
};

struct WaypointRules {
    TextRule name;
    TextRule comment;
};

// The rules of a waypoint record format (D100...D155); nullptr for a type
// velmor has no encoder for.
const WaypointRules* waypoint_rules(int type);
// The name rule of a route header (D201, D202) or track header (D310,
// D312); a rule of length 0 for the headers that carry no name.
TextRule route_name_rule(int type);
TextRule track_name_rule(int type);

// How many points one route and one track of the product may hold; 0 where
// the product is not known to limit them.
struct PointLimits {
    std::size_t route_points = 0;
    std::size_t track_points = 0;
};
PointLimits point_limits(int product_id);

// The UTF-8 text as the field takes it (UTF-8 again): letters outside the
// character set transliterated (Zürich -> ZURICH on an upper-case field),
// what has no letter to stand for it a hyphen (upper) or a question mark
// (latin1), cut to the length, padding spaces dropped. Bytes that are no
// UTF-8 are taken as ISO 8859-1 characters.
std::string fit_text(std::string_view text, const TextRule& rule);

// `base` with a numeric suffix that keeps it within `length` characters:
// the first of base1, base2, ..., bas10, ... for which `taken` is false.
template <class Taken>
std::string unique_name(std::string_view base, std::size_t length, Taken&& taken);

// Fits every record the upload will send, in the store, so that what the
// run holds afterwards is what the receiver got. Names that collide after
// fitting (and did not before) get a numeric suffix, and route points
// follow the waypoints they name. A route longer than the product holds is
// split into numbered parts that share their end points; a track is cut.
// Each changed record is named in one warning "old → new" (dropped with
// -i).
void fit_to_device(core::Reporter& rep, const protocol::Capabilities& caps, int product_id, core::Store& store);

// ---------------------------------------------------------------------------

std::size_t utf8_length(std::string_view text);
// The first `n` characters of UTF-8 text.
std::string_view utf8_prefix(std::string_view text, std::size_t n);

template <class Taken>
std::string unique_name(std::string_view base, std::size_t length, Taken&& taken) {
    for (unsigned k = 1;; ++k) {
        std::string digits = std::to_string(k);
        std::size_t keep = length > digits.size() ? length - digits.size() : 0;
        std::string name(utf8_prefix(base, keep));
        name += digits;
        if (!taken(name)) return name;
    }
}

}  // namespace upload
