// The entries of the direct tables to UTF-8 (modules/iso2022kr_to_utf8_table.h's form: a
// value's UTF-8 bytes and their count) as the fast paths to UTF-8 look them up and write
// them: KS X 1001's entry of a pair in the form of the source encoding, and the stores of an
// entry's bytes, one by one or eight pairs together.
#pragma once

#include "modules/fast_path/variant.h"
#include "modules/iso2022kr_to_utf8_table.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace fast_path::FAST_PATH_VARIANT {
namespace {

// The entry of the KS X 1001 code whose bytes are at p, each from first on (0x21 in 7-bit
// form, 0xA1 in EUC form), or 0 when a byte lies outside the 94 from first.
template <unsigned first> uint32_t ksx1001_utf8_entry(const unsigned char *p) {
    const unsigned row = p[0] - first;
    const unsigned cell = p[1] - first;
    return row < KSX1001_CELLS && cell < KSX1001_CELLS
               ? ksx1001_utf8_tbl[row * KSX1001_CELLS + cell]
               : 0;
}

inline size_t length_of(uint32_t entry) {
    return entry >> 24;
}

// Writes exactly the entry's bytes: the first two, then the last at its place.
inline void put_exact(unsigned char *out, uint32_t entry) {
    out[0] = static_cast<unsigned char>(entry);
    out[1] = static_cast<unsigned char>(entry >> 8);
    out[length_of(entry) - 1] = static_cast<unsigned char>(entry >> 16);
}

// Writes the entry's bytes and up to two after them, which the next character's bytes
// overwrite: one store in place of two. The low three bytes are a three-byte form as it is
// written.
inline void put_wide(unsigned char *out, uint32_t entry) {
    if constexpr (std::endian::native == std::endian::little)
        std::memcpy(out, &entry, 4);
    else
        put_exact(out, entry);
}

// Eight pairs at in (16 bytes readable, each pair one that entry_of reads) with table values,
// written at out (24 bytes of room) as their UTF-8 bytes: the end of what they wrote;
// nullptr, with nothing written, where one of them has none. Seven of the stores write a
// word, of which the next pair's bytes overwrite what lies past the entry's; the last is
// exact, so that nothing after the output changes.
template <uint32_t (*entry_of)(const unsigned char *)>
[[gnu::always_inline]] inline unsigned char *write_eight_pairs(const unsigned char *in,
                                                               unsigned char *out) {
    uint32_t e[8];
    uint32_t missing = 0;
    for (int k = 0; k < 8; ++k) {
        e[k] = entry_of(in + 2 * k);
        missing |= e[k] == 0;
    }
    if (missing != 0)
        return nullptr;
    for (int k = 0; k < 7; ++k) {
        put_wide(out, e[k]);
        out += length_of(e[k]);
    }
    put_exact(out, e[7]);
    return out + length_of(e[7]);
}

} // namespace
} // namespace fast_path::FAST_PATH_VARIANT
