// SPDX-License-Identifier: MIT
#include "download/field_codec.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "codec_fixture.hpp"

using namespace download;
using namespace codec_test;

namespace {

// Checks the byte-level layer of the codec: fixed-width readers and writers, the C string reader,
// and the buffer that holds an encoded record. Numbers travel low byte first, so the packets are
// spelled out in that order. Functions that can refuse a value get the reporter of a Harness, and
// the tests compare its text. Harness::output() empties that text, so each comparison sees only
// what was reported since the last one.
TEST(FieldCodec, IntegerReaders) {
    Packet ffff = hex("ff ff ff ff");
    Packet min16 = hex("00 80");
    Packet min32 = hex("00 00 00 80");
    Packet mixed = hex("78 56 34 12");
    EXPECT_EQ(read_s16(ffff.data()), -1);
    EXPECT_EQ(read_s16(min16.data()), -32768);
    EXPECT_EQ(read_u16(ffff.data()), 65535);
    EXPECT_EQ(read_u16(mixed.data()), 0x5678);
    EXPECT_EQ(read_u32(ffff.data()), 4294967295LL);
    EXPECT_EQ(read_s32(ffff.data()), -1);
    EXPECT_EQ(read_s32(min32.data()), -2147483648LL);
    EXPECT_EQ(read_u32(min32.data()), 2147483648LL);
    EXPECT_EQ(read_s32(mixed.data()), 0x12345678);
    EXPECT_EQ(read_byte(ffff.data()), 255);
}

TEST(FieldCodec, FloatReaders) {
    Packet one = hex("00 00 80 3f");
    Packet alt = hex("66 66 4e 41");  // 12.9f
    Packet none = hex("51 59 04 69");  // 1.0e25f
    Packet dbl = hex("18 2d 44 54 fb 21 09 40");  // pi
    EXPECT_EQ(read_float(one.data()), 1.0);
    // 12.9f widened to double is not the double 12.9. The expected value goes through float as
    // well, which allows an exact comparison.
    EXPECT_EQ(read_float(alt.data()), static_cast<double>(12.9f));
    EXPECT_EQ(read_float(none.data()), static_cast<double>(1.0e25f));
    EXPECT_EQ(read_double(dbl.data()), 3.141592653589793);
}

// The signed writers also take values that only fit the unsigned range, and negative ones down to
// -65536 for 16 bits; -65537 and 65536 fail. A refused value is stored as zero and -1 is returned.
// -65536 gives 00 00 as well, but with result 0, so the bytes alone do not tell the two apart.
TEST(FieldCodec, WritersCheckTheirRange) {
    enum Kind { S16, U16, S32, U32 };
    struct Case {
        Kind kind;
        std::int64_t value;
        const char* bytes;
        int result;
        const char* warning;
    } cases[] = {
        {U16, 65535, "ff ff", 0, ""},
        {U16, 65536, "00 00", -1, "velmor: not an unsigned word, set to zero\n"},
        {U16, -1, "00 00", -1, "velmor: not an unsigned word, set to zero\n"},
        {S16, -1, "ff ff", 0, ""},
        {S16, 40000, "40 9c", 0, ""},  // passes, as the pattern of -25536
        {S16, -65536, "00 00", 0, ""},
        {S16, -65537, "00 00", -1, "velmor: not a short int, set to zero\n"},
        {S16, 65536, "00 00", -1, "velmor: not a short int, set to zero\n"},
        {S32, -1, "ff ff ff ff", 0, ""},
        {S32, 4294967295LL, "ff ff ff ff", 0, ""},
        {S32, 2147483648LL, "00 00 00 80", 0, ""},
        {S32, -4294967297LL, "00 00 00 00", -1, "velmor: not a long int, set to zero\n"},
        {S32, 4294967296LL, "00 00 00 00", -1, "velmor: not a long int, set to zero\n"},
        {U32, 4294967295LL, "ff ff ff ff", 0, ""},
        {U32, 0x01020304, "04 03 02 01", 0, ""},
        {U32, -1, "00 00 00 00", -1, "velmor: not an unsigned longword, set to zero\n"},
        {U32, 4294967296LL, "00 00 00 00", -1, "velmor: not an unsigned longword, set to zero\n"},
    };
    for (const Case& c : cases) {
        Harness h;
        h.rep.quiet = true;  // codec warnings are free text: -i does not hide them
        // The filler is not zero, so a writer that refused a value without storing its zero would
        // leave aa bytes and fail the case.
        Packet out(4, 0xAA);
        int r = 0;
        switch (c.kind) {
        case S16: r = write_s16(h.rep, c.value, out.data()); break;
        case U16: r = write_u16(h.rep, c.value, out.data()); break;
        case S32: r = write_s32(h.rep, c.value, out.data()); break;
        case U32: r = write_u32(h.rep, c.value, out.data()); break;
        }
        Packet want = hex(c.bytes);
        out.resize(want.size());
        EXPECT_EQ(dump(out), dump(want)) << c.kind << " " << c.value;
        EXPECT_EQ(r, c.result) << c.kind << " " << c.value;
        EXPECT_EQ(h.output(), c.warning) << c.kind << " " << c.value;
    }
}

TEST(FieldCodec, OtherWriters) {
    Packet out(8, 0);
    // No range check here: 0x1234 is cut to its low byte, 0x34.
    write_byte(0x1234, out.data());
    EXPECT_EQ(out[0], 0x34);
    write_float(1.0e25, out.data());
    EXPECT_EQ(dump(Packet(out.begin(), out.begin() + 4)), dump(hex("51 59 04 69")));
    write_float(12.9, out.data());
    EXPECT_EQ(dump(Packet(out.begin(), out.begin() + 4)), dump(hex("66 66 4e 41")));
    // The filler shows that exactly three bytes are written: two characters and the NUL.
    Packet s(5, 0xAA);
    write_cstring("AB", s.data());
    EXPECT_EQ(dump(s), dump(hex("41 42 00 aa aa")));
}

// A NUL must lie within the first `max` bytes. With 5, the NUL at index 3 ends ABC; with 3, it is
// out of reach and the string is refused. A maximum below 1 is reported first and then fails the
// same way, hence two warnings.
TEST(FieldCodec, StringReader) {
    struct Case {
        const char* data;
        int max;
        bool found;
        const char* text;
        const char* warnings;
    } cases[] = {
        {"41 42 43 00 ff", 5, true, "ABC", ""},
        {"00", 1, true, "", ""},
        // A field that fills its maximum is rejected even with a NUL after it.
        {"41 42 43 00", 3, false, "", "velmor: invalid cstring in frame\n"},
        {"41 00", 0, false, "",
         "velmor: invalid length given for cstring\nvelmor: invalid cstring in frame\n"},
        {"41 00", -4, false, "",
         "velmor: invalid length given for cstring\nvelmor: invalid cstring in frame\n"},
    };
    for (const Case& c : cases) {
        Harness h;
        Packet data = hex(c.data);
        auto s = read_cstring(h.rep, data.data(), c.max);
        EXPECT_EQ(s.has_value(), c.found) << c.data;
        if (s) {
            EXPECT_EQ(*s, c.text) << c.data;
        }
        EXPECT_EQ(h.output(), c.warnings) << c.data;
    }
    // Above 255 it warns and still reads.
    Harness h;
    Packet big(300, 'x');
    big[280] = 0;
    auto s = read_cstring(h.rep, big.data(), 300);
    ASSERT_TRUE(s.has_value());
    EXPECT_EQ(s->size(), 280u);
    EXPECT_EQ(h.output(), "velmor: invalid length given for cstring\n");
}

TEST(FieldCodec, RecordBuffer) {
    Harness h;
    // Without a positive length there is no buffer: the record has length 0 and null data, and
    // releasing that pair is silent.
    for (int n : {0, -3}) {
        VM_R r = make_vm_r(n);
        EXPECT_EQ(r.length, 0);
        EXPECT_EQ(r.data, nullptr);
        release_vm_r(h.rep, r);
    }
    EXPECT_EQ(h.output(), "");

    VM_R r = make_vm_r(255);
    EXPECT_EQ(r.length, 255);
    // A new buffer is zero-filled, so bytes that nobody sets read as 00.
    EXPECT_EQ(bytes_of(r), Packet(255, 0));
    release_vm_r(h.rep, r);
    EXPECT_EQ(r.data, nullptr);
    EXPECT_EQ(h.output(), "");

    // Length and data must be both set or both empty. Each of the two mismatches built here gets
    // its own warning on release.
    VM_R no_data;
    no_data.length = 4;
    release_vm_r(h.rep, no_data);
    EXPECT_EQ(h.output(), "velmor: no data in VM_R\n");

    VM_R no_length = make_vm_r(2);
    no_length.length = 0;
    release_vm_r(h.rep, no_length);
    EXPECT_EQ(no_length.data, nullptr);
    EXPECT_EQ(h.output(), "velmor: invalid data length in VM_R\n");
}

}  // namespace
