// The reverse fast path's runs of pairs while the input is shifted out: the direct table's
// entries, the UTF-8 bytes they hold, and the loop over a run of pairs.
#pragma once

#include "modules/iso2022kr_to_utf8_table.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__) && ICV_VECTOR_CODE
#include <emmintrin.h>
#endif

namespace iso2022kr_to_utf8_fast {

// The entry of the pair at p, whose bytes the caller has checked to lie in 0x21-0x7E.
inline uint32_t entry_of_checked(const unsigned char *p) {
    // Signed, so that the offset of the first code joins the load's address.
    constexpr auto CELLS = static_cast<ptrdiff_t>(KSX1001_CELLS);
    return ksx1001_utf8_tbl[ptrdiff_t{p[0]} * CELLS + p[1] - (0x21 * CELLS + 0x21)];
}

// The entry of the pair at p, or 0 when a byte lies outside 0x21-0x7E.
inline uint32_t entry_of(const unsigned char *p) {
    const unsigned row = p[0] - 0x21u;
    const unsigned cell = p[1] - 0x21u;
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

// Bit i set when byte i of the 16 at p lies in 0x21-0x7E, where pairs are.
#if defined(__SSE2__) && ICV_VECTOR_CODE
inline unsigned pair_bytes(const unsigned char *p) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
    // Signed compares: bytes from 0x80 on are negative and fail the first.
    const __m128i inside = _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8(0x20)),
                                         _mm_cmplt_epi8(v, _mm_set1_epi8(0x7F)));
    return static_cast<unsigned>(_mm_movemask_epi8(inside));
}
#else
inline unsigned pair_bytes(const unsigned char *p) {
    unsigned inside = 0;
    for (unsigned i = 0; i < 16; ++i)
        inside |= unsigned{p[i] - 0x21u < KSX1001_CELLS} << i;
    return inside;
}
#endif

struct span {
    const unsigned char *in;
    const unsigned char *in_end;
    unsigned char *out;
    unsigned char *out_end;
};

// Pairs with table values while they fit; stops in front of anything else. While 16 bytes
// of input and 24 of room are left, the bytes of a block that lie where pairs do are found
// at once: eight pairs are converted together, and a shorter run without a test per byte.
[[gnu::always_inline]] inline void convert_pairs(span &s) {
    const unsigned char *in = s.in;
    unsigned char *out = s.out;
    while (s.in_end - in >= 16 && s.out_end - out >= 24) {
        const unsigned inside = pair_bytes(in);
        if (inside != 0xFFFF) {
            // At most seven pairs, 21 bytes, fit the room.
            const unsigned pairs = static_cast<unsigned>(std::countr_one(inside)) / 2;
            for (unsigned k = 0; k < pairs; ++k) {
                const uint32_t e = entry_of_checked(in);
                if (e == 0)
                    break;
                put_exact(out, e);
                out += length_of(e);
                in += 2;
            }
            s.in = in;
            s.out = out;
            return;
        }
        uint32_t e[8];
        uint32_t missing = 0;
        for (int k = 0; k < 8; ++k) {
            e[k] = entry_of_checked(in + 2 * k);
            missing |= e[k] == 0;
        }
        if (missing != 0)
            break;
        // The last store is exact, so nothing after the output changes.
        for (int k = 0; k < 7; ++k) {
            put_wide(out, e[k]);
            out += length_of(e[k]);
        }
        put_exact(out, e[7]);
        out += length_of(e[7]);
        in += 16;
    }
    while (s.in_end - in >= 2) {
        const uint32_t e = entry_of(in);
        if (e == 0 || static_cast<size_t>(s.out_end - out) < length_of(e))
            break;
        put_exact(out, e);
        out += length_of(e);
        in += 2;
    }
    s.in = in;
    s.out = out;
}

} // namespace iso2022kr_to_utf8_fast
