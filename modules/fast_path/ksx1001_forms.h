// UTF-8 forms looked up in KS X 1001's fast tables (encodings/ksx1001.h), for the fast paths
// to the encodings that carry the set: a code in 7-bit form, which each encoding writes in
// its own form.
#pragma once

#include "encodings/ksx1001.h"
#include "modules/fast_path/utf8_forms.h"
#include "modules/fast_path/variant.h"

#include <cstddef>
#include <cstdint>

namespace fast_path::FAST_PATH_VARIANT {
namespace {

// The inc of the two- or three-byte form at in, with its length in *len; 0 when the fast
// path does not take it. Only table entries: the computed user-defined area goes to the
// engine.
inline uint32_t read_double_byte(const unsigned char *in, size_t avail, size_t *len) {
    const uint32_t v = read_form(in, avail, len);
    return v != 0 && v <= 0xFFFF ? uni2inc_lookup(v) : 0;
}

// The inc that the table gives the three-byte form at c, or 0 for an overlong form or a
// value without an entry; the caller has checked the lead and continuation bytes.
uint32_t three_byte_table_inc(const unsigned char *c) {
    const uint32_t v = ((c[0] & 0x0Fu) << 12) | ((c[1] & 0x3Fu) << 6) | (c[2] & 0x3Fu);
    return v >= 0x800 ? uni2inc_lookup(v) : 0;
}

// The index in uni2inc_hangul_tbl of the three-byte form at c, whose lead and continuation
// bytes the caller has checked: its value less U+AC00, taken from the bytes as they are
// (the constant removes their fixed bits), and beyond the table for a value below U+AC00,
// an overlong form included.
uint32_t hangul_index(const unsigned char *c) {
    constexpr uint32_t fixed_bits = (0xE0u << 12) + (0x80u << 6) + 0x80u;
    return (uint32_t{c[0]} << 12) + (uint32_t{c[1]} << 6) + c[2] -
           (fixed_bits + UNI2INC_HANGUL_FIRST);
}

// Whether the three-byte form at c (checked) is a Hangul syllable, which the block loop takes.
inline bool is_hangul_syllable(const unsigned char *c) {
    return hangul_index(c) < 0xD7A4 - UNI2INC_HANGUL_FIRST;
}

} // namespace
} // namespace fast_path::FAST_PATH_VARIANT
