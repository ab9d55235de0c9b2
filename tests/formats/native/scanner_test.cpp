// SPDX-License-Identifier: MIT
#include "formats/native/scanner.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "capture.hpp"
#include "core/local_time.hpp"
#include "numtext/read.hpp"

namespace {

using formats::native::Scanner;
using formats::native::Token;
using T = Token;

// Checks the native scanner token by token on text held in memory: numbers against the general
// reader of numtext, then unit marks, times, line ends and very long lines. Scan opens the text
// and hands the open file to a scanner. The member in must stay declared before sc: members are
// built in that order and destroyed in reverse, so the file is there before the scanner gets its
// pointer and outlives it. The tests call next() first and then look at value() for the token it
// returned.
struct Scan {
    testsupport::FilePtr in;
    Scanner sc;
    explicit Scan(const std::string& text) : in(testsupport::text_input(text)), sc(in.get()) {}
};

// Numbers take their value from the digits as the scanner reads them when
// they are short; it must be the value of the general reader, bit for bit.
// One line per number.
void expect_numbers_as_the_general_reader(const std::vector<std::string>& texts) {
    // All numbers go through one scanner, so a value or state left over from one number would show
    // up in the next.
    std::string file;
    for (const std::string& t : texts) file += t + "\n";
    Scan s(file);
    for (const std::string& text : texts) {
        const Token t = s.sc.next();
        // The point alone decides the kind: "1.5e3" is checked as a float, "007" as an integer.
        if (text.find('.') != std::string::npos) {
            double v = 0;
            if (numtext::read_decimal(text, v) != numtext::Status::ok) {
                EXPECT_EQ(t, T::E_ERR) << text;
            } else {
                ASSERT_EQ(t, T::E_FLOAT) << text;
                // Comparing the bits tells -0.0 from 0.0, which == takes for equal, and shows a
                // difference in the last place.
                ASSERT_EQ(std::bit_cast<std::uint64_t>(s.sc.value().number), std::bit_cast<std::uint64_t>(v)) << text;
            }
        } else {
            long long v = 0;
            if (numtext::read_integer(text, v) != numtext::Status::ok) {
                EXPECT_EQ(t, T::E_ERR) << text;
            } else {
                ASSERT_EQ(t, T::E_INT) << text;
                ASSERT_EQ(s.sc.value().integer, v) << text;
                ASSERT_EQ(s.sc.value().number, static_cast<double>(v)) << text;
            }
        }
        // This holds after E_ERR too: a refused number is consumed up to its line end. Digits left
        // behind would shift each number that follows.
        ASSERT_EQ(s.sc.next(), T::E_EC) << text << ": the whole text is the number";
    }
    EXPECT_EQ(s.sc.next(), T::E_EOF);
}

TEST(NativeScanner, NumbersReadAsTheGeneralReaderReadsThem) {
    expect_numbers_as_the_general_reader(
        {"0", "-0", "+7", "007", "123456789012345678", "-123456789012345678", "1234567890123456789",
         "9223372036854775807", "9223372036854775808", "-9223372036854775808", "99999999999999999999", "1.5", "-0.0",
         "+0.25", "007.250", "999999999999999.9", "12345678901234.5", "123456789012345.6", "0.000000000000001",
         "0.1234567890123456789", "1.5e3", "1.5E-3", "2.5e400", "2.5e-400", "-4.9e-324",
         "1" + std::string(308, '0') + ".0", "1" + std::string(309, '0') + ".0"});

    // Every length of digits around the short form's limit, the point
    // anywhere, either sign.
    std::mt19937_64 rng(16);
    std::vector<std::string> texts;
    for (int i = 0; i < 100000; ++i) {
        // At most 18 digits, so those without a point fit a long long, whose largest value has 19.
        const int digits = 1 + static_cast<int>(rng() % 18);
        std::string text = rng() % 3 == 0 ? "-" : rng() % 5 == 0 ? "+" : "";
        for (int k = 0; k < digits; ++k) text += static_cast<char>('0' + rng() % 10);
        // The point gets a digit on both sides. For "-1234" the size is 5 and digits is 4, so the
        // position is 2 to 4, giving "-1.234" to "-123.4". A single digit has no such place, and
        // digits - 1 would be a division by zero.
        if (digits > 1 && rng() % 4 != 0) text.insert(text.size() - digits + 1 + rng() % (digits - 1), ".");
        texts.push_back(text);
    }
    expect_numbers_as_the_general_reader(texts);
}

TEST(NativeScanner, MarksAndWhatIsNoNumber) {
    struct Case {
        const char* text;
        // The first tokens of the line; what comes after them is not looked at, as in the last
        // row.
        std::vector<Token> tokens;
        double first_value;
        bool minus_zero;
    } cases[] = {
        {"-0deg", {T::E_DEG}, 0, true},
        {"-0.0\xF8", {T::E_DEG}, 0, true},
        {"+0\xB0", {T::E_DEG}, 0, false},
        {"12.5'", {T::E_MIN}, 12.5, false},
        {"3SeC", {T::E_SEC}, 3, false},
        {"1.5e3\"", {T::E_SEC}, 1500, false},
        {"5mi", {T::E_INT, T::E_IDENT}, 5, false},
        {"1.5e", {T::E_FLOAT, T::E_IDENT}, 1.5, false},
        {"1.5e-", {T::E_FLOAT, T::E_IDENT}, 1.5, false},
        {"5.", {T::E_INT, T::E_ERR}, 5, false},
        {".5", {T::E_ERR, T::E_INT}, 0, false},
        {"- 5", {T::E_NONE, T::E_INT}, 0, false},  // "-" alone: no altitude
        {"-x", {T::E_ERR, T::E_IDENT}, 0, false},
        {"12:30", {T::E_INT, T::E_ERR, T::E_INT}, 12, false},
        {"12:30:00-2024/07/1", {T::E_INT, T::E_ERR}, 12, false},
    };
    for (const auto& c : cases) {
        Scan s(std::string(c.text) + "\n");
        for (std::size_t i = 0; i < c.tokens.size(); ++i) {
            const Token t = s.sc.next();
            EXPECT_EQ(t, c.tokens[i]) << c.text << " token " << i;
            // After E_ERR no value is compared, so the 0 in those rows is a filler.
            if (i == 0 && t != T::E_ERR) {
                EXPECT_EQ(s.sc.value().number, c.first_value) << c.text;
                EXPECT_EQ(s.sc.value().minus_zero, c.minus_zero) << c.text;
            }
        }
    }
}

// The date of a time is worked out once per day; every time must still be
// its own.
TEST(NativeScanner, TimesAcrossDaysAndOutOfRangeFields) {
    struct Case {
        const char* text;
        // The fields as civil_seconds gets them, not reduced to real dates: month 13 and day 40
        // stay. Two-digit years turn over between 68, which is 2068, and 69, which is 1969.
        int y, mo, d, h, mi, s;
    } cases[] = {
        {"23:59:59-2024/02/29", 2024, 2, 29, 23, 59, 59},
        {"00:00:00-24/03/01", 2024, 3, 1, 0, 0, 0},
        {"12:34:56-2024/02/29", 2024, 2, 29, 12, 34, 56},
        {"12:00:00-69/01/01", 1969, 1, 1, 12, 0, 0},
        {"12:00:01-68/12/31", 2068, 12, 31, 12, 0, 1},
        {"99:99:99-2024/13/40", 2024, 13, 40, 99, 99, 99},
        {"00:00:00-0000/00/00", 0, 0, 0, 0, 0, 0},
        {"01:02:03-0000/00/00", 0, 0, 0, 1, 2, 3},
    };
    // One scanner reads all the times, and 2024/02/29 comes back after another day, so a date kept
    // too long would give a wrong time.
    std::string text;
    for (const auto& c : cases) text += std::string(c.text) + " ";
    Scan s(text);
    for (const auto& c : cases) {
        ASSERT_EQ(s.sc.next(), T::E_TIME) << c.text;
        EXPECT_EQ(s.sc.value().time, core::civil_seconds(c.y, c.mo, c.d, c.h, c.mi, c.s)) << c.text;
    }
    EXPECT_EQ(s.sc.next(), T::E_EOF);
}

// Collects the tokens up to E_EOF, which is not stored itself. With lines given, it also notes the
// line number after each token. It gives up after 101 tokens, so a scanner that never reaches the
// end fails the comparison instead of hanging the test.
std::vector<Token> all_tokens(Scan& s, std::vector<int>* lines = nullptr) {
    std::vector<Token> out;
    for (Token t; (t = s.sc.next()) != T::E_EOF;) {
        out.push_back(t);
        if (lines) lines->push_back(s.sc.line_number());
        if (out.size() > 100) break;
    }
    return out;
}

TEST(NativeScanner, LinesOfAnyLengthAndEnding) {
    // CR LF ends lines as LF does; the last line needs no line end.
    {
        Scan s("1.5\r\n\"A B\"\r\n;x\r\n7");
        std::vector<int> lines;
        EXPECT_EQ(all_tokens(s, &lines),
                  (std::vector<Token>{T::E_FLOAT, T::E_EC, T::E_IDENT_W, T::E_EC, T::E_EC, T::E_INT}));
        EXPECT_EQ(lines, (std::vector<int>{1, 2, 2, 3, 3, 4}));
        EXPECT_EQ(s.sc.value().integer, 7);
    }
    {
        Scan s("; a comment without a line end");
        EXPECT_EQ(all_tokens(s), std::vector<Token>{T::E_EC});
    }
    // A line end inside brackets is not counted.
    {
        Scan s("[\n5\nN]\n");
        std::vector<int> lines;
        EXPECT_EQ(all_tokens(s, &lines), (std::vector<Token>{T::E_EA, T::E_INT, T::E_N, T::E_EZ, T::E_EC}));
        EXPECT_EQ(lines, (std::vector<int>{1, 1, 1, 1, 2}));
    }
    // Lines longer than any buffer: a quoted text of 300 000 characters,
    // a comment of 20 MiB.
    {
        const std::string text(300000, 'x');
        Scan s("\"" + text + "\" 5\n" + ";" + std::string(20 << 20, 'c') + "\n6\n");
        ASSERT_EQ(s.sc.next(), T::E_IDENT_W);
        EXPECT_EQ(s.sc.value().text, text);
        EXPECT_EQ(s.sc.next(), T::E_INT);
        EXPECT_EQ(s.sc.value().integer, 5);
        // The first E_EC ends the quoted line, the second stands for the whole comment line.
        EXPECT_EQ(s.sc.next(), T::E_EC);
        EXPECT_EQ(s.sc.next(), T::E_EC);
        ASSERT_EQ(s.sc.next(), T::E_INT);
        EXPECT_EQ(s.sc.value().integer, 6);
        EXPECT_EQ(s.sc.line_number(), 3);
    }
    // Data without a line end for 16 MiB and more is no native file: an
    // error at that point, not the whole file in memory.
    {
        Scan s("\"" + std::string(17 << 20, 'y') + "\"\n");
        const std::vector<Token> tokens = all_tokens(s);
        ASSERT_FALSE(tokens.empty());
        // Just the last token is fixed; how many come before the error is left open.
        EXPECT_EQ(tokens.back(), T::E_ERR);
    }
}

}  // namespace
