// This fast path's loop over characters with a code: three- and two-byte forms written as
// their two bytes, with the single ASCII bytes between them (the spaces and punctuation
// between words), and the step for one such character near the end of the input or the
// output.
#pragma once

#include "modules/utf8_to_double_byte_fast/loop_inputs.h"
#include "modules/utf8_to_double_byte_fast/targets.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace utf8_to_double_byte_fast::FAST_PATH_VARIANT {
namespace {

// The character at in for write_coded_run (4 bytes readable): its length and its code as
// written (an ASCII byte in the low byte, or the pair), or length 0 where the run stops in
// front of it: a stop byte, ASCII in front of more ASCII (copy_ascii takes runs), and
// anything without a code in the fast tables.
struct coded_char {
    uint32_t bytes;
    unsigned len;
};

template <class Target>
[[gnu::always_inline]] inline coded_char coded_char_at(const unsigned char *in,
                                                       const stop_bytes &stops) {
    // The bytes as they lie in memory, the first in the low byte.
    uint32_t x;
    std::memcpy(&x, in, sizeof x);
    if ((x & 0xC0C0F0u) == 0x8080E0u) {
        const uint32_t pair = Target::three_byte_pair(in);
        return {pair, pair != 0 ? 3u : 0u};
    }
    const unsigned char b = in[0];
    if (b < 0x80) {
        const bool stop = stops.has(b) || in[1] < 0x80;
        return {b, stop ? 0u : 1u};
    }
    if ((x & 0xC0E0u) == 0x80C0u) {
        const uint32_t pair = euc_pair(uni2inc_lookup((x & 0x1Fu) << 6 | (x >> 8 & 0x3Fu)));
        return {pair, pair != 0 ? 2u : 0u};
    }
    return {0, 0};
}

// Characters with a code from s.in, each written as its code, while 4 bytes of input and 2
// of room are left, at most `most` of them; stops in front of the first that coded_char_at
// leaves.
template <class Target>
[[gnu::always_inline]] inline void write_coded_run(span &s, const stop_bytes &stops, size_t most) {
    // Plain locals in the loop, which stay in registers.
    const unsigned char *in = s.in;
    unsigned char *out = s.out;
    const unsigned char *const in_end = s.in_end;
    unsigned char *const out_end = s.out_end;
    for (; most != 0 && in_end - in >= 4 && out_end - out >= 2; --most) {
        const coded_char c = coded_char_at<Target>(in, stops);
        if (c.len == 0)
            break;
        if (c.len == 1) {
            *out++ = static_cast<unsigned char>(c.bytes);
        } else {
            put_pair(out, c.bytes);
            out += 2;
        }
        in += c.len;
    }
    s.in = in;
    s.out = out;
}

// A form with a code at s.in where write_coded_run does not run (near the end of the input
// or the output), written; false, with nothing written, where the form has no code in the
// fast tables or does not fit.
template <class Target> bool write_one(span &s) {
    size_t len = 0;
    const uint32_t v = read_form(s.in, static_cast<size_t>(s.in_end - s.in), &len);
    const uint32_t pair = v != 0 ? pair_of_form<Target>(s.in, len, v) : 0;
    if (pair == 0 || s.out_end - s.out < 2)
        return false;
    put_pair(s.out, pair);
    s.out += 2;
    s.in += len;
    return true;
}

} // namespace
} // namespace utf8_to_double_byte_fast::FAST_PATH_VARIANT
