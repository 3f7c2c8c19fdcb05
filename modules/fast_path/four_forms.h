// The writers of long runs of three-byte forms with KS X 1001 codes, four forms at a time, for
// the fast paths to the encodings that carry the set: one check of 12 bytes' shape and one
// store of 8 in place of four of each. A code's two bytes go out with the bits of the
// target's form (none in 7-bit form, the top bit of each byte in EUC form); the Hangul table
// that a target reads is its own (Hangul, below).
#pragma once

#include "encodings/ksx1001.h"
#include "modules/fast_path/byte_lanes.h"
#include "modules/fast_path/ksx1001_forms.h"
#include "modules/fast_path/variant.h"

#include <cstdint>
#include <cstring>

namespace fast_path::FAST_PATH_VARIANT {
namespace {

// Stores the 8 bytes of bytes at out, the low byte first.
[[gnu::always_inline]] inline void put_eight(unsigned char *out, uint64_t bytes) {
    for (int k = 0; k < 8; ++k)
        out[k] = static_cast<unsigned char>(bytes >> (8 * k));
}

// The Hangul of KS X 1001 through uni2inc_hangul_tbl, in the form that code_bits gives (0 or
// 0x8080): the 8 bytes of the four checked three-byte forms at in into bytes, when the table
// holds all four; false otherwise.
template <uint16_t code_bits> struct ksx1001_hangul {
    [[gnu::always_inline]] static bool four(const unsigned char *in, uint64_t &bytes) {
        const uint32_t x0 = hangul_index(in);
        const uint32_t x1 = hangul_index(in + 3);
        const uint32_t x2 = hangul_index(in + 6);
        const uint32_t x3 = hangul_index(in + 9);
        if (((x0 | x1 | x2 | x3) & ~static_cast<uint32_t>(UNI2INC_HANGUL_LEN - 1)) != 0)
            return false;
        const uint64_t e0 = uni2inc_hangul_tbl[x0];
        const uint64_t e1 = uni2inc_hangul_tbl[x1];
        const uint64_t e2 = uni2inc_hangul_tbl[x2];
        const uint64_t e3 = uni2inc_hangul_tbl[x3];
        if ((e0 & e1 & e2 & e3 & 0x80) == 0)
            return false;
        // The entries are in EUC form: their top bits kept, or taken off for 7-bit form.
        constexpr uint64_t keep = code_bits != 0 ? ~uint64_t{0} : 0x7F7F7F7F7F7F7F7Fu;
        bytes = (e0 | e1 << 16 | e2 << 32 | e3 << 48) & keep;
        return true;
    }
};

// Four checked three-byte forms at in written as their 8 bytes, with code_bits, when the
// two-level lookup holds all four; false, with nothing written, otherwise. Rarely needed
// (runs of Hanja or symbols), and out of line so that its decoding does not crowd the Hangul
// loop's registers.
template <uint16_t code_bits>
__attribute__((noinline)) bool write_four_looked_up(const unsigned char *in, unsigned char *out) {
    const uint32_t i0 = three_byte_table_inc(in);
    const uint32_t i1 = three_byte_table_inc(in + 3);
    const uint32_t i2 = three_byte_table_inc(in + 6);
    const uint32_t i3 = three_byte_table_inc(in + 9);
    if ((i0 == 0) | (i1 == 0) | (i2 == 0) | (i3 == 0))
        return false;
    const auto pair = [](uint32_t inc) -> uint64_t {
        return ((inc >> 8) | (inc & 0xFF) << 8 | code_bits) & 0xFFFF;
    };
    put_eight(out, pair(i0) | pair(i1) << 16 | pair(i2) << 32 | pair(i3) << 48);
    return true;
}

// Four three-byte forms with codes at in (16 bytes readable), written as their 8 bytes
// with code_bits, the Hangul through Hangul::four; false, with nothing written, when the 12
// bytes are anything else.
template <class Hangul, uint16_t code_bits>
[[gnu::always_inline]] inline bool write_four_double_bytes(const unsigned char *in,
                                                           unsigned char *out) {
    // Leads at 0, 3, 6 and 9, continuations at the eight places between: each byte's top
    // bits against its place's, in one test.
    static constexpr unsigned char shape[16] = {0xF0, 0xC0, 0xC0, 0xF0, 0xC0, 0xC0, 0xF0, 0xC0,
                                                0xC0, 0xF0, 0xC0, 0xC0, 0,    0,    0,    0};
    static constexpr unsigned char forms[16] = {0xE0, 0x80, 0x80, 0xE0, 0x80, 0x80, 0xE0, 0x80,
                                                0x80, 0xE0, 0x80, 0x80, 0,    0,    0,    0};
    const bytes16 v = bytes16::load(in);
    if ((((v & bytes16::load(shape)) == bytes16::load(forms)).movemask() & 0xFFFu) != 0xFFF)
        return false;
    uint64_t bytes;
    if (Hangul::four(in, bytes)) {
        put_eight(out, bytes);
        return true;
    }
    return write_four_looked_up<code_bits>(in, out);
}

} // namespace
} // namespace fast_path::FAST_PATH_VARIANT
