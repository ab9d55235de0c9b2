// SPDX-License-Identifier: MIT
// Character sets of text files. The store holds UTF-8; a reader decodes its
// file's character set into it and a writer encodes for its file, through
// iconv for all but UTF-8 and ISO-8859-1, which are done here.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace core {

// One character set, open for both directions. main makes the one of a
// run (--charset, charset: in velmor.cfg, else ISO-8859-1) and hands it to
// the readers and writers of the formats that have no character set of
// their own.
class Charset {
public:
    // None when iconv knows no such character set.
    static std::optional<Charset> open(std::string_view name);
    static Charset latin1();
    static Charset utf8();

    Charset(Charset&&) noexcept;
    Charset& operator=(Charset&&) noexcept;
    ~Charset();

    const std::string& name() const { return name_; }
    bool is_utf8() const { return kind_ == Kind::utf8; }

    // Appends `bytes` of this character set as UTF-8. Bytes that are no
    // character of it become U+FFFD; returns how many.
    std::size_t decode(std::string_view bytes, std::string& out) const;
    // Appends UTF-8 `text` in this character set. A character the set
    // lacks is transliterated where iconv can (ä to a, œ to oe), else
    // replaced by '?'; returns how many were. Malformed UTF-8 counts as
    // replaced.
    std::size_t encode(std::string_view text, std::string& out) const;
    // Whether `text` is encoded unchanged (every character is in the set).
    bool holds(std::string_view text) const;

private:
    enum class Kind { utf8, latin1, iconv };
    struct Converters;
    Charset(Kind kind, std::string name);

    Kind kind_;
    std::string name_;
    std::unique_ptr<Converters> cv_;  // iconv descriptors, opened as needed
};

// The length of the UTF-8 sequence at the start of `s`, 0 when it is
// malformed (or `s` is empty).
std::size_t utf8_sequence(std::string_view s);
// Whether `s` is well-formed UTF-8.
bool valid_utf8(std::string_view s);
// Appends the UTF-8 form of code point `c`.
void append_utf8(std::string& out, char32_t c);

}  // namespace core
