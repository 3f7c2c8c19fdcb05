// The fast path's ASCII loops: runs of ASCII copied 16 bytes at a time, and the short
// counts of ASCII bytes and of bytes that cannot start a form that the other loops take.
#pragma once

#include "modules/fast_path/byte_lanes.h"
#include "modules/fast_path/loop_inputs.h"

namespace fast_path::FAST_PATH_VARIANT {
namespace {

// Bit i set when byte i of v is one of the stop bytes (or 0x80).
template <class V> uint32_t stop_byte_mask(const V &v, const stop_bytes &stops) {
    return ((v == V::splat(stops.b[0])) | (v == V::splat(stops.b[1])) | (v == V::splat(stops.b[2])))
        .movemask();
}

// Copies k bytes (at most 16) from in to out, where 16 bytes at in can be read and 16 at
// out lie in the output area: the bytes from out + k are stored again as they are, which
// takes no branch on k (its value is as random as the text).
void copy_within_16(const unsigned char *in, unsigned char *out, size_t k) {
    select(bytes16::first(k), bytes16::load(in), bytes16::load(out)).store(out);
}

// Bit i set when byte i of v ends a run of ASCII: its top bit set, or a stop byte.
uint32_t ascii_run_end_mask(const bytes16 &v, const stop_bytes &stops) {
    return v.movemask() | (stops.any ? stop_byte_mask(v, stops) : 0);
}

// How many of the 16 bytes at in are ASCII in front of the first that is not or is a stop
// byte; 16 where all are.
inline size_t ascii_in_16(const unsigned char *in, const stop_bytes &stops) {
    const uint32_t end = ascii_run_end_mask(bytes16::load(in), stops);
    return static_cast<size_t>(__builtin_ctz(end | 1u << 16));
}

// How many of the 16 bytes at in, from the first, cannot start a form (continuation bytes,
// the overlong leads C0 and C1, FE and FF: those that number_of_bytes_in_utf8_char gives no
// length), each an error of one byte whatever follows it.
inline size_t cannot_start_in_16(const unsigned char *in) {
    const bytes16 v = bytes16::load(in);
    const bytes16 cannot =
        masked_eq(v, 0xC0, 0x80) | masked_eq(v, 0xFE, 0xC0) | masked_eq(v, 0xFE, 0xFE);
    return static_cast<size_t>(__builtin_ctz(~cannot.movemask()));
}

// Copies ASCII bytes from in to out while both last, up to a stop byte. Returns the bytes
// copied. stops is taken by value, a copy that the stores to the output cannot change, so
// that it stays in registers rather than being loaded again behind each store.
size_t copy_ascii(const unsigned char *in, unsigned char *out, size_t n, const stop_bytes stops) {
    size_t i = 0;
    // Sixteen bytes at a time while none has its top bit set nor is a stop byte; then the
    // bytes in front of the first that is, in two stores that may overlap.
    uint32_t stop = 0;
    for (; i + 16 <= n; i += 16) {
        const bytes16 v = bytes16::load(in + i);
        stop = ascii_run_end_mask(v, stops);
        if (stop != 0)
            break;
        v.store(out + i);
    }
    if (stop != 0) {
        const size_t k = static_cast<size_t>(__builtin_ctz(stop));
        copy_within_16(in + i, out + i, k);
        return i + k;
    }
    for (; i < n; ++i) {
        const unsigned char b = in[i];
        if (b >= 0x80 || (stops.any && stops.has(b)))
            break;
        out[i] = b;
    }
    return i;
}

} // namespace
} // namespace fast_path::FAST_PATH_VARIANT
