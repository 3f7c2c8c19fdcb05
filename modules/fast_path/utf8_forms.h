// UTF-8 forms as the fast paths' loops read them: the code point of a two- to four-byte
// form without a branch on its length, and the length of illegal input where it is plain
// from the bytes.
#pragma once

#include "encodings/UTF-8.h"
#include "modules/fast_path/variant.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace fast_path::FAST_PATH_VARIANT {
namespace {

// The shape of a two- to four-byte form, by its length: its continuation bytes (the word's
// bytes 1 to length - 1, as lie in memory with the first in the low byte) and its lead's
// payload bits; the shift that takes the payload of four bytes down to the form's; the
// smallest value of that length (the leads C0 and C1 cannot start a form at all).
struct form_shape {
    uint32_t continuation_mask;
    uint32_t continuation_bits;
    uint32_t lead_payload;
    unsigned shift;
    uint32_t shortest;
};
constexpr form_shape FORM_SHAPES[3] = {
    {0x0000C000, 0x00008000, 0x1F, 12, 0x80},
    {0x00C0C000, 0x00808000, 0x0F, 6, 0x800},
    {0xC0C0C000, 0x80808000, 0x07, 0, 0x10000},
};

// The code point of the two- to four-byte form at in (avail bytes), as the engine's reader
// reads it, with its length in *len; 0 for anything else: illegal input, a form cut off by
// the end of the input, and the five- and six-byte forms, which the engine reads. Takes no
// branch on the form's length, which is as random as the text where such forms are
// characters without a code.
[[gnu::always_inline]] inline uint32_t read_form(const unsigned char *in, size_t avail,
                                                 size_t *len) {
    const unsigned n = static_cast<unsigned>(number_of_bytes_in_utf8_char[in[0]]);
    if (n - 2 > 2 || avail < n)
        return 0;
    // The bytes in one word, the first in the low byte; the shape looks at the form's only.
    uint32_t x;
    if (avail >= 4)
        std::memcpy(&x, in, sizeof x);
    else
        x = in[0] | uint32_t{in[1]} << 8 | (avail > 2 ? uint32_t{in[2]} << 16 : 0);
    const form_shape &f = FORM_SHAPES[n - 2];
    if ((x & f.continuation_mask) != f.continuation_bits)
        return 0;
    const uint32_t v = ((x & f.lead_payload) << 18 | (x >> 8 & 0x3Fu) << 12 |
                        (x >> 16 & 0x3Fu) << 6 | (x >> 24 & 0x3Fu)) >>
                       f.shift;
    *len = n;
    return v >= f.shortest ? v : 0;
}

// The length of the illegal input at in (avail bytes) as the engine's reader takes it, where
// that is plain from the bytes: a byte that cannot start a form (one byte, whatever follows
// it), or a form's bytes in front of the first byte that breaks it. 0 for anything else,
// which the reader reads itself.
size_t illegal_len_at(const unsigned char *in, size_t avail) {
    const int n = number_of_bytes_in_utf8_char[in[0]];
    if (n < 2)
        return n < 0 ? 1 : 0;
    const size_t most = std::min(static_cast<size_t>(n), avail);
    size_t k = 1;
    while (k < most && (in[k] & 0xC0) == 0x80)
        ++k;
    return k < most ? k : 0;
}

// A two- to four-byte form that the reader takes whole, for a value without a code: the
// value and the form's length; value 0 for anything else.
struct uncoded_form {
    uint32_t value;
    size_t len;
};

} // namespace
} // namespace fast_path::FAST_PATH_VARIANT
