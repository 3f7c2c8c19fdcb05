// The fast path from UTF-8 to ISO-2022-KR: the conversion call of the module UTF-8 to
// ISO-2022-KR, specialised for its pair of encodings.
//
// Most text is valid UTF-8 made of characters that KS X 1001 holds, and for those the
// engine's steps (read, to UCS-4, from UCS-4, write, each through a descriptor, with the
// target state saved around every character) collapses into loops that know both
// encodings: runs of ASCII copied 16 bytes at a time while the output is shifted in, and
// runs of Hangul looked up and written as two bytes each while it is shifted out (four at
// a time in long runs), taking the spaces and short ASCII runs between Korean words along
// with SI and SO; every other character with a code (Hanja, symbols, jamo, Greek,
// Cyrillic, box drawing) in a loop of its own that stays shifted out through runs of them
// and takes single spaces between words, each shift function and the designator written
// by the encoding's own step. A character without a code and illegal input are mapped by
// the engine's own steps for them (generic_iconv_map_non_identical for a whole form without a
// code, generic_iconv_map_illegal for a byte that cannot start a form or the bytes of a
// broken form, generic_iconv_map_one, which reads the input itself, for the rest), so that
// the flags decide on them exactly as they do there, and what they become is written from
// within these loops, which go on after them. Where the flags make the same of every such
// character (a discard, the replacement character) or its hex escape, the conversion's plan
// (st->plan, which the engine works out once for the flags) says so, and the loops write
// that without a step per character; under transliteration they take the engine's step.
// What the engine's loop would not write (an error it reports, a form cut off by the end of
// the input, a NUL in one-shot string mode) is handed to the generic engine alone; an
// illegal character that no flag handles and a form that the end of the input cuts off,
// when one of those steps has found them, and a batch that the output cannot hold end the
// call with their error straight away. Between characters both paths keep everything in the
// conversion state, the writer's state word included, so a conversion can go from one path
// to the other at any character and a call's bytes, errors, positions, result and state are
// those of the engine.
#include "modules/utf8_to_iso2022kr_fast.h"

#include "encodings/ISO2022-KR.h"
#include "encodings/ISO2022-KR_mapping.h"
#include "encodings/UTF-8.h"
#include "encodings/ksx1001.h"
#include "generic_iconv/generic_iconv.h"
#include "modules/fast_path_cursor.h"

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>

// The vector loops, each beside its scalar twin; the build can leave them out, so that the
// twins are built and tested too.
#if defined(__SSE2__) && ICV_VECTOR_CODE
#define VECTOR_LOOPS 1
#include <emmintrin.h>
#else
#define VECTOR_LOOPS 0
#endif
// The AVX2 build scans the double-byte loop's blocks in 32-byte registers.
#if VECTOR_LOOPS && UTF8_TO_ISO2022KR_FAST_AVX2
#define WIDE_SCAN 1
#include <immintrin.h>
#else
#define WIDE_SCAN 0
#endif

// The build can compile this file a second time for CPUs with AVX2 and BMI2
// (utf8_to_iso2022kr_fast_avx2.cpp), which convert chooses at run time: the same loops in
// VEX code with BMI's bit steps. Only what follows is built for them, nothing of the headers
// above: their inline functions, of which the linker keeps one copy from either object,
// stay built for every CPU (fastpath_avx2_object_test checks the object for that).
#if UTF8_TO_ISO2022KR_FAST_AVX2
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2,bmi,bmi2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2,bmi,bmi2")
#endif
#define FAST_PATH_ENTRY convert_avx2
#elif ICV_FAST_PATH_AVX2
#define FAST_PATH_ENTRY convert_baseline
#else
#define FAST_PATH_ENTRY convert
#endif

namespace {

// How the fast path keeps each named flag. The flags that decide on a character it does not
// take: such a character goes to the engine, and the flag decides there.
constexpr uint32_t ENGINE_DECIDES = SKIP_NUL | ILLEGAL_REPLACE_CHAR | ILLEGAL_DISCARD |
                                    ILLEGAL_REPLACE_HEX | NON_ID_DISCARD | NON_ID_REPLACE_HEX |
                                    NON_ID_TRANSLITERATE;
// The flags under which the engine looks ahead for hex escapes: the fast path stops in front
// of each byte where an escape may begin (stop_bytes), and the engine looks ahead from
// there, through each character after it for as long as it holds the escape's characters.
constexpr uint32_t LOOKAHEAD_FLAGS = ILLEGAL_RESTORE_HEX | NON_ID_RESTORE_HEX;
static_assert((ENGINE_DECIDES | LOOKAHEAD_FLAGS) == ICV_NAMED_FLAGS &&
                  (ENGINE_DECIDES & LOOKAHEAD_FLAGS) == 0,
              "each named flag is kept by the fast path in one way");

// Whether the conversion is one the fast path serves: bound to this module's pair, read and
// written as bytes, without a direct converter or composition.
bool takes_fast_path(const generic_iconv_state *st) {
    return st->from_enc == &utf8_desc && st->to_enc == &iso2022kr_desc && !st->from_wchar &&
           !st->to_wchar && st->direct_conv == nullptr && st->comp_table == nullptr &&
           st->comp_buf_len == 0 && st->to_enc_udata != nullptr;
}

using fast_path::cursor;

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

// The inc of the two- or three-byte form at in, with its length in *len; 0 when the fast
// path does not take it. Only table entries: the computed user-defined area goes to the
// engine.
uint32_t read_double_byte(const unsigned char *in, size_t avail, size_t *len) {
    const uint32_t v = read_form(in, avail, len);
    return v != 0 && v <= 0xFFFF ? uni2inc_lookup(v) : 0;
}

// The ASCII bytes that the engine must take: a NUL in string mode, which ends the string,
// and the first letters of the hex escapes that the restore flags look for, where such an
// escape may begin. A slot without a byte holds 0x80, which no ASCII byte equals.
struct stop_bytes {
    unsigned char b[3];
    bool any; // whether a slot holds a byte

    bool has(unsigned char c) const { return (c == b[0]) | (c == b[1]) | (c == b[2]); }
};

stop_bytes stop_bytes_of(const generic_iconv_state *st) {
    const auto escape_start = [st](uint32_t flag, const uint32_t *prefix) {
        return static_cast<unsigned char>((st->flags & flag) ? prefix[0] : 0x80);
    };
    stop_bytes stops{{static_cast<unsigned char>(st->via_iconvstr ? 0 : 0x80),
                      escape_start(ILLEGAL_RESTORE_HEX, utf8_desc.illegal_prefix),
                      escape_start(NON_ID_RESTORE_HEX, utf8_desc.non_id_prefix)},
                     false};
    // A slot with a byte clears the top bit of the three together.
    stops.any = (stops.b[0] & stops.b[1] & stops.b[2]) < 0x80;
    return stops;
}

#if VECTOR_LOOPS
// Bit i set when byte i of v is one of the stop bytes (or 0x80).
int stop_byte_mask(__m128i v, const stop_bytes &stops) {
    const __m128i any =
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(stops.b[0]))),
                                  _mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(stops.b[1])))),
                     _mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(stops.b[2]))));
    return _mm_movemask_epi8(any);
}
#endif

// Copies k bytes (at most 16) from in to out, where 16 bytes at in can be read and 16 at
// out lie in the output area: the bytes from out + k are stored again as they are, which
// takes no branch on k (its value is as random as the text).
void copy_within_16(const unsigned char *in, unsigned char *out, size_t k) {
#if VECTOR_LOOPS
    const __m128i places = _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    const __m128i copied = _mm_cmplt_epi8(places, _mm_set1_epi8(static_cast<char>(k)));
    const __m128i from = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in));
    const __m128i kept = _mm_loadu_si128(reinterpret_cast<const __m128i *>(out));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out),
                     _mm_or_si128(_mm_and_si128(copied, from), _mm_andnot_si128(copied, kept)));
#else
    for (size_t i = 0; i < k; ++i)
        out[i] = in[i];
#endif
}

#if VECTOR_LOOPS
// Bit i set when byte i of v ends a run of ASCII: its top bit set, or a stop byte.
unsigned ascii_run_end_mask(__m128i v, const stop_bytes &stops) {
    return static_cast<unsigned>(_mm_movemask_epi8(v) | (stops.any ? stop_byte_mask(v, stops) : 0));
}
#endif

// How many of the 16 bytes at in are ASCII in front of the first that is not or is a stop
// byte; 16 where all are.
size_t ascii_in_16(const unsigned char *in, const stop_bytes &stops) {
#if VECTOR_LOOPS
    const unsigned end =
        ascii_run_end_mask(_mm_loadu_si128(reinterpret_cast<const __m128i *>(in)), stops);
    return static_cast<size_t>(__builtin_ctz(end | 1u << 16));
#else
    size_t i = 0;
    while (i < 16 && in[i] < 0x80 && !(stops.any && stops.has(in[i])))
        ++i;
    return i;
#endif
}

// How many of the 16 bytes at in, from the first, cannot start a form (continuation bytes,
// the overlong leads C0 and C1, FE and FF: those that number_of_bytes_in_utf8_char gives no
// length), each an error of one byte whatever follows it.
size_t cannot_start_in_16(const unsigned char *in) {
#if VECTOR_LOOPS
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in));
    const auto is = [v](char mask, char value) {
        return _mm_cmpeq_epi8(_mm_and_si128(v, _mm_set1_epi8(mask)), _mm_set1_epi8(value));
    };
    const __m128i cannot =
        _mm_or_si128(is(static_cast<char>(0xC0), static_cast<char>(0x80)),
                     _mm_or_si128(is(static_cast<char>(0xFE), static_cast<char>(0xC0)),
                                  is(static_cast<char>(0xFE), static_cast<char>(0xFE))));
    return static_cast<size_t>(__builtin_ctz(~static_cast<unsigned>(_mm_movemask_epi8(cannot))));
#else
    size_t i = 0;
    while (i < 16 && number_of_bytes_in_utf8_char[in[i]] < 0)
        ++i;
    return i;
#endif
}

// Copies ASCII bytes from in to out while both last, up to a stop byte. Returns the bytes
// copied.
size_t copy_ascii(const unsigned char *in, unsigned char *out, size_t n, const stop_bytes &stops) {
    size_t i = 0;
#if VECTOR_LOOPS
    // Sixteen bytes at a time while none has its top bit set nor is a stop byte; then the
    // bytes in front of the first that is, in two stores that may overlap.
    unsigned stop = 0;
    for (; i + 16 <= n; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + i));
        stop = ascii_run_end_mask(v, stops);
        if (stop != 0)
            break;
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + i), v);
    }
    if (stop != 0) {
        const size_t k = static_cast<size_t>(__builtin_ctz(stop));
        copy_within_16(in + i, out + i, k);
        return i + k;
    }
#endif
    for (; i < n; ++i) {
        const unsigned char b = in[i];
        if (b >= 0x80 || (stops.any && stops.has(b)))
            break;
        out[i] = b;
    }
    return i;
}

// Local copies of the cursor for the loops below: the byte stores could alias the cursor's
// members, not these.
struct span {
    const unsigned char *in;
    const unsigned char *in_end;
    unsigned char *out;
    unsigned char *out_end;
};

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

// The two bytes (as put_pair takes them) of the three bytes at c (readable) where they are a
// form that uni2inc_hangul_tbl gives a code; 0 for anything else.
uint32_t hangul_pair_at(const unsigned char *c) {
    // No branch on what the bytes are, often as random as the text.
    const bool form = ((c[0] & 0xF0) == 0xE0) & ((c[1] & 0xC0) == 0x80) & ((c[2] & 0xC0) == 0x80);
    const uint32_t x = hangul_index(c);
    const uint32_t inside = -static_cast<uint32_t>(form & (x < UNI2INC_HANGUL_LEN));
    return uni2inc_hangul_tbl[x & inside] & 0x7F7Fu & inside;
}

void put_pair(unsigned char *out, uint32_t pair) {
    out[0] = static_cast<unsigned char>(pair);
    out[1] = static_cast<unsigned char>(pair >> 8);
}

// Four checked three-byte forms at in written as their 8 bytes when uni2inc_hangul_tbl holds
// all four; false, with nothing written, otherwise.
[[gnu::always_inline]] inline bool write_four_hangul(const unsigned char *in, unsigned char *out) {
    const uint32_t x0 = hangul_index(in);
    const uint32_t x1 = hangul_index(in + 3);
    const uint32_t x2 = hangul_index(in + 6);
    const uint32_t x3 = hangul_index(in + 9);
    if (((x0 | x1 | x2 | x3) & ~static_cast<uint32_t>(UNI2INC_HANGUL_LEN - 1)) != 0)
        return false;
    const uint64_t e0 = uni2inc_hangul_tbl[x0];
    const uint64_t e1 = uni2inc_hangul_tbl[x1];
    const uint64_t e2 = uni2inc_hangul_tbl[x2];
    const uint64_t e3 = uni2inc_hangul_tbl[x3];
    if ((e0 & e1 & e2 & e3 & 0x80) == 0)
        return false;
    const uint64_t bytes = (e0 | e1 << 16 | e2 << 32 | e3 << 48) & 0x7F7F7F7F7F7F7F7Fu;
    for (int k = 0; k < 8; ++k)
        out[k] = static_cast<unsigned char>(bytes >> (8 * k));
    return true;
}

// Four checked three-byte forms at in written as their 8 bytes when the two-level lookup
// holds all four; false, with nothing written, otherwise. Rarely needed (runs of Hanja or
// symbols), and out of line so that its decoding does not crowd the Hangul loop's registers.
__attribute__((noinline)) bool write_four_looked_up(const unsigned char *in, unsigned char *out) {
    const uint32_t i0 = three_byte_table_inc(in);
    const uint32_t i1 = three_byte_table_inc(in + 3);
    const uint32_t i2 = three_byte_table_inc(in + 6);
    const uint32_t i3 = three_byte_table_inc(in + 9);
    if ((i0 == 0) | (i1 == 0) | (i2 == 0) | (i3 == 0))
        return false;
    const unsigned char bytes[8] = {
        static_cast<unsigned char>(i0 >> 8), static_cast<unsigned char>(i0),
        static_cast<unsigned char>(i1 >> 8), static_cast<unsigned char>(i1),
        static_cast<unsigned char>(i2 >> 8), static_cast<unsigned char>(i2),
        static_cast<unsigned char>(i3 >> 8), static_cast<unsigned char>(i3)};
    std::memcpy(out, bytes, sizeof bytes);
    return true;
}

// Four three-byte forms with table entries at in (16 bytes readable), written as their 8
// bytes; false, with nothing written, when the 12 bytes are anything else. One check of the
// 12 bytes' shape and one store in place of four of each, for long runs of Hangul.
[[gnu::always_inline]] inline bool write_four_double_bytes(const unsigned char *in,
                                                           unsigned char *out) {
#if VECTOR_LOOPS
    // Leads at 0, 3, 6 and 9, continuations at the eight places between: each byte's top
    // bits against its place's, in one test.
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in));
    const __m128i shape =
        _mm_setr_epi8(-16, -64, -64, -16, -64, -64, -16, -64, -64, -16, -64, -64, 0, 0, 0, 0);
    const __m128i forms = _mm_setr_epi8(-32, -128, -128, -32, -128, -128, -32, -128, -128, -32,
                                        -128, -128, 0, 0, 0, 0);
    if ((_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_and_si128(v, shape), forms)) & 0xFFF) != 0xFFF)
        return false;
#else
    for (int k = 0; k < 12; k += 3)
        if ((in[k] & 0xF0) != 0xE0 || (in[k + 1] & 0xC0) != 0x80 || (in[k + 2] & 0xC0) != 0x80)
            return false;
#endif
    return write_four_hangul(in, out) || write_four_looked_up(in, out);
}

// The bytes of input that the double-byte loop scans at once.
constexpr unsigned BLOCK = 64;

// The Hangul that the double-byte loop can take in a block of input, and where each one's
// entry is: bit i of leads stands for byte i.
struct block_forms {
    // The leads of three-byte forms, whole and in place, of values that uni2inc_hangul_tbl
    // spans, before the first byte that is neither ASCII nor in such a form (nor a NUL that
    // stops).
    uint64_t leads;
    // Where that first byte is; the block's last byte where none comes before it (the scan
    // sees no syllable whole in the last two).
    unsigned stop_at;
    // At each lead, the form's index in uni2inc_hangul_tbl (as hangul_index, to 16 bits).
    uint16_t index[BLOCK];
};

// Bit i of each for byte i of 32: the bytes with the top bit set, leads of three-byte forms,
// continuation bytes, stop bytes, and the places whose hangul_index lies in
// uni2inc_hangul_tbl.
struct byte_masks {
    uint32_t high, lead, cont, stopping, inside;
};

#if WIDE_SCAN
// Bit i set when byte i of v, masked, equals value.
uint32_t bytes_equal(__m256i v, char mask, char value) {
    return static_cast<uint32_t>(_mm256_movemask_epi8(
        _mm256_cmpeq_epi8(_mm256_and_si256(v, _mm256_set1_epi8(mask)), _mm256_set1_epi8(value))));
}

// Bit i set when byte i of v is one of the stop bytes (or 0x80).
uint32_t stop_byte_mask(__m256i v, const stop_bytes &stops) {
    const auto is = [v](unsigned char c) {
        return _mm256_cmpeq_epi8(v, _mm256_set1_epi8(static_cast<char>(c)));
    };
    return static_cast<uint32_t>(_mm256_movemask_epi8(
        _mm256_or_si256(_mm256_or_si256(is(stops.b[0]), is(stops.b[1])), is(stops.b[2]))));
}

// The 16 bytes at q, each widened to 16 bits.
__m256i widened(const unsigned char *q) {
    return _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i *>(q)));
}

// hangul_index, to 16 bits, of the three bytes at each of the 16 places from q, into to;
// returns a lane of ones at each place whose index lies in uni2inc_hangul_tbl.
__m256i hangul_indexes_16(const unsigned char *q, uint16_t *to) {
    // The lead's fixed bits fall out above 16 bits; the continuations' are taken off.
    const __m256i fixed = _mm256_set1_epi16(
        static_cast<short>(static_cast<uint16_t>((0x80u << 6) + 0x80u + UNI2INC_HANGUL_FIRST)));
    const __m256i outside =
        _mm256_set1_epi16(static_cast<short>(~(UNI2INC_HANGUL_LEN - 1) & 0xFFFF));
    const __m256i x =
        _mm256_sub_epi16(_mm256_add_epi16(_mm256_add_epi16(_mm256_slli_epi16(widened(q), 12),
                                                           _mm256_slli_epi16(widened(q + 1), 6)),
                                          widened(q + 2)),
                         fixed);
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(to), x);
    return _mm256_cmpeq_epi16(_mm256_and_si256(x, outside), _mm256_setzero_si256());
}

// The same for the 32 places from p, as bits.
uint32_t hangul_indexes_32(const unsigned char *p, uint16_t *index) {
    const __m256i low = hangul_indexes_16(p, index);
    const __m256i high = hangul_indexes_16(p + 16, index + 16);
    // The pack interleaves the two halves' 128-bit lanes; the permute puts them back in order.
    return static_cast<uint32_t>(
        _mm256_movemask_epi8(_mm256_permute4x64_epi64(_mm256_packs_epi16(low, high), 0xD8)));
}
#elif VECTOR_LOOPS
// Bit i set when byte i of the 32 in lo and hi, masked, equals value.
uint32_t bytes_equal(__m128i lo, __m128i hi, char mask, char value) {
    const __m128i m = _mm_set1_epi8(mask);
    const __m128i v = _mm_set1_epi8(value);
    return static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_and_si128(lo, m), v))) |
           static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_and_si128(hi, m), v))) << 16;
}

// hangul_index, to 16 bits, of the three bytes at each of the 16 places from p, into
// index; returns the places whose index lies in uni2inc_hangul_tbl. Vector work, which
// leaves the integer units to the steps that write.
uint32_t hangul_indexes(const unsigned char *p, uint16_t *index) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i b0 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
    const __m128i b1 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 1));
    const __m128i b2 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 2));
    // The lead's fixed bits fall out above 16 bits; the continuations' are taken off.
    const __m128i fixed = _mm_set1_epi16(
        static_cast<short>(static_cast<uint16_t>((0x80u << 6) + 0x80u + UNI2INC_HANGUL_FIRST)));
    const __m128i outside = _mm_set1_epi16(static_cast<short>(~(UNI2INC_HANGUL_LEN - 1) & 0xFFFF));
    const auto eight = [&](__m128i c0, __m128i c1, __m128i c2, uint16_t *to) {
        const __m128i x = _mm_sub_epi16(
            _mm_add_epi16(_mm_add_epi16(_mm_slli_epi16(c0, 12), _mm_slli_epi16(c1, 6)), c2), fixed);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(to), x);
        return _mm_cmpeq_epi16(_mm_and_si128(x, outside), zero);
    };
    const __m128i low = eight(_mm_unpacklo_epi8(b0, zero), _mm_unpacklo_epi8(b1, zero),
                              _mm_unpacklo_epi8(b2, zero), index);
    const __m128i high = eight(_mm_unpackhi_epi8(b0, zero), _mm_unpackhi_epi8(b1, zero),
                               _mm_unpackhi_epi8(b2, zero), index + 8);
    return static_cast<uint32_t>(_mm_movemask_epi8(_mm_packs_epi16(low, high)));
}
#else
uint32_t hangul_indexes(const unsigned char *p, uint16_t *index) {
    uint32_t inside = 0;
    for (unsigned i = 0; i < 16; ++i) {
        const uint32_t x = hangul_index(p + i);
        index[i] = static_cast<uint16_t>(x);
        inside |= uint32_t{x < UNI2INC_HANGUL_LEN} << i;
    }
    return inside;
}
#endif

// The masks of the 32 bytes at in, reading 34, with the hangul_index of each place into
// index. any_stops is stops.any, fixed for the loop, which then sets up nothing for stop
// bytes where there are none.
template <bool any_stops>
[[gnu::always_inline]] inline byte_masks masks_of_32(const unsigned char *in,
                                                     const stop_bytes &stops, uint16_t *index) {
#if WIDE_SCAN
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(in));
    const uint32_t high = static_cast<uint32_t>(_mm256_movemask_epi8(v));
    const uint32_t lead = bytes_equal(v, static_cast<char>(0xF0), static_cast<char>(0xE0));
    const uint32_t cont = bytes_equal(v, static_cast<char>(0xC0), static_cast<char>(0x80));
    const uint32_t stopping = any_stops ? stop_byte_mask(v, stops) : 0;
    const uint32_t inside = hangul_indexes_32(in, index);
#elif VECTOR_LOOPS
    const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in));
    const __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + 16));
    const uint32_t high = static_cast<uint32_t>(_mm_movemask_epi8(lo)) |
                          static_cast<uint32_t>(_mm_movemask_epi8(hi)) << 16;
    const uint32_t lead = bytes_equal(lo, hi, static_cast<char>(0xF0), static_cast<char>(0xE0));
    const uint32_t cont = bytes_equal(lo, hi, static_cast<char>(0xC0), static_cast<char>(0x80));
    const uint32_t stopping = any_stops ? static_cast<uint32_t>(stop_byte_mask(lo, stops)) |
                                              static_cast<uint32_t>(stop_byte_mask(hi, stops)) << 16
                                        : 0;
#else
    uint32_t high = 0, lead = 0, cont = 0, stopping = 0;
    for (unsigned i = 0; i < 32; ++i) {
        high |= uint32_t{in[i] >= 0x80} << i;
        lead |= uint32_t{(in[i] & 0xF0) == 0xE0} << i;
        cont |= uint32_t{(in[i] & 0xC0) == 0x80} << i;
        stopping |= uint32_t{any_stops && stops.has(in[i])} << i;
    }
#endif
#if !WIDE_SCAN
    const uint32_t inside = hangul_indexes(in, index) | hangul_indexes(in + 16, index + 16) << 16;
#endif
    return {high, lead, cont, stopping, inside};
}

// Finds the Hangul of the block at in, reading BLOCK + 2 bytes.
template <bool any_stops>
[[gnu::always_inline]] inline void scan_block(const unsigned char *in, const stop_bytes &stops,
                                              block_forms &b) {
    const byte_masks lo = masks_of_32<any_stops>(in, stops, b.index);
    const byte_masks hi = masks_of_32<any_stops>(in + 32, stops, b.index + 32);
    const auto both = [](uint32_t l, uint32_t h) { return uint64_t{l} | uint64_t{h} << 32; };
    const uint64_t high = both(lo.high, hi.high);
    const uint64_t cont = both(lo.cont, hi.cont);
    const uint64_t hangul =
        both(lo.lead, hi.lead) & cont >> 1 & cont >> 2 & both(lo.inside, hi.inside);
    const uint64_t stop =
        (high & ~(hangul | hangul << 1 | hangul << 2)) | (both(lo.stopping, hi.stopping) & ~high);
    // The leads below the first stop, all of them where there is none.
    b.leads = hangul & (stop - 1) & ~stop;
    b.stop_at = static_cast<unsigned>(__builtin_ctzll(stop | 1ull << (BLOCK - 1)));
}

// Whether the three-byte form at c (checked) is a Hangul syllable, which the block loop takes.
bool is_hangul_syllable(const unsigned char *c) {
    return hangul_index(c) < 0xD7A4 - UNI2INC_HANGUL_FIRST;
}

// Characters with a code one after another, each behind the shift functions it needs:
// Hanja, symbols, jamo, Greek, Cyrillic, box drawing, with single ASCII bytes between them
// (the spaces between words), and the Hangul syllables among them that need no shift
// function (the block loop takes Korean words). Stops in front of anything else, of a
// second ASCII byte in a row (copy_ascii takes runs), of Hangul behind SO and of ASCII in
// front of what may be Hangul (write_one and the block loop take those; with hangul_too,
// near the end of the input or the output where the block loop cannot run, it takes them as
// well), and where the output might not hold the next character (write_one takes the last
// ones). Returns whether it stopped in front of a character that the fast path does not take
// (no ASCII byte, no form with a code), which write_mapped then takes.
template <bool hangul_too>
[[gnu::always_inline]] inline bool write_coded_run(span &s, iso2022kr_writer &w,
                                                   const stop_bytes &stops) {
    const unsigned char *in = s.in;
    unsigned char *out = s.out;
    const unsigned char *const in_end = s.in_end;
    unsigned char *const out_end = s.out_end;
    iso2022kr_writer now = w;
    bool other = false;
    // The most a character writes: the designator, SO and two bytes.
    while (out_end - out >= 8 && in != in_end) {
        // Shifted out, three-byte forms with codes need no shift function: one word's test
        // of their shape and a lookup each, as long as they last.
        if (now.shift == 1) {
            const unsigned char *const run_from = in;
            // As many forms as 4 bytes of input (a word's load) and 2 of room allow.
            const size_t avail = static_cast<size_t>(in_end - in);
            size_t most =
                avail >= 4 ? std::min((avail - 1) / 3, static_cast<size_t>(out_end - out) / 2) : 0;
            for (; most != 0; --most) {
                // The form's bytes as they lie in memory, the first in the low byte.
                uint32_t x;
                std::memcpy(&x, in, sizeof x);
                if ((x & 0xC0C0F0u) != 0x8080E0u)
                    break;
                // Its first two bytes, their fixed bits taken off, give its value less the last
                // six bits: the block of its entry in uni2inc_lookup's table; the third byte
                // gives the cell. Bytes read one by one cost fewer steps than taken out of x. An
                // overlong form (below block 0x20) is no character. Hangul syllables go on here
                // too: where Hanja and symbols stand among them, giving each run of syllables back
                // to the block loop costs more than the loop saves on it.
                const uint32_t block = (uint32_t{in[0]} << 6) + in[1] - ((0xE0u << 6) + 0x80u);
                constexpr uint32_t first = 0x800 >> 6;
                if (block < first)
                    break;
                const uint16_t coded = uni2inc_cell_tbl[uni2inc_block_tbl[block]][in[2] & 0x3F];
                if (coded == 0)
                    break;
                const uint16_t bytes = __builtin_bswap16(coded);
                std::memcpy(out, &bytes, sizeof bytes);
                in += 3;
                out += 2;
            }
            if (in != run_from)
                continue;
        }
        const unsigned b0 = in[0];
        uint32_t inc;
        size_t len;
        if (b0 < 0x80) {
            // ASCII in front of what may be Hangul is the block loop's too.
            if (now.shift == 0 || stops.has(static_cast<unsigned char>(b0)) ||
                (!hangul_too && in_end - in > 1 && in[1] >= 0xEA && in[1] <= 0xED))
                break;
            inc = b0;
            len = 1;
        } else if (b0 >= 0xE0 && b0 < 0xF0) {
            if (in_end - in < 3 || (in[1] & 0xC0) != 0x80 || (in[2] & 0xC0) != 0x80) {
                other = true;
                break;
            }
            if (!hangul_too && is_hangul_syllable(in)) {
                // A syllable with a code is the block loop's or write_one's.
                other = (uni2inc_hangul_tbl[hangul_index(in)] & 0x7F7Fu) == 0;
                break;
            }
            inc = three_byte_table_inc(in);
            len = 3;
        } else if (b0 >= 0xC2 && b0 < 0xE0) {
            inc = in_end - in >= 2 && (in[1] & 0xC0) == 0x80
                      ? uni2inc_lookup(((b0 & 0x1Fu) << 6) | (in[1] & 0x3Fu))
                      : 0;
            len = 2;
        } else {
            inc = 0;
            len = 1;
        }
        if (inc == 0) {
            other = true;
            break;
        }
        out += iso2022kr_put_inc(now, inc, out);
        in += len;
    }
    s.in = in;
    s.out = out;
    w = now;
    return other;
}

// One character that the fast path takes, behind the shift functions it needs: an ASCII
// byte (a letter that may begin a hex escape included: the caller has found none there), or
// a form with a code. False, with nothing written, when the character at s.in is not one
// (nor a NUL that stops) or does not fit.
bool write_one(span &s, iso2022kr_writer &w, const stop_bytes &stops) {
    const unsigned char b = s.in[0];
    const bool double_byte = b >= 0x80;
    size_t len = 1;
    uint32_t inc = b;
    if (double_byte) {
        inc = read_double_byte(s.in, static_cast<size_t>(s.in_end - s.in), &len);
        if (inc == 0)
            return false;
    } else if (b == stops.b[0]) {
        return false;
    }
    // Staged where the output might not hold the most a character writes (the designator,
    // SO and two bytes), so that nothing is written when it does not fit.
    const size_t room = static_cast<size_t>(s.out_end - s.out);
    unsigned char staged[8];
    unsigned char *const to = room >= sizeof staged ? s.out : staged;
    iso2022kr_writer next = w;
    const size_t n = iso2022kr_put_inc(next, inc, to);
    if (n > room)
        return false;
    if (to == staged)
        std::memcpy(s.out, staged, n);
    s.out += n;
    s.in += len;
    w = next;
    return true;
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

[[gnu::always_inline]] inline uncoded_form uncoded_form_at(const unsigned char *in,
                                                           const unsigned char *in_end) {
    uncoded_form f{0, 0};
    uint32_t v = read_form(in, static_cast<size_t>(in_end - in), &f.len);
    uint32_t inc;
    if (v != 0 && !iso2022kr_inc_of(v, &inc))
        f.value = v;
    return f;
}

// The most each inc takes (SO or SI and two bytes), after the designator.
constexpr size_t MOST_PER_INC = 3;

// The most incs of a batch that room bytes of output surely hold, where room holds at least
// one.
size_t incs_that_fit(size_t room) {
    return (room - sizeof iso2022kr::DESIGNATOR) / MOST_PER_INC;
}

// The room that surely holds a batch of count incs: incs_that_fit turned round.
size_t room_for_incs(size_t count) {
    return sizeof iso2022kr::DESIGNATOR + MOST_PER_INC * count;
}

// Writes a character's batch behind the shift functions it needs, and takes its len bytes
// of input.
[[gnu::always_inline]] inline void write_batch(span &s, iso2022kr_writer &w, const inc_batch &b,
                                               size_t len) {
    for (size_t i = 0; i < b.count; ++i)
        s.out += iso2022kr_put_inc(w, b.incs[i], s.out);
    s.in += len;
}

// The hex escape's letters as bytes where iso2022kr_put_inc writes each as one byte (ASCII
// behind SI): true, with them in bytes.
bool one_byte_letters(const hex_alphabet &a, hex_byte_alphabet &bytes) {
    bool one_byte = true;
    for (size_t i = 0; i < HEX_PREFIX_CHARS; ++i) {
        one_byte &= iso2022kr_one_byte(a.prefix[i]);
        bytes.prefix[i] = static_cast<unsigned char>(a.prefix[i]);
    }
    for (size_t d = 0; d < 16; ++d) {
        one_byte &= iso2022kr_one_byte(a.digits[d]);
        bytes.digits[d] = static_cast<unsigned char>(a.digits[d]);
    }
    return one_byte;
}

// What the flags make of a character: a batch of incs, or its hex escape in one-byte letters;
// neither where the engine takes the character.
struct mapping {
    const inc_batch *batch;
    const hex_byte_alphabet *letters;

    bool none() const { return batch == nullptr && letters == nullptr; }
};

// What the flags make of every character of one kind (without a code, or illegal input),
// where the engine can say that once: the same batch for each (a discard, the replacement
// character), or its hex escape in letters converted once, each one byte of the output.
class mapping_plan {
  public:
    // Learns the plan from the engine's outcome for such characters, once per call.
    void learn(const generic_iconv_outcome &o) {
        if (way_ != way::not_yet)
            return;
        if (o.way == generic_iconv_way::nothing || o.way == generic_iconv_way::fixed) {
            batch_.count = o.way == generic_iconv_way::fixed ? o.count : 0;
            std::copy(o.incs, o.incs + batch_.count, batch_.incs);
            way_ = way::fixed;
        } else if (o.way == generic_iconv_way::hex && one_byte_letters(o.letters, letters_)) {
            way_ = way::hex;
        } else {
            way_ = way::per_character;
        }
    }
    // What each such character becomes under the plan: the plan's own batch, or its escape
    // in the plan's letters; neither where the engine maps each one itself.
    mapping mapping_of() const {
        return {way_ == way::fixed ? &batch_ : nullptr, way_ == way::hex ? &letters_ : nullptr};
    }

  private:
    enum class way : unsigned char { not_yet, fixed, hex, per_character };
    way way_ = way::not_yet;
    inc_batch batch_;
    hex_byte_alphabet letters_;
};

// What the flags make of each character without a code, or of each byte that cannot start
// a form, where the double-byte loop can write that inside Korean words without leaving
// it: nothing (a discard), the same ASCII letter (the replacement character), or its hex
// escape in ASCII letters; anything else write_others takes.
struct word_plan {
    const hex_byte_alphabet *hex; // the escape's letters, or null
    signed char count;            // without hex: the letters, 0 or 1; below 0 for neither
    unsigned char letter;

    bool usable() const { return hex != nullptr || count >= 0; }
};

// The plan's way as a word_plan; its escape only where the loop may write more than its
// input (expand), which it may not where it writes to a stage (write_double_byte_run).
word_plan word_plan_of(mapping to, bool expand) {
    if (to.letters != nullptr)
        return {expand ? to.letters : nullptr, -1, 0};
    if (to.batch == nullptr || to.batch->count > 1 ||
        (to.batch->count == 1 && !iso2022kr_one_byte(to.batch->incs[0])))
        return {nullptr, -1, 0};
    return {nullptr, static_cast<signed char>(to.batch->count),
            static_cast<unsigned char>(to.batch->count == 1 ? to.batch->incs[0] : 0)};
}

struct word_plans {
    generic_iconv_state *st; // for the count of characters without a code
    word_plan uncoded;
    word_plan illegal;
    // Whether the loop tries such steps at all: not where it cannot take a character without
    // a code (the plug-in's), which would then cost it the decoding of each in vain.
    bool tried;
    // Whether a step may write more than 5 bytes for 4 of input (word_plan_of's expand): a
    // two-byte form with a code behind ASCII does.
    bool expands;
};

// The conversion's state as the mapping steps need it, with the plans for characters
// without a code and for illegal input. They are asked of the engine at the first such
// character of a call, so that each one after it costs the writing of its incs and not a
// step of the engine's.
class mapper {
  public:
    explicit mapper(generic_iconv_state *state) : st(state) {}

    generic_iconv_state *const st;

    // What the form f at in, without a code, becomes (the plan's own batch or its escape in
    // the plan's letters, or b), counted; neither where it holds more than max_incs incs
    // (letters), and the engine then takes the character.
    mapping uncoded(const unsigned char *in, const uncoded_form &f, size_t max_incs, inc_batch &b) {
        const mapping to = uncoded_plan();
        if (to.none())
            return {generic_iconv_map_non_identical(st, in, f.len, f.value, max_incs, b) ? &b
                                                                                         : nullptr,
                    nullptr};
        if (incs_of(to, f.len) > max_incs)
            return {nullptr, nullptr};
        generic_iconv_count_non_identical(st, f.len);
        return to;
    }

    // What the illegal input at in (len bytes, as the reader takes them) becomes (the plan's
    // own batch or its escape in the plan's letters, or b); neither where no flag handles it
    // (st->_errno is then EILSEQ) or it holds more than max_incs incs (letters).
    mapping illegal(const unsigned char *in, size_t len, size_t max_incs, inc_batch &b) {
        const mapping to = illegal_plan();
        if (to.none())
            return {generic_iconv_map_illegal(st, in, len, max_incs, b) ? &b : nullptr, nullptr};
        return incs_of(to, len) <= max_incs ? to : mapping{nullptr, nullptr};
    }

    // What all illegal input becomes, once illegal has found that the flags make the same of
    // each or its escape; else neither.
    mapping known_illegal() const { return illegal_.mapping_of(); }

    // The plans for characters inside Korean words (word_plans), learnt at the first call;
    // expand as for word_plan_of.
    const word_plans &in_words(bool expand) {
        if (!in_words_known_) {
            // In string mode the engine takes such characters (write_mapped).
            if (!st->via_iconvstr) {
                for (const bool e : {false, true}) {
                    word_plans &p = in_words_[e];
                    p.uncoded = word_plan_of(uncoded_plan(), e);
                    p.illegal = word_plan_of(illegal_plan(), e);
                    p.tried = p.uncoded.usable();
                    p.expands = e;
                }
            }
            in_words_known_ = true;
        }
        return in_words_[expand];
    }

    // What the flags make of every character without a code (of all illegal input): the
    // same batch or its escape; neither where the engine maps each one. Learnt at the first
    // call; counts nothing.
    mapping uncoded_plan() {
        non_identical_.learn(st->plan.non_identical);
        return non_identical_.mapping_of();
    }
    mapping illegal_plan() {
        illegal_.learn(st->plan.illegal);
        return illegal_.mapping_of();
    }

  private:
    // The incs (the letters, each one byte) that to makes of a character of len bytes.
    size_t incs_of(const mapping &to, size_t len) const {
        return to.batch != nullptr ? to.batch->count : to.letters->letters_for(st, len);
    }

    mapping_plan non_identical_;
    mapping_plan illegal_;
    word_plans in_words_[2] = {{st, {nullptr, -1, 0}, {nullptr, -1, 0}, false, false},
                               {st, {nullptr, -1, 0}, {nullptr, -1, 0}, false, true}};
    bool in_words_known_ = false;
};

// Writes a character's batch as write_batch does where the output might not hold it:
// through a stage, whole or not at all. Returns false, with nothing written, where it does
// not fit.
[[gnu::noinline]] bool write_batch_staged(span &s, iso2022kr_writer &w, const inc_batch &b,
                                          size_t len) {
    // The most a batch writes, and the few bytes that a writer's last step may store past its
    // own.
    unsigned char
        stage[sizeof iso2022kr::DESIGNATOR + MOST_PER_INC * INC_BATCH_CAPACITY + MAX_BYTES_PER_INC];
    span t{s.in, s.in_end, stage, stage + sizeof stage};
    iso2022kr_writer next = w;
    write_batch(t, next, b, len);
    const size_t n = static_cast<size_t>(t.out - stage);
    if (n > static_cast<size_t>(s.out_end - s.out))
        return false;
    std::memcpy(s.out, stage, n);
    s.out += n;
    s.in = t.in;
    w = next;
    return true;
}

// Writes the hex escape of the len bytes at s.in in the one-byte letters a, behind SI where
// the output is shifted out, and takes them. False, with nothing written, where the output
// does not hold it.
bool write_escape(const generic_iconv_state *st, span &s, iso2022kr_writer &w,
                  const hex_byte_alphabet &a, size_t len) {
    iso2022kr_writer next = w;
    unsigned char si;
    const size_t shift = iso2022kr_shift_step(next, false, &si);
    const size_t room = static_cast<size_t>(s.out_end - s.out);
    const size_t n = room >= shift ? a.write(st, s.in, len, s.out + shift, room - shift) : 0;
    if (n == 0)
        return false;
    if (shift != 0)
        s.out[0] = si;
    s.out += shift + n;
    s.in += len;
    w = next;
    return true;
}

// Writes what a character of len bytes at s.in becomes (to, which holds one or the other),
// and takes it. Near the end of the output a batch goes through a stage. False, with
// nothing written, where the output does not hold it.
[[gnu::always_inline]] inline bool write_mapping(const generic_iconv_state *st, span &s,
                                                 iso2022kr_writer &w, mapping to, size_t len) {
    if (to.letters != nullptr)
        return write_escape(st, s, w, *to.letters, len);
    if (static_cast<size_t>(s.out_end - s.out) >= room_for_incs(to.batch->count)) {
        write_batch(s, w, *to.batch, len);
        return true;
    }
    return write_batch_staged(s, w, *to.batch, len);
}

// A character that the fast path does not take (illegal input, or a character without a
// code), mapped by the engine as its own loop maps it, so that the flags decide on it there,
// and what it becomes written here, the fast path going on after it; so are the bytes that
// cannot start a form right after it, which often come several together. Returns whether it
// wrote any. Writes nothing where the engine's loop would not write the first (an error, a
// form the input cuts off), in string mode, whose input the loops see only up to the NUL,
// and where the output is full: the engine then takes the character itself, except on an
// error that ends the call there (one that the engine's step leaves in st->_errno, or E2BIG
// for a batch that the output cannot hold), which ends the input the loops read.
bool write_mapped(mapper &m, span &s, iso2022kr_writer &w) {
    generic_iconv_state *const st = m.st;
    bool any = false;
    // Past an error that ends the call the loops have no input left.
    if (st->via_iconvstr || s.in == s.in_end)
        return any;
    do {
        // With the output full the engine's loop ends the call in front of the character.
        const size_t room = static_cast<size_t>(s.out_end - s.out);
        if (room == 0)
            break;
        const size_t avail = static_cast<size_t>(s.in_end - s.in);
        inc_batch b;
        // A byte that cannot start a form, and a form the reader takes whole for a value
        // without a code, go to the engine's steps for such input straight away; the engine
        // reads anything else itself (and a value in the user-defined area, whose code is
        // computed).
        size_t len = illegal_len_at(s.in, avail);
        mapping to{&b, nullptr};
        if (len != 0) {
            to = m.illegal(s.in, len, INC_BATCH_CAPACITY, b);
        } else if (const uncoded_form f = uncoded_form_at(s.in, s.in_end); f.value != 0) {
            len = f.len;
            to = m.uncoded(s.in, f, INC_BATCH_CAPACITY, b);
        } else {
            len = generic_iconv_map_one(st, s.in, avail, INC_BATCH_CAPACITY, b);
            if (len == 0)
                to.batch = nullptr;
        }
        if (to.none()) {
            // An error that ends the call (st->_errno) ends the input the loops read there.
            if (st->_errno != 0)
                s.in_end = s.in;
            break;
        }
        // What does not fit ends the call there, as in the engine's loop.
        if (!write_mapping(st, s, w, to, len)) {
            generic_iconv_no_room(st);
            s.in_end = s.in;
            break;
        }
        any = true;
    } while (s.in != s.in_end && illegal_len_at(s.in, static_cast<size_t>(s.in_end - s.in)) != 0);
    return any;
}

// The double-byte loop writes straight to the output and leaves up to 15 bytes after its
// own, which it puts back as they were from a window (a saved copy of the output bytes as the
// caller left them): WINDOW bytes from a point that moves on by WINDOW_STEP once the output
// is that far past it. Between two moves the loop writes at most BLOCK_OUTPUT_MAX bytes of a
// block of input and 15 after them, or 8 bytes past the step four forms at a time; the
// window moved on must then still lie in the output area.
constexpr size_t BLOCK_OUTPUT_MAX = BLOCK / 4 * 5; // an ASCII byte and a syllable in turn
constexpr size_t WINDOW_STEP = 96;
constexpr size_t WINDOW = 2 * WINDOW_STEP; // its move is a copy within it without overlap
static_assert(WINDOW_STEP >= BLOCK_OUTPUT_MAX && WINDOW >= WINDOW_STEP + BLOCK_OUTPUT_MAX + 16);
constexpr size_t BLOCK_ROOM = WINDOW + WINDOW_STEP;

// Copies n bytes (a multiple of 32) to the window or within it, in whole registers in the
// AVX2 build, where the compiler's own copy goes 16 bytes at a time.
template <size_t n> void copy_window(unsigned char *to, const unsigned char *from) {
    static_assert(n % 32 == 0);
#if WIDE_SCAN
    for (size_t i = 0; i < n; i += 32)
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(to + i),
                            _mm256_loadu_si256(reinterpret_cast<const __m256i *>(from + i)));
#else
    std::memcpy(to, from, n);
#endif
}

// Whether the double-byte loop has the input and the room it needs at in and out.
bool block_loop_fits(const unsigned char *in, const unsigned char *in_end, const unsigned char *out,
                     const unsigned char *out_end) {
    return in_end - in >= BLOCK + 16 && out_end - out >= static_cast<ptrdiff_t>(BLOCK_ROOM);
}

// The bytes at t that cannot start a form, often several in a row, each written as the
// plan for illegal input makes them (to: the same batch for each, as far as the output surely
// holds it, or each one's escape, as far as the output holds it). now: the writer's state
// after the last character.
[[gnu::always_inline]] inline void write_illegal_run(const generic_iconv_state *st, span &t,
                                                     iso2022kr_writer &now, mapping to) {
    const auto cannot_start = [&t] {
        return t.in != t.in_end && number_of_bytes_in_utf8_char[t.in[0]] < 0;
    };
    if (to.batch != nullptr) {
        const ptrdiff_t room = static_cast<ptrdiff_t>(room_for_incs(to.batch->count));
        while (cannot_start() && t.out_end - t.out >= room)
            write_batch(t, now, *to.batch, 1);
        return;
    }
    while (cannot_start()) {
        if (!write_escape(st, t, now, *to.letters, 1))
            break;
    }
}

// The most characters without a code and illegal bytes that one step of map_in_word takes,
// and the most letters it writes for them (the escapes of two four-byte forms).
constexpr unsigned WORD_MAPPED_MAX = 8;
constexpr size_t WORD_LETTERS_MAX = 2 * 4 * HEX_CHARS_PER_BYTE;

// Where map_in_word leaves the input and the output; in null where it takes nothing.
struct word_step {
    const unsigned char *in;
    unsigned char *out;
};

// For the double-byte loop, stopped within a block in front of k ASCII bytes (at most 16, 16
// readable at in) and a character that is not its own: where that character, and any such
// right after it, is one that the plans make letters of (or nothing), and then come up to 16
// ASCII bytes and a syllable with a code, writes them all as the loop's step writes the ASCII
// bytes in front of a syllable: SI, the ASCII bytes, the letters, the ASCII bytes, SO and the
// syllable (the syllable alone where nothing comes in front of it), so that the loop goes on
// behind SO. A character with a code other than a syllable (a Hanja inside a Korean word)
// ends such a step as a syllable does, where the next is not another one. Writes no further
// than room_end, and at most 16 bytes past its own; nothing where it takes nothing. Inline
// and without calls, which would cost the loop the registers it keeps.
[[gnu::always_inline]] inline word_step
map_in_word(const word_plans &plans, const unsigned char *in, const unsigned char *in_end,
            unsigned char *out, const unsigned char *room_end, size_t k, const stop_bytes &stops) {
    unsigned char letters[WORD_LETTERS_MAX + 16];
    size_t written = 0;
    size_t uncoded_len = 0;
    const unsigned char *p = in + k;
    size_t ascii;
    uint32_t pair;
    size_t pair_len = 3;
    for (unsigned taken = 0;;) {
        size_t len = 1;
        size_t errors = 1;
        const word_plan *plan = &plans.illegal;
        if (number_of_bytes_in_utf8_char[*p] >= 0) {
            plan = &plans.uncoded;
            const uint32_t v = read_form(p, static_cast<size_t>(in_end - p), &len);
            uint32_t inc;
            if (v == 0)
                return {nullptr, out};
            if (iso2022kr_inc_of(v, &inc)) {
                // A character with a code (a Hanja, a symbol) alone among syllables and
                // ASCII ends the step as a syllable does; write_coded_run takes runs of them.
                if (in_end - p < 16 + 3 || (p[len] >= 0x80 && hangul_pair_at(p + len) == 0) ||
                    (len < 3 && !plans.expands))
                    return {nullptr, out};
                ascii = 0;
                pair = __builtin_bswap16(static_cast<uint16_t>(inc));
                pair_len = len;
                break;
            }
            if (!plan->usable())
                return {nullptr, out};
            uncoded_len += len;
        } else if (plan->usable()) {
            // A run of such bytes at once, each of them an error of its own: so many letters,
            // or escapes one after another.
            len = cannot_start_in_16(p);
            errors = len;
        } else {
            return {nullptr, out};
        }
        if (plan->hex != nullptr) {
            const size_t n =
                plan->hex->write(plans.st, p, len, letters + written, WORD_LETTERS_MAX - written);
            if (n == 0)
                return {nullptr, out};
            written += n;
        } else {
            const size_t n = errors * static_cast<size_t>(plan->count);
            if (written + n > WORD_LETTERS_MAX)
                return {nullptr, out};
            std::memset(letters + written, plan->letter, 16);
            written += n;
        }
        p += len;
        if (in_end - p < 16 + 3)
            return {nullptr, out};
        // ASCII or a syllable next, most often: found without a branch on which.
        ascii = ascii_in_16(p, stops);
        pair = hangul_pair_at(p + ascii);
        if (pair != 0)
            break;
        // Else only another such character right behind.
        if (ascii != 0 || ++taken == WORD_MAPPED_MAX || written == WORD_LETTERS_MAX)
            return {nullptr, out};
    }
    // The copies below store up to 16 bytes past the letters, SO and the syllable up to 19.
    if (room_end - out < static_cast<ptrdiff_t>(1 + k + written + 19))
        return {nullptr, out};
    generic_iconv_count_non_identical(plans.st, uncoded_len);
    // As the loop's step: SI, the copies and SO land where the pair then goes when nothing
    // comes in front of it.
    const size_t shifted = k + written + ascii != 0;
    out[0] = iso2022kr::SI;
    std::memcpy(out + shifted, in, 16);
    unsigned char *o = out + shifted + k;
    for (size_t i = 0; i < written; i += 16)
        std::memcpy(o + i, letters + i, 16);
    o += written;
    std::memcpy(o, p, 16);
    o += ascii;
    o[0] = iso2022kr::SO;
    put_pair(o + shifted, pair);
    return {p + ascii + pair_len, o + shifted + 2};
}

// For the double-byte loop, stopped in front of a character that is not its own with
// pending ASCII bytes before it: those bytes, the characters from there that
// write_coded_run and write_mapped take, and when they leave the output shifted in, up to
// 16 ASCII bytes and a syllable with a code behind SO. Writes exactly what it takes.
// Returns whether the loop can go on after it: the output shifted out (shift 1 again), with
// the input and room the loop needs. shift: the output's shift state (1 shifted out) after
// the last character.
[[gnu::noinline]] bool write_others(mapper &m, span &s, size_t pending, unsigned &shift,
                                    const stop_bytes &stops) {
    span t = s;
    iso2022kr_writer now{shift, 1};
    // SI and the pending bytes, with no branch on how many there are, often none: then the
    // byte where SI would go is stored again as it is. The loop stopped within a block,
    // before its last two bytes: there are 16 bytes of input, and the room it needs.
    const size_t shift_in = pending != 0;
    const unsigned char first[2] = {*t.out, iso2022kr::SI};
    *t.out = first[shift_in];
    copy_within_16(t.in, t.out + shift_in, pending);
    now.shift = shift_in != 0 ? 0 : now.shift;
    t.in += pending;
    t.out += shift_in + pending;
    const unsigned char *const others = t.in;
    // Most often illegal input or a character without a code (the loop stops at a byte with
    // its top bit set), which write_coded_run would look at only to leave; the latter goes
    // to the engine's step for it at once (the room the loop leaves holds several incs).
    uncoded_form f{0, 0};
    const bool cannot_start = number_of_bytes_in_utf8_char[t.in[0]] < 0;
    if (cannot_start && !m.known_illegal().none()) {
        write_illegal_run(m.st, t, now, m.known_illegal());
    } else if (cannot_start) {
        write_mapped(m, t, now);
    } else if ((f = uncoded_form_at(t.in, t.in_end)).value != 0) {
        // Only what the room surely holds, which uncoded counts as written.
        inc_batch b;
        const mapping to =
            m.uncoded(t.in, f, incs_that_fit(static_cast<size_t>(t.out_end - t.out)), b);
        if (!to.none())
            write_mapping(m.st, t, now, to, f.len);
    } else if (write_coded_run<false>(t, now, stops)) {
        write_mapped(m, t, now);
    }
    if (now.shift == 0 && t.in != t.in_end && t.in[0] < 0x80) {
        // A replacement often leaves the output shifted in, in front of the space or the
        // punctuation before the next word: those ASCII bytes (as many as the loop's step
        // takes in front of a syllable) go on shifted in.
        const size_t k =
            copy_ascii(t.in, t.out,
                       std::min(size_t{16}, std::min(static_cast<size_t>(t.in_end - t.in),
                                                     static_cast<size_t>(t.out_end - t.out))),
                       stops);
        t.in += k;
        t.out += k;
    }
    if (now.shift == 0 && t.in_end - t.in >= 3 && t.out_end - t.out >= 3) {
        if (const uint32_t pair = hangul_pair_at(t.in); pair != 0) {
            now.shift = 1;
            *t.out = iso2022kr::SO;
            put_pair(t.out + 1, pair);
            t.in += 3;
            t.out += 3;
        }
    }
    s.in = t.in;
    s.in_end = t.in_end;
    s.out = t.out;
    shift = now.shift;
    return t.in != others && now.shift == 1 && block_loop_fits(t.in, t.in_end, t.out, t.out_end);
}

// What double_byte_blocks returns when it did not stop in front of a character for
// write_others.
constexpr size_t NOT_OTHERS = SIZE_MAX;

// Three-byte forms with codes while the output is shifted out, each with the ASCII bytes in
// front of it (up to 16: spaces between Korean words, numbers, punctuation and line ends),
// up to the first character that is something else. The forms of a block of input are
// found at once, and a step writes SI, the ASCII bytes, SO and the form's two bytes without
// a branch on how many ASCII bytes there are, so that neither the ends of Korean words nor
// a chain of loads from the input to the next step's position hold the loop up. A step
// copies a whole 16-byte block and so writes bytes after its own; the next step writes over
// them, and the ones left at the end are put back, so that no byte of the output after the
// last one written changes. Leaves the output shifted out, as its last character. Returns how
// many ASCII bytes lie in front of the character it stopped at when that one is for
// write_others, else NOT_OTHERS.
// Needs BLOCK + 16 bytes of input and BLOCK_ROOM of room. any_stops is stops.any; stops is taken
// by value, a copy that the stores to the output cannot change, so that it stays in registers.
template <bool any_stops>
size_t double_byte_blocks(span &s, const stop_bytes stops, const word_plans &plans) {
    using iso2022kr::SI;
    using iso2022kr::SO;
    const unsigned char *in = s.in;
    const unsigned char *const in_end = s.in_end;
    unsigned char *out = s.out;
    unsigned char *const out_end = s.out_end;
    if (!block_loop_fits(in, in_end, out, out_end))
        return NOT_OTHERS;
    size_t pending = NOT_OTHERS;
    unsigned char *window_at = out;
    unsigned char window[WINDOW];
    copy_window<WINDOW>(window, window_at);
    // A block of forms alone starts a long run (Korean words are shorter), which goes on
    // four forms at a time.
    bool long_run = false;
    for (;;) {
        bool stopped = false;
        if (long_run) {
            while (out - window_at < static_cast<ptrdiff_t>(WINDOW_STEP) && in_end - in >= 16 &&
                   write_four_double_bytes(in, out)) {
                in += 12;
                out += 8;
            }
            // Stopped by the window rather than the text: on after it moves.
            long_run = out - window_at >= static_cast<ptrdiff_t>(WINDOW_STEP);
        } else {
            block_forms b;
            scan_block<any_stops>(in, stops, b);
            size_t taken = 0;
            size_t ascii = 0;
            uint64_t leads = b.leads;
            for (; leads != 0; leads &= leads - 1) {
                const size_t at = static_cast<unsigned>(__builtin_ctzll(leads));
                const size_t k = at - taken;
                if (k > 16)
                    break;
                const uint32_t pair = uni2inc_hangul_tbl[b.index[at]] & 0x7F7Fu;
                if (pair == 0)
                    break;
                // With no ASCII in front, SI, the copy and SO land where the pair then goes.
                ascii = k != 0;
                out[0] = SI;
                std::memcpy(out + ascii, in + taken, 16);
                out[ascii + k] = SO;
                put_pair(out + 2 * ascii + k, pair);
                out += 2 + k + 2 * ascii;
                taken = at + 3;
            }
            in += taken;
            // A stop after the block's last syllable ends the loop here too: the next block,
            // which would start in front of it, would find nothing before it.
            stopped = (leads != 0) | (taken == 0) | (b.stop_at < BLOCK - 2);
            if (stopped) {
                // Where the steps stopped: at a syllable without a code, too many ASCII bytes
                // in front of one, or the block's first stop. Not at the block's last two
                // bytes, where the scan cannot see a syllable whole.
                const size_t next =
                    leads != 0 ? static_cast<size_t>(__builtin_ctzll(leads)) : b.stop_at;
                if (next - taken <= 16 && next < BLOCK - 2 && in[next - taken] >= 0x80) {
                    if (plans.tried) {
                        const word_step w = map_in_word(plans, in, in_end, out, window_at + WINDOW,
                                                        next - taken, stops);
                        if (w.in != nullptr) {
                            in = w.in;
                            out = w.out;
                            stopped = false;
                            goto next_block;
                        }
                    }
                    pending = next - taken;
                    break;
                }
            }
            // Eight syllables in a row from the block's start, and one last.
            long_run = (b.leads & 0xFFFFFF) == 0x249249 && ascii == 0 && taken >= 24;
        }
    next_block:
        if (out - window_at >= static_cast<ptrdiff_t>(WINDOW_STEP)) {
            copy_window<WINDOW - WINDOW_STEP>(window, window + WINDOW_STEP);
            window_at += WINDOW_STEP;
            copy_window<WINDOW_STEP>(window + WINDOW - WINDOW_STEP,
                                     window_at + WINDOW - WINDOW_STEP);
        }
        if (stopped || !block_loop_fits(in, in_end, out, out_end))
            break;
    }
    std::memcpy(out, window + (out - window_at), 16);
    s.in = in;
    s.out = out;
    return pending;
}

// The double-byte loop, and the characters between Korean words or inside them that are
// not its own, which write_others takes without leaving it. Starts shifted out; w gets the
// writer's state after the last character.
void write_double_byte_run(mapper &m, span &s, iso2022kr_writer &w, const stop_bytes &stops) {
    const unsigned char *const from = s.in;
    unsigned shift = 1;
    // Near the end of the output area (the last bytes of each buffer a caller streams
    // through), where the loop's window would not lie in it, the loop writes to a stage, over
    // no more input than can fill the room left (a step writes at most 5 bytes for 4 of
    // input), and what it wrote is copied out; it then stops where the loop stops, in front
    // of a character that is not its own too.
    unsigned char stage[2 * BLOCK_ROOM];
    const word_plans &direct = m.in_words(true);
    const word_plans &to_stage = m.in_words(false);
    for (;;) {
        const size_t room = static_cast<size_t>(s.out_end - s.out);
        const bool staged = room < BLOCK_ROOM;
        const word_plans &plans = staged ? to_stage : direct;
        span t = s;
        if (staged) {
            t = {s.in, s.in + std::min(static_cast<size_t>(s.in_end - s.in), room / 5 * 4), stage,
                 stage + sizeof stage};
        }
        const size_t pending = stops.any ? double_byte_blocks<true>(t, stops, plans)
                                         : double_byte_blocks<false>(t, stops, plans);
        if (staged) {
            const size_t n = static_cast<size_t>(t.out - stage);
            // The stage's input is cut so that, at 5 bytes for 4, the room holds what it makes.
            assert(n <= room);
            std::memcpy(s.out, stage, n);
            s.in = t.in;
            s.out += n;
            if (n == 0)
                break;
            continue;
        }
        s = t;
        if (pending == NOT_OTHERS) {
            if (static_cast<size_t>(s.out_end - s.out) < BLOCK_ROOM)
                continue;
            break;
        }
        if (!write_others(m, s, pending, shift, stops))
            break;
    }
    // Every character these take comes after the designator.
    if (s.in != from)
        w = {shift, 1};
}

// The most broken forms one window holds, so that a long run of them costs the same per
// byte as any other input, whatever the caller's cuts.
constexpr unsigned WINDOW_BROKEN_FORMS = 8;

// The input that the engine needs to see to handle the character at in (left bytes in the
// input) as it would within the whole input: the bytes the UTF-8 reader takes for it (a
// byte that cannot lead, a whole form, or what is left of a form cut off by the end of the
// input), and when a byte breaks the form, the character that this byte starts as well,
// since the reader's verdict on the broken form depends on seeing it. A run of broken forms
// is taken up to WINDOW_BROKEN_FORMS at a time: the window then ends after the bytes the
// reader takes for the last of them, leaving out the byte that breaks it, so that the
// engine stops in front of that form as a cut one (EINVAL), or in string mode takes it as
// the end of the string, with the same bytes, which is what the reader makes of it within
// the whole input. Bytes that cannot lead are each an error of one byte whatever follows
// them, so a run of them is taken together, up to WINDOW_BROKEN_FORMS of them.
size_t character_window(const unsigned char *in, size_t left) {
    size_t window = 0;
    for (unsigned broken = 0;; ++broken) {
        const unsigned char *p = in + window;
        const int form = number_of_bytes_in_utf8_char[p[0]];
        if (form < 0) {
            ++window;
            if (broken + 1 >= WINDOW_BROKEN_FORMS || window == left ||
                number_of_bytes_in_utf8_char[in[window]] >= 0)
                return window;
            continue;
        }
        if (form == 1)
            return window + 1;
        const size_t len = std::min(static_cast<size_t>(form), left - window);
        size_t taken = 1;
        while (taken < len && (p[taken] & 0xC0) == 0x80)
            ++taken;
        window += taken;
        if (taken == len || broken == WINDOW_BROKEN_FORMS)
            return window;
    }
}

// What the engine's look-ahead for a hex escape reads at a letter that may begin one.
struct escape_look {
    // A hex escape that a restore flag asks for begins there: the whole escape, or as much of
    // it as the input holds (or the input's last few bytes, which might still go on with
    // it). The engine takes those.
    bool escape;
    // The bytes the look-ahead reads to its verdict: the escape's, or up to the whole
    // character that breaks it; 0 where no escape can begin.
    size_t window;
};

// Looks at in (left bytes in the input) as the engine's look-ahead for a hex escape does.
// Where the bytes make no escape, the letter is an ordinary character. Reads no byte past
// the first that does not fit (a NUL that ends a string never does). The escape's letters
// and digits are the source encoding's.
escape_look look_for_escape(const generic_iconv_state *st, const unsigned char *in, size_t left) {
    const encoding_desc &from = utf8_desc;
    const uint32_t *prefix = nullptr;
    if ((st->flags & NON_ID_RESTORE_HEX) && in[0] == from.non_id_prefix[0])
        prefix = from.non_id_prefix;
    else if ((st->flags & ILLEGAL_RESTORE_HEX) && in[0] == from.illegal_prefix[0])
        prefix = from.illegal_prefix;
    if (prefix == nullptr)
        return {false, 0};
    constexpr size_t ESCAPE_LEN = 6;
    const size_t n = std::min(ESCAPE_LEN, left);
    for (size_t k = 1; k < n; ++k) {
        if (k < 4 ? in[k] == prefix[k] : from.hex_to_int(in[k]) != -1)
            continue;
        // A form that the end of the input cuts off might still go on with the escape.
        if (left - k < ESCAPE_LEN)
            return {true, left};
        return {false, k + character_window(in + k, left - k)};
    }
    return {true, n};
}

// The longest window that may hold letters of hex escapes; past it the engine takes the
// rest of the call's input.
constexpr size_t ESCAPE_WINDOW_MAX = 64;

// window, the bytes from c.in that the engine takes, made long enough that every look-ahead
// for a hex escape that begins in it reaches its verdict inside it: else the engine would
// hold the escape's characters at the window's end where, within the whole input, it reads
// on. When letters that may begin escapes follow one another too far, the rest of the input.
size_t close_escapes(const generic_iconv_state *st, const cursor &c, size_t window) {
    if ((st->flags & LOOKAHEAD_FLAGS) == 0)
        return window;
    for (size_t j = 0; j < window; ++j) {
        const escape_look look = look_for_escape(st, c.in + j, c.in_left - j);
        window = std::max(window, j + look.window);
        if (window > ESCAPE_WINDOW_MAX)
            return c.in_left;
    }
    return window;
}

// The bytes from c.in that the loops may read. A one-shot string ends at its NUL, and its
// caller may give a length larger than its array: the loops then read up to the NUL and
// not past it. The NUL is looked for no further than the output room can take (each byte of
// output comes from less than two of input), so that a call costs time by what it converts.
size_t input_reach(const cursor &c, size_t out_reach, bool nul_stops) {
    const size_t n = generic_iconv_addressable(c.in, c.in_left);
    if (!nul_stops)
        return n;
    const size_t look = std::min(n, 2 * std::min<size_t>(out_reach, PTRDIFF_MAX / 4) + 64);
    const void *nul = std::memchr(c.in, 0, look);
    return nul != nullptr ? static_cast<size_t>(static_cast<const unsigned char *>(nul) - c.in) + 1
                          : look;
}

// Converts characters from c while each is one the fast path takes, and stops in front of
// the first that is not or that does not fit, or at the end of the input or the output.
// Keeps the target's live state word as the writer would. (The saved copy is the engine's
// own, which it takes afresh in front of each batch before it ever puts it back.)
void run(generic_iconv_state *st, cursor &c, const stop_bytes stops) {
    iso2022kr_writer w = iso2022kr_writer_of(st->to_enc_udata);
    const size_t out_reach = generic_iconv_addressable(c.out, c.out_left);
    span s{c.in, c.in + input_reach(c, out_reach, st->via_iconvstr != 0), c.out, c.out + out_reach};
    mapper m(st);

    while (s.in != s.in_end && s.out != s.out_end) {
        if (w.shift == 0) {
            const size_t n = copy_ascii(
                s.in, s.out, std::min<size_t>(s.in_end - s.in, s.out_end - s.out), stops);
            if (n != 0) {
                s.in += n;
                s.out += n;
                continue;
            }
        }
        if (w.shift == 1) {
            // What stops the run is for the loops below, straight away.
            const unsigned char *const from = s.in;
            write_double_byte_run(m, s, w, stops);
            if (s.in != from && (s.in == s.in_end || s.out == s.out_end))
                break;
        }
        const unsigned char *const from = s.in;
        if (write_coded_run<false>(s, w, stops)) {
            if (!write_mapped(m, s, w))
                break;
            continue;
        }
        if (s.in != from)
            continue;
        if ((st->flags & LOOKAHEAD_FLAGS) != 0 &&
            look_for_escape(st, s.in, c.in_left - static_cast<size_t>(s.in - c.in)).escape)
            break;
        if (!write_one(s, w, stops) && !write_mapped(m, s, w))
            break;
        // Near the end of the input or the output, where the block loop does not run, the
        // Hangul after it goes on in one loop rather than one character at a time.
        if (!block_loop_fits(s.in, s.in_end, s.out, s.out_end))
            write_coded_run<true>(s, w, stops);
    }
    if (s.in != c.in) {
        iso2022kr_commit_writer(st->to_enc_udata, w);
        generic_iconv_characters_taken(st);
    }
    c.advance(static_cast<size_t>(s.in - c.in), static_cast<size_t>(s.out - c.out));
}

// Whether the call ends at once on illegal input at its start (illegal_len_at) that no flag
// handles, with the error left in st->_errno: a caller that skips such input byte by byte
// makes a call for each byte, and the engine's verdict on it is all that such a call needs.
bool ends_at_illegal_start(generic_iconv_state *st, const cursor &c) {
    if (c.in_left == 0 || c.out_left == 0 || st->restore_len != 0)
        return false;
    const size_t len = illegal_len_at(c.in, c.in_left);
    if (len == 0 || st->plan.illegal.way != generic_iconv_way::stop)
        return false;
    // In string mode a form that the NUL cuts off is where the string ends: the engine's.
    if (st->via_iconvstr && len < c.in_left && c.in[len] == 0)
        return false;
    inc_batch b;
    return !generic_iconv_map_illegal(st, c.in, len, INC_BATCH_CAPACITY, b) && st->_errno != 0;
}

} // namespace

namespace utf8_to_iso2022kr_fast {

size_t FAST_PATH_ENTRY(generic_iconv_state *st, char **inbuf, size_t *inbytesleft, char **outbuf,
                       size_t *outbytesleft) {
    if (st == nullptr || inbuf == nullptr || *inbuf == nullptr || !takes_fast_path(st))
        return _generic_iconv(st, inbuf, inbytesleft, outbuf, outbytesleft);

    generic_iconv_begin_call(st);
    cursor c{reinterpret_cast<const unsigned char *>(*inbuf), *inbytesleft,
             reinterpret_cast<unsigned char *>(*outbuf), *outbytesleft};
    if (ends_at_illegal_start(st, c))
        return fast_path::end_call(st, c, generic_iconv_fail_call(st), inbuf, inbytesleft, outbuf,
                                   outbytesleft);
    const stop_bytes stops = stop_bytes_of(st);
    size_t result = 0;
    for (;;) {
        if (st->restore_len == 0) {
            run(st, c, stops);
            // A mapping step found that the engine's loop ends the call with an error in
            // front of the character (an illegal one that no flag handles, a form that the
            // end of the input cuts off): no need to hand it over to find that again.
            if (st->_errno != 0) {
                result = generic_iconv_fail_call(st);
                break;
            }
        }
        if (c.in_left == 0 || c.out_left == 0)
            break;
        // The engine takes the character the fast path left, and the flags decide on it, or
        // the hex escape there. Characters of an escape that the engine holds from the
        // call before are matched on with all of this call's input, as the engine alone
        // would match them.
        char *in = reinterpret_cast<char *>(const_cast<unsigned char *>(c.in));
        size_t in_left = c.in_left;
        if (st->restore_len == 0)
            in_left = close_escapes(st, c, character_window(c.in, c.in_left));
        const size_t window = in_left;
        char *out = reinterpret_cast<char *>(c.out);
        size_t out_left = c.out_left;
        const bool window_cut = window < c.in_left;
        result = generic_iconv_hand_over(st, &in, &in_left, &out, &out_left, false);
        c.advance(window - in_left, c.out_left - out_left);
        // In string mode a NUL in the window cuts off a form for good: the string ends there.
        const bool nul_cut = st->via_iconvstr && std::memchr(c.in, 0, in_left) != nullptr;
        if (result == static_cast<size_t>(-1) && st->_errno == EINVAL && window_cut && !nul_cut) {
            // The broken form that the window cut off is no end of the input: the engine
            // has taken what lay in front of it, and the call goes on from there.
            result = 0;
            st->_errno = 0;
            continue;
        }
        // A failure has set errno and _errno as the whole call would have; a success that
        // left the character (a NUL in string mode) ends the call there.
        if (result == static_cast<size_t>(-1) || in_left != 0)
            break;
    }
    return fast_path::end_call(st, c, result, inbuf, inbytesleft, outbuf, outbytesleft);
}

} // namespace utf8_to_iso2022kr_fast

#if UTF8_TO_ISO2022KR_FAST_AVX2
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
#elif ICV_FAST_PATH_AVX2
size_t utf8_to_iso2022kr_fast::convert(generic_iconv_state *st, char **inbuf, size_t *inbytesleft,
                                       char **outbuf, size_t *outbytesleft) {
    // A test of bits that the runtime sets when the module is loaded.
    const bool avx2 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") &&
                      __builtin_cpu_supports("bmi2");
    return avx2 ? convert_avx2(st, inbuf, inbytesleft, outbuf, outbytesleft)
                : convert_baseline(st, inbuf, inbytesleft, outbuf, outbytesleft);
}
#endif
