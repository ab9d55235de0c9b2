// SPDX-License-Identifier: MIT
// Character sets of the text formats: the store's UTF-8 from and to the
// sets of the files, with what cannot be held counted.
#include "core/charset.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string decoded(const core::Charset& cs, std::string_view bytes, std::size_t expect_replaced = 0) {
    std::string out;
    EXPECT_EQ(cs.decode(bytes, out), expect_replaced) << bytes;
    return out;
}

std::string encoded(const core::Charset& cs, std::string_view text, std::size_t& changed) {
    std::string out;
    changed = cs.encode(text, out);
    return out;
}

TEST(Charset, NamesIconvKnowsOpenOthersDoNot) {
    for (const char* name : {"UTF-8", "utf8", "ISO-8859-1", "latin1", "CP1252", "CP1251", "CP1250", "ISO-8859-2",
                             "ISO-8859-5", "ISO-8859-15"})
        EXPECT_TRUE(core::Charset::open(name)) << name;
    // UTF-16 has NULs in every ASCII character: no line-based file can be in it.
    for (const char* name : {"NO-SUCH-SET", "", "UTF-16", "UCS-2"}) EXPECT_FALSE(core::Charset::open(name)) << name;
    EXPECT_TRUE(core::Charset::open("Utf-8")->is_utf8());
}

// The same texts through every kind of set: ISO-8859-1 and UTF-8 by hand,
// the others through iconv.
TEST(Charset, DecodesIntoUtf8) {
    const struct {
        const char* set;
        std::string bytes;
        std::string utf8;
    } cases[] = {
        {"ISO-8859-1", "Z\xFCrich \xB0", "Z\xC3\xBCrich \xC2\xB0"},
        {"UTF-8", "Z\xC3\xBCrich \xF0\x9F\x98\x80", "Z\xC3\xBCrich \xF0\x9F\x98\x80"},
        {"CP1251", "\xCC\xEE\xF1\xEA\xE2\xE0", "\xD0\x9C\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD0\xB0"},  // Москва
        {"CP1252", "\x80 \x9C", "\xE2\x82\xAC \xC5\x93"},                                         // € œ
        {"ISO-8859-2", "\xA3\xF3\x64\xBC", "\xC5\x81\xC3\xB3\x64\xC5\xBA"},                       // Łódź
        {"ISO-8859-15", "\xA4", "\xE2\x82\xAC"},
    };
    for (const auto& c : cases) {
        auto cs = core::Charset::open(c.set);
        ASSERT_TRUE(cs) << c.set;
        EXPECT_EQ(decoded(*cs, c.bytes), c.utf8) << c.set;
        std::size_t changed = 99;
        EXPECT_EQ(encoded(*cs, c.utf8, changed), c.bytes) << c.set;
        EXPECT_EQ(changed, 0u) << c.set;
        EXPECT_TRUE(cs->holds(c.utf8)) << c.set;
    }
}

TEST(Charset, BytesOfNoCharacterBecomeTheReplacementCharacter) {
    // A lone continuation byte, a cut sequence, an overlong form, a surrogate.
    EXPECT_EQ(decoded(core::Charset::utf8(), "a\x80" "b\xC3", 2), "a\xEF\xBF\xBD" "b\xEF\xBF\xBD");
    EXPECT_EQ(decoded(core::Charset::utf8(), "\xC0\xAF\xED\xA0\x80", 5),
              "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");
    // 0x98 is no character of CP1251.
    EXPECT_EQ(decoded(*core::Charset::open("CP1251"), "a\x98z", 1), "a\xEF\xBF\xBDz");
}

// What a set lacks is transliterated where iconv can and counted, else '?'.
TEST(Charset, EncodingTransliteratesAndCounts) {
    const struct {
        const char* set;
        std::string utf8;
        std::string bytes;
        std::size_t changed;
    } cases[] = {
        {"ISO-8859-1", "\xC5\x93uvre \xE2\x82\xAC", "oeuvre EUR", 2},              // œ €
        {"ISO-8859-1", "\xD0\x96 \xE6\x97\xA5", "ZH ?", 2},                          // Ж 日
        {"ISO-8859-1", "Z\xC3\xBCrich", "Z\xFCrich", 0},                             // in the set
        {"ASCII", "Stra\xC3\x9F" "e \xC3\xA4", "Strasse a", 2},                      // ß ä
        {"CP1251", "\xC3\xA9t\xC3\xA9 \xD0\x96", "ete \xC6", 2},                     // é: e, Ж is in the set
        {"UTF-8", "a\xFF" "b", "a?b", 1},                                            // malformed in the store
    };
    for (const auto& c : cases) {
        auto cs = core::Charset::open(c.set);
        ASSERT_TRUE(cs) << c.set;
        std::size_t changed = 0;
        EXPECT_EQ(encoded(*cs, c.utf8, changed), c.bytes) << c.set << " " << c.utf8;
        EXPECT_EQ(changed, c.changed) << c.set << " " << c.utf8;
        EXPECT_EQ(cs->holds(c.utf8), c.changed == 0) << c.set;
    }
}

}  // namespace
