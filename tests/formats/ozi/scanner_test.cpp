// SPDX-License-Identifier: MIT
// The one-pass read of a track point line's numbers against the tokens of
// the same line: where it takes a line, it must give what next() gives,
// value for value and bit for bit, and leave next() at the same place.
#include "formats/ozi/scanner.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "capture.hpp"

namespace {

using namespace formats::ozi;

struct Tok {
    Token token;
    int line;
    int i = 0;
    std::uint64_t bits = 0;  // of the double
    std::string text;
    bool operator==(const Tok&) const = default;
};

void PrintTo(const Tok& t, std::ostream* os) {
    *os << "{" << t.token << " line " << t.line << " " << t.i << " " << t.bits << " '" << t.text << "'}";
}

std::uint64_t bits_of(double d) {
    std::uint64_t b;
    std::memcpy(&b, &d, sizeof b);
    return b;
}

Tok tok(Token t, int line, int i = 0, std::uint64_t bits = 0, std::string text = {}) {
    return Tok{t, line, i, bits, std::move(text)};
}

Tok current(const Scanner& sc, Token t) {
    return tok(t, sc.line(), t == OE_INT ? sc.int_value() : 0, t == OE_FLOAT ? bits_of(sc.float_value()) : 0,
               t == OE_IDENT ? std::string(sc.text()) : std::string());
}

// The tokens up to the end of the line (or of the input), that end included.
void rest_of_line(Scanner& sc, std::vector<Tok>& out) {
    for (;;) {
        const Token t = sc.next();
        out.push_back(current(sc, t));
        if (t == OE_EOL || t == OE_END) return;
    }
}

// A scanner past the header lines of a track file whose first point line
// is `line`, on the track header's line end.
struct AtPointLine {
    testsupport::FilePtr in;
    Scanner sc;
    explicit AtPointLine(const std::string& line)
        : in(testsupport::text_input("OziExplorer Track Point File Version 2.1\nWGS 84\nx\ny\n"
                                     "0,2,255,T,0,0,2,0\n1\n" + line + "1.5,2.5,0,0,,,\n")),
          sc(in.get()) {
        EXPECT_EQ(sc.header(), OE_TP);
        EXPECT_EQ(sc.datum(), OE_DATUM);
        std::vector<Tok> skipped;
        rest_of_line(sc, skipped);
        rest_of_line(sc, skipped);
    }
};

// The tokens of the point line (and of the line after it): by next() alone,
// and by track_point_start and then next(); false where the one-pass read
// did not take the line. `whole` counts the lines it read to their end.
bool both_ways(const std::string& line, std::vector<Tok>& plain, std::vector<Tok>& fast, int& whole) {
    AtPointLine a(line), b(line);
    rest_of_line(a.sc, plain);
    rest_of_line(a.sc, plain);
    TrackPointStart s;
    const bool taken = b.sc.track_point_start(s);
    whole += taken && s.whole_line;
    if (taken) {
        const int n = b.sc.line();
        fast.push_back(tok(OE_FLOAT, n, 0, bits_of(s.lat)));
        fast.push_back(tok(OE_EOFLD, n));
        fast.push_back(tok(OE_FLOAT, n, 0, bits_of(s.lon)));
        fast.push_back(tok(OE_EOFLD, n));
        for (const NumberField* f : {&s.segment, &s.altitude, &s.date}) {
            if (f->token == OE_INT) fast.push_back(tok(OE_INT, n, f->int_value));
            if (f->token == OE_FLOAT) fast.push_back(tok(OE_FLOAT, n, 0, bits_of(f->float_value)));
            fast.push_back(tok(OE_EOFLD, n));
        }
        if (s.whole_line) {
            if (!s.texts[0].empty()) fast.push_back(tok(OE_IDENT, n, 0, 0, std::string(s.texts[0])));
            fast.push_back(tok(OE_EOFLD, n));
            if (!s.texts[1].empty()) fast.push_back(tok(OE_IDENT, n, 0, 0, std::string(s.texts[1])));
            fast.push_back(tok(OE_EOL, n));
        }
    }
    if (!(taken && s.whole_line)) rest_of_line(b.sc, fast);
    rest_of_line(b.sc, fast);
    return taken;
}

TEST(OziScanner, OnePassReadOfTrackPointsAsTheTokens) {
    const std::string lines[] = {
        "  46.000000,   7.500000,1, 5249.3, 45487.3333333, 14-Jul-24, 08:00:00\n",
        "1.5,2.5,0,100,,,\n",
        "-1.5,-0.25,,,,,\r\n",
        "\t1.5 ,2.5,,-777,45487.5,x,y\n",
        "89.9999999999999,179.99999999999999,2147483647,1e3,1.5e-3,delim,1\n",
        "1.5,2.5,0,0,0,  ab \t\r ,cd\r\n",
        "1.5,2.5,0,0,0,12,34\n",
    };
    const char variants[] = " ,\t\r\n-+.0123456789eEdx\xD1";
    int taken = 0, whole = 0, lines_tried = 0;
    for (const std::string& base : lines) {
        std::vector<std::string> tries = {base};
        for (std::size_t i = 0; i + 1 < base.size(); ++i)
            for (const char* c = variants; *c; ++c) {
                tries.push_back(base.substr(0, i) + *c + base.substr(i + 1));  // replaced
                tries.push_back(base.substr(0, i) + *c + base.substr(i));      // inserted
            }
        for (const char* big : {"99999999999", "-2147483649", "1234567890", "-123456789", "1234567890123456.5",
                                "0.1234567890123456", "-123456789012345", "007", "-0", "-0.0", "1.", ".5", "-.5",
                                "+1.5", "--1", "1.5.5"})
            tries.push_back(std::string("1.5,2.5,") + big + "," + big + "," + big + ",,\n");
        for (const std::string& line : tries) {
            std::vector<Tok> plain, fast;
            const bool took = both_ways(line, plain, fast, whole);
            taken += took;
            ++lines_tried;
            ASSERT_EQ(fast, plain) << (took ? "taken: " : "left: ") << line;
        }
    }
    // The plain lines must take the one-pass way, or it guards nothing.
    std::vector<Tok> plain, fast;
    int whole_plain = 0;
    EXPECT_TRUE(both_ways(lines[0], plain, fast, whole_plain));
    EXPECT_TRUE(both_ways(lines[1], plain, fast, whole_plain));
    EXPECT_EQ(whole_plain, 2);  // both to their line ends, the second with empty texts
    EXPECT_GT(taken, lines_tried / 4);
    EXPECT_GT(whole, lines_tried / 8);
}

}  // namespace
