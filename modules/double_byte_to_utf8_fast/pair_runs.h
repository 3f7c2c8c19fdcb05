// This fast path's loop over pairs: codes with a value in the direct tables written as their
// UTF-8 bytes, with the single ASCII bytes between them (the spaces and punctuation between
// words).
#pragma once

#include "modules/double_byte_to_utf8_fast/loop_inputs.h"
#include "modules/double_byte_to_utf8_fast/sources.h"

#include <cstddef>
#include <cstdint>

namespace double_byte_to_utf8_fast::FAST_PATH_VARIANT {
namespace {

// Eight pairs at in (16 bytes readable, all with the top bit set) with table values, written
// at out (24 bytes of room) as their UTF-8 bytes: their length; 0, with nothing written,
// where one of them has none. Seven of the stores write a word, of which the next pair's
// bytes overwrite what lies past the entry's; the last is exact.
template <class Source>
[[gnu::always_inline]] inline size_t write_eight_pairs(const unsigned char *in,
                                                       unsigned char *out) {
    uint32_t e[8];
    uint32_t missing = 0;
    for (int k = 0; k < 8; ++k) {
        e[k] = Source::entry_of(in + 2 * k);
        missing |= e[k] == 0;
    }
    if (missing != 0)
        return 0;
    unsigned char *o = out;
    for (int k = 0; k < 7; ++k) {
        put_wide(o, e[k]);
        o += length_of(e[k]);
    }
    put_exact(o, e[7]);
    return static_cast<size_t>(o - out) + length_of(e[7]);
}

// Pairs with table values from s.in, and single ASCII bytes between them, while 2 bytes of
// input are left and each fits; stops in front of anything else, of a stop byte and of
// ASCII in front of more ASCII (copy_ascii takes runs).
template <class Source>
[[gnu::always_inline]] inline void convert_pairs(span &s, const stop_bytes &stops) {
    // Plain locals in the loop, which stay in registers.
    const unsigned char *in = s.in;
    unsigned char *out = s.out;
    const unsigned char *const in_end = s.in_end;
    unsigned char *const out_end = s.out_end;
    while (in_end - in >= 2 && out != out_end) {
        const unsigned char b = in[0];
        if (b < 0x80) {
            if (stops.has(b) || in[1] < 0x80)
                break;
            *out++ = b;
            ++in;
            continue;
        }
        if (in_end - in >= 16 && out_end - out >= 24 && bytes16::load(in).movemask() == 0xFFFF) {
            if (const size_t n = write_eight_pairs<Source>(in, out); n != 0) {
                in += 16;
                out += n;
                continue;
            }
        }
        const uint32_t e = Source::entry_of(in);
        if (e == 0 || static_cast<size_t>(out_end - out) < length_of(e))
            break;
        put_exact(out, e);
        out += length_of(e);
        in += 2;
    }
    s.in = in;
    s.out = out;
}

} // namespace
} // namespace double_byte_to_utf8_fast::FAST_PATH_VARIANT
