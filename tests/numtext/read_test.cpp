// SPDX-License-Identifier: MIT
// The one text-to-number conversion: exact values, refusals, underflow.
#include "numtext/read.hpp"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>

namespace {

using numtext::Status;

// Pins down how text becomes a number, first by a table of texts with their status and value, then
// by comparing random short decimals with std::from_chars, and last by the limits of the integer
// types. Refusals come in three kinds, malformed, not finite and overflow, and leave the target as
// it was. Overflow is judged on the whole value and not on the exponent: 0.000001e314 is 1e308 and
// fits, while 1e20 times 1e290 is 1e310 and does not.
TEST(ReadDecimal, ValuesAndRefusals) {
    struct Case {
        const char* text;
        Status status;
        double value;  // when ok
    } cases[] = {
        {"298.257223563", Status::ok, 298.257223563},
        {"+1.5", Status::ok, 1.5},
        {"-0.25e2", Status::ok, -25},
        {"1E3", Status::ok, 1000},
        {"1.7976931348623157e308", Status::ok, std::numeric_limits<double>::max()},
        {"4.9406564584124654e-324", Status::ok, std::numeric_limits<double>::denorm_min()},
        {"1e-400", Status::ok, 0},  // underflow reads as zero
        {"0.0000001e-320", Status::ok, 0},
        {"1.0e999", Status::overflow, 0},
        {"-1.0e999", Status::overflow, 0},
        {"1.8e308", Status::overflow, 0},
        {"0.000001e314", Status::ok, 1e308},  // leading zeros do not make it an overflow
        {"100000000000000000000e290", Status::overflow, 0},  // nor trailing digits an underflow
        {"inf", Status::not_finite, 0},
        {"-infinity", Status::not_finite, 0},
        {"nan", Status::not_finite, 0},
        {"", Status::malformed, 0},
        {"-", Status::malformed, 0},
        {"+-1", Status::malformed, 0},
        {"1.5x", Status::malformed, 0},
        {"1,5", Status::malformed, 0},  // a decimal comma is not a point in any locale
        {"0x10", Status::malformed, 0},
        {" 1", Status::malformed, 0},
    };
    for (const Case& c : cases) {
        // No text in the table stands for -7, so finding it afterwards shows that a refused text
        // wrote nothing.
        double v = -7;
        EXPECT_EQ(numtext::read_decimal(c.text, v), c.status) << c.text;
        if (c.status == Status::ok)
            EXPECT_EQ(v, c.value) << c.text;
        else
            EXPECT_EQ(v, -7) << c.text << ": the target is left alone";
    }
    // Underflow keeps the sign. Since -0.0 == 0 holds, the sign bit has to be asked for
    // separately; the start value 1 shows that the zero was really written.
    double z = 1;
    ASSERT_EQ(numtext::read_decimal("-1e-400", z), Status::ok);
    EXPECT_TRUE(z == 0 && std::signbit(z));
}

// Short decimals take a quicker way than from_chars; they must read as the
// very same double: up to 16 digits (the quick way takes up to 15), the
// point anywhere, leading and trailing zeros.
TEST(ReadDecimal, ShortTextsReadAsFromChars) {
    // State of a xorshift generator with a fixed start, so a failure repeats on the next run. It
    // must not be zero, as the shifts and xors would then yield zero forever.
    std::uint64_t x = 88172645463325252ull;
    int differ = 0, cases = 0;
    for (int i = 0; i < 200000; ++i) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        // The low four bits give 1 to 16 digits. Sixteen digits can pass 2^53 = 9007199254740992,
        // beyond which not every integer has a double of its own.
        const int len = 1 + static_cast<int>(x % 16);
        std::string t;
        for (int k = 0; k < len; ++k) t += static_cast<char>('0' + (x >> (4 + 3 * k)) % 10);
        if (i % 3 == 0) t[0] = '0';
        // Position 0 and the position after the last digit leave the text without a point, so
        // forms like .5 or 5. do not occur here.
        const std::size_t point = (x >> 40) % (t.size() + 1);
        if (point > 0 && point < t.size()) t.insert(point, ".");
        if (i % 5 == 0) t = "-" + t;
        double fast = 0, reference = 0;
        ASSERT_EQ(numtext::read_decimal(t, fast), Status::ok) << t;
        std::string_view body = t[0] == '-' ? std::string_view(t).substr(1) : std::string_view(t);
        std::from_chars(body.data(), body.data() + body.size(), reference);
        // The sign was cut off before from_chars and is put back here, so the text -0 gives a
        // reference of -0.0.
        if (t[0] == '-') reference = -reference;
        ++cases;
        // Compares bits, because == would take 0.0 and -0.0 for the same. Differences are counted
        // and reported once at the end.
        if (std::memcmp(&fast, &reference, sizeof fast) != 0) ++differ;
    }
    EXPECT_EQ(differ, 0) << "of " << cases;
}

// Takes both integer widths to their limits and one step beyond. The value from the last good read
// must survive an overflow, so big still holds the minimum after 9223372036854775808 is refused.
TEST(ReadInteger, RangeOfTheTarget) {
    long long big = 0;
    EXPECT_EQ(numtext::read_integer("9223372036854775807", big), Status::ok);
    EXPECT_EQ(big, std::numeric_limits<long long>::max());
    EXPECT_EQ(numtext::read_integer("-9223372036854775808", big), Status::ok);
    EXPECT_EQ(big, std::numeric_limits<long long>::min());
    EXPECT_EQ(numtext::read_integer("9223372036854775808", big), Status::overflow);
    EXPECT_EQ(big, std::numeric_limits<long long>::min());

    std::int32_t small = 0;
    EXPECT_EQ(numtext::read_integer("+2147483647", small), Status::ok);
    EXPECT_EQ(small, 2147483647);
    EXPECT_EQ(numtext::read_integer("2147483648", small), Status::overflow);
    for (const char* bad : {"", "+", "+-1", "1.0", "12a", " 1"})
        EXPECT_EQ(numtext::read_integer(bad, small), Status::malformed) << bad;
    // Still the value read from +2147483647: neither the overflow nor the malformed texts touched
    // it.
    EXPECT_EQ(small, 2147483647);
}

}  // namespace
