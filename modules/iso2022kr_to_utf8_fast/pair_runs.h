// The reverse fast path's runs of pairs while the input is shifted out: the direct table's
// entries of pairs in 7-bit form, the places of a block where pairs may be, and the loop over
// a run of pairs.
#pragma once

#include "modules/iso2022kr_to_utf8_fast/loop_inputs.h"
#include "modules/iso2022kr_to_utf8_table.h"

#include <cstddef>
#include <cstdint>

namespace iso2022kr_to_utf8_fast::FAST_PATH_VARIANT {
namespace {

// The entry of the pair at p, whose bytes the caller has checked to lie in 0x21-0x7E.
inline uint32_t entry_of_checked(const unsigned char *p) {
    // Signed, so that the offset of the first code joins the load's address.
    constexpr auto CELLS = static_cast<ptrdiff_t>(KSX1001_CELLS);
    return ksx1001_utf8_tbl[ptrdiff_t{p[0]} * CELLS + p[1] - (0x21 * CELLS + 0x21)];
}

// The entry of the pair at p, or 0 when a byte lies outside 0x21-0x7E.
inline uint32_t entry_of(const unsigned char *p) {
    return ksx1001_utf8_entry<0x21>(p);
}

// Bit i set when byte i of v lies in 0x21-0x7E, where pairs are.
template <class V> uint32_t pair_byte_mask(const V &v) {
    // Signed compares: bytes from 0x80 on are negative and fail the first.
    return (signed_greater(v, V::splat(0x20)) & signed_greater(V::splat(0x7F), v)).movemask();
}

// The same for the 16 bytes at p.
inline uint32_t pair_bytes(const unsigned char *p) {
    return pair_byte_mask(bytes16::load(p));
}

// Pairs with table values while they fit; stops in front of anything else. While 16 bytes
// of input and 24 of room are left, the bytes of a block that lie where pairs do are found
// at once: eight pairs are converted together, and a shorter run without a test per byte.
[[gnu::always_inline]] inline void convert_pairs(span &s) {
    const unsigned char *in = s.in;
    unsigned char *out = s.out;
    while (s.in_end - in >= 16 && s.out_end - out >= 24) {
        const uint32_t inside = pair_bytes(in);
        if (inside != 0xFFFF) {
            // At most seven pairs, 21 bytes, fit the room.
            const unsigned pairs = static_cast<unsigned>(__builtin_ctz(~inside)) / 2;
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
        unsigned char *const end = write_eight_pairs<entry_of_checked>(in, out);
        if (end == nullptr)
            break;
        out = end;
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

} // namespace
} // namespace iso2022kr_to_utf8_fast::FAST_PATH_VARIANT
