// SPDX-License-Identifier: MIT
// Packet field codec: little-endian scalars, IEEE floats and NUL-terminated
// strings of Garmin records, assembled and split byte by byte so that the
// host's byte order and alignment never matter.
//
// Received data is read in place. Readers take a pointer to the field's
// first byte and check nothing: every decoder checks the record length
// first and bounds each string by the bytes left. Outgoing records are
// built in a VM_R through the writers, which check their value's range.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

#include "core/messages.hpp"

namespace download {

// Received packet data: the bytes and their count (0..255).
using Bytes = std::span<const std::uint8_t>;

// The data of one outgoing packet while it is built. `length` is one byte
// wide like the frame's size field; data is absent when the length is 0.
struct VM_R {
    std::unique_ptr<std::uint8_t[]> data;
    std::uint8_t length = 0;

    std::uint8_t* bytes() { return data.get(); }
    Bytes view() const { return Bytes(data.get(), data ? length : 0); }
};

// Zero-filled buffer of n bytes; n <= 0 gives length 0 and no data.
// Callers never ask for more than 255 bytes.
VM_R make_vm_r(int n);

// Releases the data. A length without data gives "no data in VM_R", data
// without a length "invalid data length in VM_R"; both are still released.
void release_vm_r(core::Reporter& rep, VM_R& r);

// Readers.
inline std::uint8_t read_byte(const std::uint8_t* p) { return p[0]; }

inline std::uint16_t read_u16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

inline std::int16_t read_s16(const std::uint8_t* p) {
    int v = p[0] | (p[1] << 8);
    return static_cast<std::int16_t>(v & 0x8000 ? v - 65536 : v);
}

// Kept in 64 bits so that values from 2^31 up stay positive.
inline std::int64_t read_u32(const std::uint8_t* p) {
    return static_cast<std::int64_t>(std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) |
                                     (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[3]) << 24));
}

inline std::int64_t read_s32(const std::uint8_t* p) {
    std::int64_t v = read_u32(p);
    return v & 0x80000000LL ? v - 0x100000000LL : v;
}

double read_float(const std::uint8_t* p);   // single precision, widened
double read_double(const std::uint8_t* p);

// A NUL-terminated string that must end within the first `max` bytes. A
// `max` outside 1..255 gives "invalid length given for cstring" and reading
// goes on with it; no NUL within `max` bytes gives "invalid cstring in
// frame" and no string. The result points into the packet.
std::optional<std::string_view> read_cstring(core::Reporter& rep, const std::uint8_t* p, int max);

// Writers: 0 on success; -1 when the value is out of range, in which case
// zeros are written and a warning given.
void write_byte(std::int64_t value, std::uint8_t* p);  // low 8 bits
int write_s16(core::Reporter& rep, std::int64_t value, std::uint8_t* p);
int write_u16(core::Reporter& rep, std::int64_t value, std::uint8_t* p);
int write_s32(core::Reporter& rep, std::int64_t value, std::uint8_t* p);
int write_u32(core::Reporter& rep, std::int64_t value, std::uint8_t* p);
void write_float(double value, std::uint8_t* p);
// Copies the text and its NUL: text.size() + 1 bytes.
void write_cstring(std::string_view text, std::uint8_t* p);

}  // namespace download
