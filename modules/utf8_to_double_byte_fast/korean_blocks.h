// This fast path's block loop over Korean text: 64 bytes of input at a time, the three-byte
// forms in them found at once, each written as its two bytes with the ASCII bytes in front of
// it copied 16 at a time, so that the spaces and punctuation between words cost no branch
// of their own.
#pragma once

#include "modules/utf8_to_double_byte_fast/loop_inputs.h"
#include "modules/utf8_to_double_byte_fast/targets.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace utf8_to_double_byte_fast::FAST_PATH_VARIANT {
namespace {

// The bytes of input that the block loop scans at once.
constexpr size_t BLOCK = 64;
// The block loop stores up to 16 bytes past what it writes, puts back from a saved copy
// (BLOCK_SAVED bytes from where a block's output starts) what the caller's output held
// there; a block writes at most BLOCK bytes (no character writes more than its input).
constexpr size_t BLOCK_SAVED = BLOCK + 32;
// What the block loop needs: BLOCK + 16 bytes of input (the scan reads 64, the copies 16
// past a gap), and the saved copy's bytes of room.
constexpr size_t BLOCK_INPUT = BLOCK + 16;

// The value, to 16 bits, of the three bytes at each of the 16 places from q, read as a
// three-byte form's whatever they are, into to, and of the two bytes there read as a
// two-byte form's into to2: vector work, which leaves the integer units to the steps that
// write. The lead's fixed bits fall out above 16 bits; the continuations' are taken off.
// Returns a lane of ones at each place whose three-byte value lies in uni2inc_hangul_tbl's
// range.
[[gnu::always_inline]] inline u16x16 form_values_16(const unsigned char *q, uint16_t *to,
                                                    uint16_t *to2) {
    const u16x16 fixed = u16x16::splat(static_cast<uint16_t>((0x80u << 6) + 0x80u));
    const u16x16 fixed2 = u16x16::splat(static_cast<uint16_t>((0xC0u << 6) + 0x80u));
    const u16x16 first = u16x16::splat(static_cast<uint16_t>(UNI2INC_HANGUL_FIRST));
    const u16x16 outside = u16x16::splat(static_cast<uint16_t>(~(UNI2INC_HANGUL_LEN - 1)));
    const u16x16 second = u16x16::widen(q + 1);
    const u16x16 v = u16x16::widen(q).shifted_left<12>() + second.shifted_left<6>() +
                     u16x16::widen(q + 2) - fixed;
    v.store(to);
    (u16x16::widen(q).shifted_left<6>() + second - fixed2).store(to2);
    return ((v - first) & outside).is_zero();
}

// Where in the block at in the loop stops (the first byte that is neither ASCII other than a
// stop byte, nor in a two- or three-byte form whole within the block, not an overlong one),
// the leads of the forms in front of it, which of those are two-byte forms', and whether
// all of them are three-byte forms in uni2inc_hangul_tbl's range; with the values of the
// forms at each place (form_values_16).
struct block_scan {
    uint64_t leads;
    uint64_t two;
    unsigned stop_at;
    bool hangul_only;
    uint16_t value[BLOCK];
    uint16_t value2[BLOCK];
};

template <bool any_stops>
[[gnu::always_inline]] inline void scan_block(const unsigned char *in, const stop_bytes &stops,
                                              block_scan &b) {
    const bytes32 lo = bytes32::load(in);
    const bytes32 hi = bytes32::load(in + 32);
    const auto both = [](uint32_t l, uint32_t h) { return uint64_t{l} | uint64_t{h} << 32; };
    const auto bits = [&](unsigned char mask, unsigned char value) {
        return both(masked_eq(lo, mask, value).movemask(), masked_eq(hi, mask, value).movemask());
    };
    const uint64_t high = both(lo.movemask(), hi.movemask());
    const uint64_t cont = bits(0xC0, 0x80);
    const uint64_t stopping =
        any_stops ? both(stop_byte_mask(lo, stops), stop_byte_mask(hi, stops)) & ~high : 0;
    // E0 in front of 80-9F starts an overlong form, for the engine's steps.
    const uint64_t overlong = bits(0xFF, 0xE0) & bits(0xE0, 0x80) >> 1;
    // A lead in the block's last bytes has no whole form in it: it stops the block.
    const uint64_t three = bits(0xF0, 0xE0) & ~overlong & cont >> 1 & cont >> 2;
    const uint64_t two = bits(0xE0, 0xC0) & cont >> 1;
    const uint64_t stop = (high & ~(three | three << 1 | three << 2 | two | two << 1)) | stopping;
    b.stop_at = stop != 0 ? static_cast<unsigned>(__builtin_ctzll(stop)) : BLOCK;
    const uint64_t below = b.stop_at == BLOCK ? ~uint64_t{0} : (uint64_t{1} << b.stop_at) - 1;
    uint32_t inside[2];
    for (size_t h = 0; h < 2; ++h)
        inside[h] = u16x16::lane_bits(
            form_values_16(in + 32 * h, b.value + 32 * h, b.value2 + 32 * h),
            form_values_16(in + 32 * h + 16, b.value + 32 * h + 16, b.value2 + 32 * h + 16));
    b.leads = (three | two) & below;
    b.two = two;
    b.hangul_only = (b.leads & ~(three & both(inside[0], inside[1]))) == 0;
}

// Copies the n bytes (ASCII) at in to out, 16 at a time, storing up to 15 bytes past them.
[[gnu::always_inline]] inline void copy_gap(const unsigned char *in, unsigned char *out, size_t n) {
    for (size_t k = 0; k < n; k += 16)
        bytes16::load(in + k).store(out + k);
}

// The steps of the block b at in, to out: each form with the ASCII bytes in front of it, up
// to the first without a code. hangul_only is b.hangul_only, which takes the one-load table
// (a branch for the block in place of one for each form, as random as the text where Hanja
// stand among the words). Returns the input taken, with the output's end in out.
template <class Target, bool hangul_only>
[[gnu::always_inline]] inline unsigned write_block(const block_scan &b, const unsigned char *in,
                                                   unsigned char *&out) {
    unsigned char *o = out;
    unsigned prev = 0;
    unsigned end = b.stop_at;
    for (uint64_t leads = b.leads; leads != 0; leads &= leads - 1) {
        const auto p = static_cast<unsigned>(__builtin_ctzll(leads));
        const bool two = !hangul_only && (b.two >> p & 1) != 0;
        const uint32_t pair = hangul_only ? Target::hangul_pair(b.value[p] - UNI2INC_HANGUL_FIRST)
                                          : Target::pair_of_value(two ? b.value2[p] : b.value[p]);
        if (pair == 0) {
            end = p;
            break;
        }
        // Mostly a space or a few ASCII bytes: one copy of 16 without a test of the gap.
        bytes16::load(in + prev).store(o);
        if (p - prev > 16)
            copy_gap(in + prev + 16, o + 16, p - prev - 16);
        o += p - prev;
        put_pair(o, pair);
        o += 2;
        prev = p + 3 - two;
    }
    if (end > prev) {
        copy_gap(in + prev, o, end - prev);
        o += end - prev;
    }
    out = o;
    return end;
}

// Four forms at a time from s while they last (a long run of Hangul or of Hanja), with 16
// bytes of input and 8 of room. Writes exactly what it takes.
template <class Target> void write_long_run(span &s) {
    const unsigned char *in = s.in;
    unsigned char *out = s.out;
    while (s.in_end - in >= 16 && s.out_end - out >= 8 &&
           write_four_double_bytes<typename Target::hangul, ksx1001::EUC_BITS>(in, out)) {
        in += 12;
        out += 8;
    }
    s.in = in;
    s.out = out;
}

// Converts whole blocks from s while each is Korean text the loop takes: ASCII bytes and
// two- and three-byte forms with codes in the fast tables; a block of three-byte forms
// alone starts a long run (Korean words are shorter), which goes on four forms at a time.
// Stops in front of the first character it does not take, for the other loops. Needs
// BLOCK_INPUT bytes of input and BLOCK_SAVED of room for each block.
template <class Target, bool any_stops> void convert_blocks(span &s, const stop_bytes &stops) {
    while (s.in_end - s.in >= static_cast<ptrdiff_t>(BLOCK_INPUT) &&
           s.out_end - s.out >= static_cast<ptrdiff_t>(BLOCK_SAVED)) {
        block_scan b;
        scan_block<any_stops>(s.in, stops, b);
        unsigned char saved[BLOCK_SAVED];
        std::memcpy(saved, s.out, sizeof saved);
        unsigned char *o = s.out;
        const unsigned end = b.hangul_only ? write_block<Target, true>(b, s.in, o)
                                           : write_block<Target, false>(b, s.in, o);
        // What the copies stored past the output, put back as the caller left it.
        std::memcpy(o, saved + (o - s.out), 16);
        s.in += end;
        s.out = o;
        // A form that the block's end cuts (a lead in its last three bytes) starts the next.
        if (end + 3 < BLOCK)
            break;
        constexpr uint64_t sixteen_forms = 0x249249249249;
        if ((b.leads & 0xFFFFFFFFFFFF) == sixteen_forms && (b.two & 0xFFFFFFFFFFFF) == 0)
            write_long_run<Target>(s);
    }
}

} // namespace
} // namespace utf8_to_double_byte_fast::FAST_PATH_VARIANT
