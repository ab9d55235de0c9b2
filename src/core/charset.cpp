// SPDX-License-Identifier: MIT
#include "core/charset.hpp"

#include <iconv.h>
#include <locale.h>

#include <cerrno>
#include <cstring>

namespace core {

namespace {

constexpr std::string_view replacement = "\xEF\xBF\xBD";  // U+FFFD

// iconv_open returns this same value on failure, so one test covers both a descriptor never opened
// and one that could not be opened.
iconv_t no_cd() { return reinterpret_cast<iconv_t>(-1); }
bool is_open(iconv_t cd) { return cd != no_cd(); }

// Changes a to z only and leaves other bytes alone, so the comparison of set names does not depend
// on the locale.
std::string upper_ascii(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

// Runs one conversion over all of `in`; false at the first byte it cannot
// convert, with `in` moved to it.
bool convert(iconv_t cd, std::string_view& in, std::string& out) {
    // iconv takes a non-const pointer to its input but does not write through it.
    char* src = const_cast<char*>(in.data());
    std::size_t left = in.size();
    char buf[1024];
    for (;;) {
        char* dst = buf;
        std::size_t room = sizeof buf;
        // With no input left, null pointers are passed, which is iconv's reset call. Empty input
        // thus succeeds at once.
        std::size_t r = iconv(cd, left ? &src : nullptr, left ? &left : nullptr, &dst, &room);
        out.append(buf, static_cast<std::size_t>(dst - buf));
        if (r != static_cast<std::size_t>(-1)) {
            if (left == 0) {
                // The shift back to the initial state, for stateful sets.
                dst = buf;
                room = sizeof buf;
                iconv(cd, nullptr, nullptr, &dst, &room);
                out.append(buf, static_cast<std::size_t>(dst - buf));
                in = std::string_view();
                return true;
            }
            continue;
        }
        // A full buffer is not an error: the output so far is already appended and src and left
        // have advanced, so the loop resumes from there. Other errors, including a sequence cut
        // off at the end, stop the conversion.
        if (errno == E2BIG) continue;
        in = std::string_view(src, left);
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        return false;
    }
}

}  // namespace

// Gives the length, 1 to 4, of the valid character at the start of s, or 0 when s is empty, cut
// short or malformed. Callers must handle 0 themselves, since adding it to an index would never
// advance.
std::size_t utf8_sequence(std::string_view s) {
    if (s.empty()) return 0;
    const auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char c = b(0);
    if (c < 0x80) return 1;
    // C0 and C1 could only begin overlong forms and F5 and above would pass U+10FFFF, so they get
    // 0 like stray continuation bytes.
    std::size_t n = c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
    // The length test has to come before the loop, which reads up to n bytes.
    if (n == 0 || s.size() < n) return 0;
    for (std::size_t i = 1; i < n; ++i)
        if ((b(i) & 0xC0) != 0x80) return 0;
    // No overlong forms, surrogates or code points beyond U+10FFFF.
    if (c == 0xE0 && b(1) < 0xA0) return 0;
    // For example, ED A0 80 would be U+D800, the first surrogate.
    if (c == 0xED && b(1) >= 0xA0) return 0;
    if (c == 0xF0 && b(1) < 0x90) return 0;
    // For example, F4 90 80 80 would be U+110000, one past the last code point.
    if (c == 0xF4 && b(1) >= 0x90) return 0;
    return n;
}

bool valid_utf8(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        if (static_cast<unsigned char>(s[i]) < 0x80) {
            ++i;
            continue;
        }
        std::size_t n = utf8_sequence(s.substr(i));
        if (n == 0) return false;
        i += n;
    }
    return true;
}

// U+20AC, for example, takes the three-byte branch and becomes E2 82 AC. The value is not checked:
// the caller must pass a valid code point, as a surrogate would give bytes that utf8_sequence
// rejects.
void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Descriptors are opened when first needed: most runs read or write one
// direction only, and UTF-8 and ISO-8859-1 need iconv for transliteration
// alone.
struct Charset::Converters {
    std::string name;
    iconv_t to_utf8 = no_cd();
    iconv_t from_utf8 = no_cd();
    iconv_t translit = no_cd();
    // Set at the first attempt whether or not it works, so that a failed open is not repeated for
    // each character.
    bool translit_tried = false;
    // iconv's transliteration follows the thread's locale: the C.UTF-8
    // locale knows the Latin letters (ä to a), the C locale others (Ж to
    // ZH). Both are tried, neither is made the process's locale.
    locale_t c_utf8 = nullptr;
    locale_t c_plain = nullptr;

    ~Converters() {
        for (iconv_t cd : {to_utf8, from_utf8, translit})
            if (is_open(cd)) iconv_close(cd);
        if (c_utf8) freelocale(c_utf8);
        if (c_plain) freelocale(c_plain);
    }

    // One character in the set by transliteration, or nothing.
    std::optional<std::string> transliterate(std::string_view ch) {
        if (!translit_tried) {
            translit_tried = true;
            translit = iconv_open((name + "//TRANSLIT").c_str(), "UTF-8");
            c_utf8 = newlocale(LC_ALL_MASK, "C.UTF-8", nullptr);
            c_plain = newlocale(LC_ALL_MASK, "C", nullptr);
        }
        if (!is_open(translit)) return std::nullopt;
        for (locale_t loc : {c_utf8, c_plain}) {
            if (!loc) continue;
            // uselocale affects the calling thread only. The old locale is put back before the
            // result is looked at, so no return path leaves the thread in loc.
            locale_t old = uselocale(loc);
            std::string out;
            std::string_view in = ch;
            bool ok = convert(translit, in, out);
            uselocale(old);
            // A lone "?" counts as no transliteration, so the next locale gets its turn.
            if (ok && !out.empty() && out != "?") return out;
        }
        return std::nullopt;
    }
};

Charset::Charset(Kind kind, std::string name) : kind_(kind), name_(std::move(name)), cv_(new Converters) {
    cv_->name = kind_ == Kind::latin1 ? "ISO-8859-1" : name_;
}
// Defaulted here because Converters is a complete type only in this file.
Charset::Charset(Charset&&) noexcept = default;
Charset& Charset::operator=(Charset&&) noexcept = default;
Charset::~Charset() = default;

Charset Charset::latin1() { return Charset(Kind::latin1, "ISO-8859-1"); }
Charset Charset::utf8() { return Charset(Kind::utf8, "UTF-8"); }

std::optional<Charset> Charset::open(std::string_view name) {
    // The upper-case key serves the comparisons only; iconv gets the name as the caller spelled
    // it.
    const std::string key = upper_ascii(name);
    if (key.empty()) return std::nullopt;  // iconv would take the locale's
    if (key == "UTF-8" || key == "UTF8") return utf8();
    if (key == "ISO-8859-1" || key == "ISO8859-1" || key == "LATIN1" || key == "ISO_8859-1") return latin1();
    // Sets whose characters are not the same in every position of a text
    // (UTF-16, say) cannot stand in a line-based file.
    if (key.starts_with("UTF-16") || key.starts_with("UTF-32") || key.starts_with("UCS")) return std::nullopt;
    Charset c(Kind::iconv, std::string(name));
    c.cv_->to_utf8 = iconv_open("UTF-8", c.name_.c_str());
    c.cv_->from_utf8 = iconv_open(c.name_.c_str(), "UTF-8");
    // Both directions must open, so a set that iconv can only read or only write is refused here
    // and not in the middle of a job.
    if (!is_open(c.cv_->to_utf8) || !is_open(c.cv_->from_utf8)) return std::nullopt;
    return c;
}

// Appends to out without clearing it and returns how many bytes were replaced by U+FFFD.
std::size_t Charset::decode(std::string_view bytes, std::string& out) const {
    std::size_t replaced = 0;
    switch (kind_) {
    case Kind::latin1:
        // An ISO-8859-1 byte is its own code point, so this cannot fail. E9, for example, becomes
        // C3 A9.
        for (char ch : bytes) {
            const auto c = static_cast<unsigned char>(ch);
            if (c < 0x80) {
                out += ch;
            } else {
                out += static_cast<char>(0xC0 | (c >> 6));
                out += static_cast<char>(0x80 | (c & 0x3F));
            }
        }
        return 0;
    case Kind::utf8:
        for (std::size_t i = 0; i < bytes.size();) {
            std::size_t n = static_cast<unsigned char>(bytes[i]) < 0x80 ? 1 : utf8_sequence(bytes.substr(i));
            if (n == 0) {
                out += replacement;
                ++replaced;
                // Only one byte is skipped, so a good character right after a bad byte survives:
                // E2 41 gives U+FFFD and then "A".
                ++i;
            } else {
                out.append(bytes.substr(i, n));
                i += n;
            }
        }
        return replaced;
    case Kind::iconv:
        // On failure convert leaves bytes at the offending byte, with the good text before it
        // already in out. Dropping one byte each round ensures the loop ends.
        while (!convert(cv_->to_utf8, bytes, out)) {
            out += replacement;
            ++replaced;
            bytes.remove_prefix(1);
        }
        return replaced;
    }
    return replaced;
}

// Returns the number of characters or bad bytes that did not go over as themselves. A successful
// transliteration counts too, so 0 means nothing was lost.
std::size_t Charset::encode(std::string_view text, std::string& out) const {
    std::size_t changed = 0;
    auto stand_in = [&](std::string_view ch) {
        ++changed;
        if (std::optional<std::string> t = cv_->transliterate(ch))
            out += *t;
        else
            out += '?';
    };
    if (kind_ == Kind::iconv) {
        while (!convert(cv_->from_utf8, text, out)) {
            // convert stops both at malformed UTF-8 and at a character the set lacks. A length of
            // 0 means the former, which has nothing to transliterate.
            const std::size_t n = utf8_sequence(text);
            if (n == 0) {
                ++changed;
                out += '?';
                text.remove_prefix(1);
            } else {
                stand_in(text.substr(0, n));
                text.remove_prefix(n);
            }
        }
        return changed;
    }
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            out += text[i++];
            continue;
        }
        const std::size_t n = utf8_sequence(text.substr(i));
        if (n == 0) {
            ++changed;
            out += '?';
            ++i;
            continue;
        }
        const std::string_view ch = text.substr(i, n);
        i += n;
        switch (kind_) {
        case Kind::utf8: out += ch; break;
        case Kind::latin1:
            if (n == 2 && c <= 0xC3)
                out += static_cast<char>(((c & 0x03) << 6) | (static_cast<unsigned char>(ch[1]) & 0x3F));
            else
                stand_in(ch);
            break;
        case Kind::iconv: break;  // above
        }
    }
    return changed;
}

bool Charset::holds(std::string_view text) const {
    // For UTF-8 a validity check suffices, since encode changes only malformed bytes there.
    if (kind_ == Kind::utf8) return valid_utf8(text);
    std::string scratch;
    // A trial encoding, which may open and use the shared descriptors although the method is
    // const. One Charset must therefore not be used by two threads at once.
    return encode(text, scratch) == 0;
}

}  // namespace core
