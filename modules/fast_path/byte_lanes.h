// Lanes of bytes for the fast path's loops: 16 and 32 lanes of a byte, and 16 lanes of 16
// bits, with the few steps the loops take on them, built from what the object's variant has
// (variant.h): SSE2 registers, AVX2 ones (bytes32 and u16x16 in one register each), or plain
// arrays, whose loops give the same lanes. A lane that a comparison finds true holds all
// ones; movemask gives the top bit of each lane, lane i as bit i.
#pragma once

#include "modules/fast_path/variant.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

#if FAST_PATH_LANES >= FAST_PATH_SSE2
#include <emmintrin.h>
#endif
#if FAST_PATH_LANES == FAST_PATH_AVX2
#include <immintrin.h>
#endif

namespace fast_path::FAST_PATH_VARIANT {
namespace {

#if FAST_PATH_LANES == FAST_PATH_SCALAR

// N lanes of a byte in an array.
template <size_t N> struct byte_lanes {
    unsigned char b[N];

    template <class F> static byte_lanes each(F f) {
        byte_lanes r;
        for (size_t i = 0; i < N; ++i)
            r.b[i] = static_cast<unsigned char>(f(i));
        return r;
    }
    static byte_lanes load(const unsigned char *p) {
        byte_lanes r;
        std::memcpy(r.b, p, N);
        return r;
    }
    void store(unsigned char *p) const { std::memcpy(p, b, N); }
    static byte_lanes splat(unsigned char c) {
        return each([c](size_t) { return c; });
    }
    // All ones in the lanes below k.
    static byte_lanes first(size_t k) {
        return each([k](size_t i) { return i < k ? 0xFF : 0; });
    }
    uint32_t movemask() const {
        uint32_t m = 0;
        for (size_t i = 0; i < N; ++i)
            m |= static_cast<uint32_t>(b[i] >> 7) << i;
        return m;
    }
};

template <size_t N> byte_lanes<N> operator==(const byte_lanes<N> &x, const byte_lanes<N> &y) {
    return byte_lanes<N>::each([&](size_t i) { return x.b[i] == y.b[i] ? 0xFF : 0; });
}
template <size_t N> byte_lanes<N> operator&(const byte_lanes<N> &x, const byte_lanes<N> &y) {
    return byte_lanes<N>::each([&](size_t i) { return x.b[i] & y.b[i]; });
}
template <size_t N> byte_lanes<N> operator|(const byte_lanes<N> &x, const byte_lanes<N> &y) {
    return byte_lanes<N>::each([&](size_t i) { return x.b[i] | y.b[i]; });
}
// The lanes of y where mask is clear.
template <size_t N> byte_lanes<N> andnot(const byte_lanes<N> &mask, const byte_lanes<N> &y) {
    return byte_lanes<N>::each([&](size_t i) { return ~mask.b[i] & y.b[i]; });
}
// The lanes where x is greater than y, both taken as signed bytes.
template <size_t N> byte_lanes<N> signed_greater(const byte_lanes<N> &x, const byte_lanes<N> &y) {
    return byte_lanes<N>::each([&](size_t i) {
        return static_cast<signed char>(x.b[i]) > static_cast<signed char>(y.b[i]) ? 0xFF : 0;
    });
}
using bytes16 = byte_lanes<16>;
using bytes32 = byte_lanes<32>;

// 16 lanes of 16 bits in an array, wrapping as registers do.
struct u16x16 {
    uint16_t w[16];

    template <class F> static u16x16 each(F f) {
        u16x16 r;
        for (size_t i = 0; i < 16; ++i)
            r.w[i] = static_cast<uint16_t>(f(i));
        return r;
    }
    // The 16 bytes at p, each widened to 16 bits.
    static u16x16 widen(const unsigned char *p) {
        return each([p](size_t i) { return p[i]; });
    }
    static u16x16 splat(uint16_t x) {
        return each([x](size_t) { return x; });
    }
    template <int n> u16x16 shifted_left() const {
        return each([this](size_t i) { return w[i] << n; });
    }
    // All ones in the lanes that are 0.
    u16x16 is_zero() const {
        return each([this](size_t i) { return w[i] == 0 ? 0xFFFF : 0; });
    }
    void store(uint16_t *to) const { std::memcpy(to, w, sizeof w); }
    // The lanes of low and then high (each all ones or 0) as 32 bits, lane i of low as bit i.
    static uint32_t lane_bits(const u16x16 &low, const u16x16 &high) {
        uint32_t m = 0;
        for (size_t i = 0; i < 16; ++i)
            m |= static_cast<uint32_t>(low.w[i] >> 15) << i | static_cast<uint32_t>(high.w[i] >> 15)
                                                                  << (i + 16);
        return m;
    }
};

inline u16x16 operator+(const u16x16 &x, const u16x16 &y) {
    return u16x16::each([&](size_t i) { return x.w[i] + y.w[i]; });
}
inline u16x16 operator-(const u16x16 &x, const u16x16 &y) {
    return u16x16::each([&](size_t i) { return x.w[i] - y.w[i]; });
}
inline u16x16 operator&(const u16x16 &x, const u16x16 &y) {
    return u16x16::each([&](size_t i) { return x.w[i] & y.w[i]; });
}

#else

// 16 lanes of a byte in an SSE2 register (a VEX one in the AVX2 variant).
struct bytes16 {
    __m128i v;

    static bytes16 load(const unsigned char *p) {
        return {_mm_loadu_si128(reinterpret_cast<const __m128i *>(p))};
    }
    void store(unsigned char *p) const { _mm_storeu_si128(reinterpret_cast<__m128i *>(p), v); }
    static bytes16 splat(unsigned char c) { return {_mm_set1_epi8(static_cast<char>(c))}; }
    // All ones in the lanes below k (at most 16).
    static bytes16 first(size_t k) {
        const __m128i places = _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
        return {_mm_cmplt_epi8(places, _mm_set1_epi8(static_cast<char>(k)))};
    }
    uint32_t movemask() const { return static_cast<uint32_t>(_mm_movemask_epi8(v)); }
};

inline bytes16 operator==(bytes16 x, bytes16 y) {
    return {_mm_cmpeq_epi8(x.v, y.v)};
}
inline bytes16 operator&(bytes16 x, bytes16 y) {
    return {_mm_and_si128(x.v, y.v)};
}
inline bytes16 operator|(bytes16 x, bytes16 y) {
    return {_mm_or_si128(x.v, y.v)};
}
// The lanes of y where mask is clear.
inline bytes16 andnot(bytes16 mask, bytes16 y) {
    return {_mm_andnot_si128(mask.v, y.v)};
}
// The lanes where x is greater than y, both taken as signed bytes.
inline bytes16 signed_greater(bytes16 x, bytes16 y) {
    return {_mm_cmpgt_epi8(x.v, y.v)};
}

#if FAST_PATH_LANES == FAST_PATH_AVX2

// 32 lanes of a byte in an AVX2 register.
struct bytes32 {
    __m256i v;

    static bytes32 load(const unsigned char *p) {
        return {_mm256_loadu_si256(reinterpret_cast<const __m256i *>(p))};
    }
    void store(unsigned char *p) const { _mm256_storeu_si256(reinterpret_cast<__m256i *>(p), v); }
    static bytes32 splat(unsigned char c) { return {_mm256_set1_epi8(static_cast<char>(c))}; }
    uint32_t movemask() const { return static_cast<uint32_t>(_mm256_movemask_epi8(v)); }
};

inline bytes32 operator==(bytes32 x, bytes32 y) {
    return {_mm256_cmpeq_epi8(x.v, y.v)};
}
inline bytes32 operator&(bytes32 x, bytes32 y) {
    return {_mm256_and_si256(x.v, y.v)};
}
inline bytes32 operator|(bytes32 x, bytes32 y) {
    return {_mm256_or_si256(x.v, y.v)};
}
inline bytes32 signed_greater(bytes32 x, bytes32 y) {
    return {_mm256_cmpgt_epi8(x.v, y.v)};
}

// 16 lanes of 16 bits in an AVX2 register.
struct u16x16 {
    __m256i v;

    // The 16 bytes at p, each widened to 16 bits as it is loaded.
    static u16x16 widen(const unsigned char *p) {
        return {_mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p)))};
    }
    static u16x16 splat(uint16_t x) { return {_mm256_set1_epi16(static_cast<short>(x))}; }
    template <int n> u16x16 shifted_left() const { return {_mm256_slli_epi16(v, n)}; }
    u16x16 is_zero() const { return {_mm256_cmpeq_epi16(v, _mm256_setzero_si256())}; }
    void store(uint16_t *to) const { _mm256_storeu_si256(reinterpret_cast<__m256i *>(to), v); }
    static uint32_t lane_bits(u16x16 low, u16x16 high) {
        // The pack interleaves the two halves' 128-bit lanes; the permute puts them back in
        // order.
        return static_cast<uint32_t>(_mm256_movemask_epi8(
            _mm256_permute4x64_epi64(_mm256_packs_epi16(low.v, high.v), 0xD8)));
    }
};

inline u16x16 operator+(u16x16 x, u16x16 y) {
    return {_mm256_add_epi16(x.v, y.v)};
}
inline u16x16 operator-(u16x16 x, u16x16 y) {
    return {_mm256_sub_epi16(x.v, y.v)};
}
inline u16x16 operator&(u16x16 x, u16x16 y) {
    return {_mm256_and_si256(x.v, y.v)};
}

#else

// 32 lanes of a byte in two SSE2 registers.
struct bytes32 {
    bytes16 lo, hi;

    static bytes32 load(const unsigned char *p) {
        return {bytes16::load(p), bytes16::load(p + 16)};
    }
    void store(unsigned char *p) const {
        lo.store(p);
        hi.store(p + 16);
    }
    static bytes32 splat(unsigned char c) { return {bytes16::splat(c), bytes16::splat(c)}; }
    uint32_t movemask() const { return lo.movemask() | hi.movemask() << 16; }
};

inline bytes32 operator==(bytes32 x, bytes32 y) {
    return {x.lo == y.lo, x.hi == y.hi};
}
inline bytes32 operator&(bytes32 x, bytes32 y) {
    return {x.lo & y.lo, x.hi & y.hi};
}
inline bytes32 operator|(bytes32 x, bytes32 y) {
    return {x.lo | y.lo, x.hi | y.hi};
}
inline bytes32 signed_greater(bytes32 x, bytes32 y) {
    return {signed_greater(x.lo, y.lo), signed_greater(x.hi, y.hi)};
}

// 16 lanes of 16 bits in two SSE2 registers, eight in each.
struct u16x16 {
    __m128i lo, hi;

    static u16x16 widen(const unsigned char *p) {
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
        const __m128i zero = _mm_setzero_si128();
        return {_mm_unpacklo_epi8(b, zero), _mm_unpackhi_epi8(b, zero)};
    }
    static u16x16 splat(uint16_t x) {
        const __m128i s = _mm_set1_epi16(static_cast<short>(x));
        return {s, s};
    }
    template <int n> u16x16 shifted_left() const {
        return {_mm_slli_epi16(lo, n), _mm_slli_epi16(hi, n)};
    }
    u16x16 is_zero() const {
        const __m128i zero = _mm_setzero_si128();
        return {_mm_cmpeq_epi16(lo, zero), _mm_cmpeq_epi16(hi, zero)};
    }
    void store(uint16_t *to) const {
        _mm_storeu_si128(reinterpret_cast<__m128i *>(to), lo);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(to + 8), hi);
    }
    static uint32_t lane_bits(u16x16 low, u16x16 high) {
        return static_cast<uint32_t>(_mm_movemask_epi8(_mm_packs_epi16(low.lo, low.hi))) |
               static_cast<uint32_t>(_mm_movemask_epi8(_mm_packs_epi16(high.lo, high.hi))) << 16;
    }
};

inline u16x16 operator+(u16x16 x, u16x16 y) {
    return {_mm_add_epi16(x.lo, y.lo), _mm_add_epi16(x.hi, y.hi)};
}
inline u16x16 operator-(u16x16 x, u16x16 y) {
    return {_mm_sub_epi16(x.lo, y.lo), _mm_sub_epi16(x.hi, y.hi)};
}
inline u16x16 operator&(u16x16 x, u16x16 y) {
    return {_mm_and_si128(x.lo, y.lo), _mm_and_si128(x.hi, y.hi)};
}

#endif
#endif

// The lanes of v that, masked with mask, equal value.
template <class V> V masked_eq(const V &v, unsigned char mask, unsigned char value) {
    return (v & V::splat(mask)) == V::splat(value);
}

// The lanes of x where mask is set, and of y where it is clear.
inline bytes16 select(const bytes16 &mask, const bytes16 &x, const bytes16 &y) {
    return (mask & x) | andnot(mask, y);
}

} // namespace
} // namespace fast_path::FAST_PATH_VARIANT
