// SPDX-License-Identifier: MIT
#include "download/field_codec.hpp"

#include <cstring>
#include <new>

namespace download {

namespace {

// Warnings of the codec are free-text reports: printed even with -i.
void warn(core::Reporter& rep, std::string_view text) { rep.note(core::MSG_TEXT, text); }

// Least significant byte goes first whatever the host's order: 0x1234 with n = 2 is stored as 34
// 12. Bits above the n bytes are dropped, so a range check has to come before the call.
void put_le(std::uint64_t v, std::uint8_t* p, int n) {
    for (int i = 0; i < n; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

}  // namespace

VM_R make_vm_r(int n) {
    VM_R r;
    if (n > 0) {
        // Only the low 8 bits of n are kept: 256 would give a real buffer with length 0, the
        // mismatch that release_vm_r warns about.
        r.length = static_cast<std::uint8_t>(n);
        r.data.reset(new std::uint8_t[static_cast<std::size_t>(n)]());
    }
    return r;
}

// Length and data are both reset, so a second release of the same record finds them consistent and
// stays silent.
void release_vm_r(core::Reporter& rep, VM_R& r) {
    if (r.length != 0 && !r.data) warn(rep, "no data in VM_R");
    if (r.length == 0 && r.data) warn(rep, "invalid data length in VM_R");
    r.data.reset();
    r.length = 0;
}

double read_float(const std::uint8_t* p) {
    // read_u32 returns 64 bits; the cast keeps the 32-bit pattern that memcpy then reinterprets
    // without breaking aliasing rules. The bytes 00 00 80 3F give 1.0.
    std::uint32_t bits = static_cast<std::uint32_t>(read_u32(p));
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

double read_double(const std::uint8_t* p) {
    std::uint64_t bits = 0;
    // Runs from the last byte down, so p[7] ends up in the top 8 bits, where sign and exponent
    // begin.
    for (int i = 7; i >= 0; --i) bits = (bits << 8) | p[i];
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

std::optional<std::string_view> read_cstring(core::Reporter& rep, const std::uint8_t* p, int max) {
    // Only warns: 300 is still searched, while 0 skips the search and gives the second warning
    // too.
    if (max < 1 || max > 255) warn(rep, "invalid length given for cstring");
    if (max > 0) {
        const void* nul = std::memchr(p, 0, static_cast<std::size_t>(max));
        // An empty string comes back as a view of length 0, which differs from the nullopt of a
        // missing NUL.
        if (nul)
            return std::string_view(reinterpret_cast<const char*>(p),
                                    static_cast<std::size_t>(static_cast<const std::uint8_t*>(nul) - p));
    }
    warn(rep, "invalid cstring in frame");
    return std::nullopt;
}

void write_byte(std::int64_t value, std::uint8_t* p) { p[0] = static_cast<std::uint8_t>(value); }

namespace {

// `n` bytes of `value` when it fits the field; else zeros and the warning.
int put_checked(core::Reporter& rep, bool fits, std::int64_t value, std::uint8_t* p, int n, std::string_view warning) {
    // All n bytes are written on either path, so a refused value never leaves old bytes in the
    // field.
    if (!fits) {
        put_le(0, p, n);
        warn(rep, warning);
        return -1;
    }
    put_le(static_cast<std::uint64_t>(value), p, n);
    return 0;
}

// The signed writers test only whether the high part is a pure sign or zero
// extension, so 40000 passes the 16-bit writer as the pattern of -25536.
bool sign_or_zero_extension(std::int64_t high) { return high == 0 || high == -1; }

}  // namespace

int write_s16(core::Reporter& rep, std::int64_t value, std::uint8_t* p) {
    // The shift leaves the part above 16 bits: 65536 gives 1 and is refused, -5 gives -1 and
    // passes.
    return put_checked(rep, sign_or_zero_extension(value >> 16), value, p, 2, "not a short int, set to zero");
}

int write_u16(core::Reporter& rep, std::int64_t value, std::uint8_t* p) {
    return put_checked(rep, value >= 0 && value <= 0xFFFF, value, p, 2, "not an unsigned word, set to zero");
}

int write_s32(core::Reporter& rep, std::int64_t value, std::uint8_t* p) {
    return put_checked(rep, sign_or_zero_extension(value >> 32), value, p, 4, "not a long int, set to zero");
}

int write_u32(core::Reporter& rep, std::int64_t value, std::uint8_t* p) {
    return put_checked(rep, value >= 0 && value <= 0xFFFFFFFFLL, value, p, 4, "not an unsigned longword, set to zero");
}

void write_float(double value, std::uint8_t* p) {
    float f = static_cast<float>(value);
    std::uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    put_le(bits, p, 4);
}

void write_cstring(std::string_view text, std::uint8_t* p) {
    // An empty view may have a null data(), which memcpy must not be given even for a size of 0.
    if (!text.empty()) std::memcpy(p, text.data(), text.size());
    p[text.size()] = 0;
}

}  // namespace download
