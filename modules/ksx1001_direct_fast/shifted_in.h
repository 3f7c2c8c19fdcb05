// ISO-2022-KR's ASCII while the input is shifted in: the bytes the fast path takes, found 16
// at a time, and the loop that copies them.
#pragma once

#include "encodings/ISO2022-KR.h"
#include "modules/ksx1001_direct_fast/loop_inputs.h"

#include <cstddef>
#include <cstdint>

namespace ksx1001_direct_fast::FAST_PATH_VARIANT {
namespace {

// The bytes that stop a run: ESC, SO, SI and the 8-bit bytes whatever the flags, and the
// first letters of the hex escapes that the restore flags look for (0x80 where a flag is
// off, which the 8-bit bytes stop already).
struct shifted_in_stops {
    unsigned char first_i;
    unsigned char first_n;

    bool stops(unsigned char b) const {
        return b >= 0x80 || b == iso2022kr::ESC || b == iso2022kr::SO || b == iso2022kr::SI ||
               b == first_i || b == first_n;
    }
};

inline shifted_in_stops shifted_in_stops_of(const generic_iconv_state *st) {
    const auto first = [st](uint32_t flag, const uint32_t *prefix) {
        return static_cast<unsigned char>((st->flags & flag) ? prefix[0] : 0x80);
    };
    return {first(ILLEGAL_RESTORE_HEX, iso2022kr_desc.illegal_prefix),
            first(NON_ID_RESTORE_HEX, iso2022kr_desc.non_id_prefix)};
}

// Bit i set when byte i of v stops a run.
inline uint32_t shifted_in_stop_mask(const bytes16 &v, const shifted_in_stops &s) {
    const auto equal = [&v](unsigned char b) { return v == bytes16::splat(b); };
    // SO and SI are 0E and 0F: one test for both.
    const bytes16 shifts = (v | bytes16::splat(1)) == bytes16::splat(iso2022kr::SI);
    return (v | shifts | equal(iso2022kr::ESC) | equal(s.first_i) | equal(s.first_n)).movemask();
}

// Copies bytes from in to out (n of each at most) while the fast path takes them; returns
// the bytes copied.
inline size_t copy_shifted_in(const unsigned char *in, unsigned char *out, size_t n,
                              const shifted_in_stops s) {
    size_t i = 0;
    for (; i + 16 <= n; i += 16) {
        const bytes16 v = bytes16::load(in + i);
        if (const uint32_t stop = shifted_in_stop_mask(v, s); stop != 0) {
            const size_t k = static_cast<size_t>(__builtin_ctz(stop));
            copy_within_16(in + i, out + i, k);
            return i + k;
        }
        v.store(out + i);
    }
    for (; i < n && !s.stops(in[i]); ++i)
        out[i] = in[i];
    return i;
}

} // namespace
} // namespace ksx1001_direct_fast::FAST_PATH_VARIANT
