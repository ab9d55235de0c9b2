// SPDX-License-Identifier: MIT
// Tokens of OziExplorer waypoint, route and track point files.
//
// The scanner works one line at a time (no token spans a line end) and
// knows, from the field counter and the kind of file and line, which
// fields are text fields: there a number reads as text, and so does a text
// of one character.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

namespace formats::ozi {

enum Token {
    OE_ERR,
    OE_WP,  // waypoint file header
    OE_RT,  // route file header
    OE_TP,  // track point file header
    OE_DATUM,
    OE_EOFLD,
    OE_EOL,
    OE_INT,
    OE_FLOAT,
    OE_IDENT,
    OE_RTE_HDR,  // "R" starting a route line
    OE_RTE_WP,   // "W" starting a route point line
    OE_END,      // end of input
};

enum class FileKind { waypoint, route, trackpoint };

// A field of a line as a number token: absent (empty), OE_INT or OE_FLOAT.
struct NumberField {
    Token token = OE_END;  // OE_END: the field is empty
    int int_value = 0;
    double float_value = 0;
};

struct TrackPointStart {
    double lat = 0, lon = 0;
    NumberField segment, altitude, date;
    // The date and time texts too, and the line end: then `texts` holds
    // them (empty for an empty field) as the text tokens they are.
    bool whole_line = false;
    std::string_view texts[2];
};

class Scanner {
public:
    explicit Scanner(std::FILE* in) : in_(in) {}

    // Reads the first line: OE_WP, OE_RT or OE_TP, else OE_ERR.
    Token header();
    // Reads the datum line (OE_DATUM, text()) and skips the two lines
    // after it; OE_ERR when the line holds no datum name.
    Token datum();
    // Next body token.
    Token next();

    // The first five fields of a track point line (latitude, longitude,
    // segment code, altitude, date) as next() would give them, read in one
    // pass where the line starts with them in the plain form: each a number
    // of the right kind directly followed by its comma, or else empty from
    // the segment code on. Then true, and next() goes on with the sixth
    // field, or with the next line where the two texts after the numbers
    // are plain too (each empty, or a text of two characters or more that
    // is not a number, with only blanks after it) and were read with the
    // line end.
    // Else false, with nothing consumed. Called where a line begins, after
    // the line end of the one before.
    bool track_point_start(TrackPointStart& out);

    int int_value() const { return int_; }
    double float_value() const { return float_; }
    // OE_IDENT, and the digits of OE_INT and OE_FLOAT; until the next line.
    std::string_view text() const { return text_; }
    const std::string& datum_name() const { return datum_; }  // OE_DATUM
    // Line of the last token returned (1 = the first line of the file).
    int line() const { return token_line_; }

private:
    bool load_line();
    Token number(std::size_t start, std::size_t len, bool is_float);
    // A text field from `p` that next() would give as one text token or
    // none, up to the delimiter `end`, which it passes.
    bool plain_text(std::size_t& p, char end, std::string_view& text) const;

    std::FILE* in_;
    // The input is read in large blocks (a track file of a million points
    // would take some 17000 reads of stdio's 4 KiB): `buf_[begin_, end_)`
    // is what has not been split into lines yet.
    std::unique_ptr<char[]> buf_;
    std::size_t cap_ = 0, begin_ = 0, end_ = 0;
    bool input_done_ = false;
    std::string_view line_;  // current line, with its line feed if it has one
    std::size_t pos_ = 0;
    bool have_line_ = false;
    bool eof_ = false;
    int line_number_ = 0;  // of the current line
    int token_line_ = 1;
    FileKind kind_ = FileKind::waypoint;
    int field_ = 0;            // commas seen on this line
    bool route_line_ = false;  // this route file line began with "R"

    int int_ = 0;
    double float_ = 0;
    std::string_view text_;
    std::string datum_;
};

}  // namespace formats::ozi
