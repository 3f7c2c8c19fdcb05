// The helpers every encoding shares: hexadecimal digit values and the packing of bytes
// into an inc.
#include "encodings/encoding_common.h"
#include "generic_iconv/generic_iconv.h"

#include "byte_buffers.h"

#include <gtest/gtest.h>

namespace {

struct HexDigitCase {
    uint32_t inc;
    int value;
};

// The bounds of each digit range and the neighbours just outside them, and values whose
// low byte is a digit but that are no digit as a whole.
const HexDigitCase hex_digit_cases[] = {
    {'0', 0},     {'9', 9},      {'A', 10},        {'F', 15},        {'a', 10},
    {'f', 15},    {'7', 7},      {'c', 12},        {0x2F, -1},       {0x3A, -1},
    {0x40, -1},   {0x47, -1},    {0x60, -1},       {0x67, -1},       {0x00, -1},
    {0xFF, -1},   {0x130, -1},   {0x141, -1},      {0x161, -1},      {0xFF30, -1},
    {0xFF10, -1}, {0x10030, -1}, {0x80000030, -1}, {0xFFFFFF41, -1}, {NO_CHAR_INC, -1},
};

TEST(AsciiHexToInt, GivesTheDigitValueOrMinusOne) {
    for (const HexDigitCase &c : hex_digit_cases)
        EXPECT_EQ(ascii_hex_to_int(c.inc), c.value) << "inc 0x" << std::hex << c.inc;
}

TEST(AsciiHexToInt, AcceptsExactlyTheTwentyTwoDigitCharacters) {
    int digits = 0;
    for (uint32_t inc = 0; inc < 0x200; ++inc)
        digits += ascii_hex_to_int(inc) >= 0;
    EXPECT_EQ(digits, 22);
}

struct PackCase {
    Bytes bytes;
    uint32_t inc;
};

const PackCase pack_cases[] = {
    {{}, 0},
    {{0x41}, 0x41},
    {{0x00}, 0},
    {{0x30, 0x21}, 0x3021},
    {{0x7E, 0x7E}, 0x7E7E},
    {{0x00, 0x21}, 0x0021},
    {{0x1B, 0x24, 0x29}, 0x1B2429},
    {{0x1B, 0x24, 0x29, 0x43}, 0x1B242943},
    {{0xFF, 0xFF, 0xFF, 0xFF}, 0xFFFFFFFF},
    {{0x80, 0x00, 0x00, 0x01}, 0x80000001},
};

TEST(MbToInc, PacksTheFirstByteMostSignificant) {
    for (const PackCase &c : pack_cases) {
        ExactBuffer in(c.bytes);
        EXPECT_EQ(mb_to_inc(in.data(), in.size()), c.inc) << hex(c.bytes);
    }
}

#ifndef NDEBUG
TEST(MbToIncDeathTest, RefusesMoreThanFourBytes) {
    ExactBuffer in(Bytes{1, 2, 3, 4, 5});
    EXPECT_DEATH(mb_to_inc(in.data(), in.size()), "len <= 4");
}
#endif

} // namespace
