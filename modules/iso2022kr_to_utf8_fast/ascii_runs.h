// The reverse fast path's ASCII runs: the bytes it takes while the input is shifted in, found
// 16 or 32 at a time, and the loop that copies them.
#pragma once

#include "encodings/ISO2022-KR.h"
#include "modules/iso2022kr_to_utf8_fast/loop_inputs.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace iso2022kr_to_utf8_fast::FAST_PATH_VARIANT {
namespace {

using iso2022kr::ESC;
using iso2022kr::SI;
using iso2022kr::SO;

// The bytes that stop an ASCII run whatever the flags: ESC, SO, SI and the 8-bit bytes.
inline constexpr auto ALWAYS_STOPS = [] {
    std::array<bool, 256> t{};
    for (unsigned b = 0x80; b < 256; ++b)
        t[b] = true;
    t[ESC] = t[SO] = t[SI] = true;
    return t;
}();

// The ASCII bytes the fast path takes while shifted in: not ESC, SO or SI, nor a byte that may
// start a hex escape the flags restore.
struct ascii_stops {
    int first_i; // the first character of an escape of either prefix, or -1
    int first_n;
    bool more; // either of the two

    bool stops(unsigned char b) const {
        return ALWAYS_STOPS[b] || (more && (b == first_i || b == first_n));
    }
};

inline ascii_stops stops_of(const generic_iconv_state *st) {
    const encoding_desc &from = iso2022kr_desc;
    ascii_stops s{(st->flags & ILLEGAL_RESTORE_HEX) ? static_cast<int>(from.illegal_prefix[0]) : -1,
                  (st->flags & NON_ID_RESTORE_HEX) ? static_cast<int>(from.non_id_prefix[0]) : -1,
                  false};
    s.more = s.first_i >= 0 || s.first_n >= 0;
    return s;
}

// Bit i set when byte i of v stops an ASCII run.
template <class V> uint32_t ascii_stop_mask(const V &v, const ascii_stops &s) {
    // SO and SI are 0E and 0F: one test for both. The top bit of a lane of v stops it too.
    V stop = (v == V::splat(ESC)) | ((v | V::splat(1)) == V::splat(SI)) | v;
    if (s.more) {
        if (s.first_i >= 0)
            stop = stop | (v == V::splat(static_cast<unsigned char>(s.first_i)));
        if (s.first_n >= 0)
            stop = stop | (v == V::splat(static_cast<unsigned char>(s.first_n)));
    }
    return stop.movemask();
}

// Copies ASCII bytes from in to out (n bytes of each at most) while the fast path takes them;
// returns the bytes copied. The bytes in front of a stop are copied one by one: a block
// store would write past the output.
[[gnu::always_inline]] inline size_t copy_ascii(const unsigned char *in, unsigned char *out,
                                                size_t n, const ascii_stops &s) {
    size_t i = 0;
    for (; i + 16 <= n; i += 16) {
        const uint32_t stop = ascii_stop_mask(bytes16::load(in + i), s);
        if (stop != 0) {
            const size_t end = i + static_cast<size_t>(__builtin_ctz(stop));
            for (; i < end; ++i)
                out[i] = in[i];
            return i;
        }
        std::memcpy(out + i, in + i, 16);
    }
    for (; i < n && !s.stops(in[i]); ++i)
        out[i] = in[i];
    return i;
}

} // namespace
} // namespace iso2022kr_to_utf8_fast::FAST_PATH_VARIANT
