// The loop over runs of KS X 1001 pairs, for both directions: a pair whose code has a
// character goes from one form to the other by its top bits alone (set in EUC form, clear
// in 7-bit form), 16 bytes at a time where all eight pairs of a block have characters.
#pragma once

#include "encodings/ksx1001.h"
#include "modules/ksx1001_direct_fast/loop_inputs.h"

#include <cstddef>

namespace ksx1001_direct_fast::FAST_PATH_VARIANT {
namespace {

// The first byte of a row or cell in the source's form: 0x21 in 7-bit form, 0xA1 in EUC form.
inline constexpr unsigned char SEVEN_BIT_FIRST = 0x21;
inline constexpr unsigned char EUC_FIRST = 0xA1;

// Whether the two bytes at p, in the form whose first byte is First, are a code of the 94 x
// 94 set with a character. The unit's fast subset (inc2uni_tbl) leaves out the computed
// user-defined codes: those go to the engine.
template <unsigned char First> bool has_character(const unsigned char *p) {
    const unsigned row = p[0] - unsigned{First};
    const unsigned cell = p[1] - unsigned{First};
    return row < INC2UNI_SIDE && cell < INC2UNI_SIDE && inc2uni_tbl[row * INC2UNI_SIDE + cell] != 0;
}

// The 16 bytes at in, written at out in the other form.
template <unsigned char First> void flip_16(const unsigned char *in, unsigned char *out) {
    const bytes16 v = bytes16::load(in);
    const bytes16 top = bytes16::splat(0x80);
    (First == SEVEN_BIT_FIRST ? v | top : andnot(top, v)).store(out);
}

// Whether the eight pairs at in all have characters. Every pair is looked at, without a
// branch between them.
template <unsigned char First> bool eight_have_characters(const unsigned char *in) {
    bool all = true;
    for (size_t k = 0; k < 16; k += 2)
        all &= has_character<First>(in + k);
    return all;
}

// Converts pairs from s, in the form whose first byte is First, to the other form while
// each has a character; stops in front of anything else and where a pair does not fit.
template <unsigned char First> void convert_pairs(span &s) {
    // Plain locals in the loop, which stay in registers.
    const unsigned char *in = s.in;
    unsigned char *out = s.out;
    const unsigned char *const in_end = s.in_end;
    unsigned char *const out_end = s.out_end;
    while (in_end - in >= 2 && out_end - out >= 2) {
        if (in_end - in >= 16 && out_end - out >= 16 && eight_have_characters<First>(in)) {
            flip_16<First>(in, out);
            in += 16;
            out += 16;
            continue;
        }
        if (!has_character<First>(in))
            break;
        out[0] = static_cast<unsigned char>(in[0] ^ 0x80);
        out[1] = static_cast<unsigned char>(in[1] ^ 0x80);
        in += 2;
        out += 2;
    }
    s.in = in;
    s.out = out;
}

} // namespace
} // namespace ksx1001_direct_fast::FAST_PATH_VARIANT
