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
// three-byte form's whatever they are, into to: vector work, which leaves the integer units
// to the steps that write. The lead's fixed bits fall out above 16 bits; the continuations'
// are taken off.
[[gnu::always_inline]] inline void form_values_16(const unsigned char *q, uint16_t *to) {
    const u16x16 fixed = u16x16::splat(static_cast<uint16_t>((0x80u << 6) + 0x80u));
    (u16x16::widen(q).shifted_left<12>() + u16x16::widen(q + 1).shifted_left<6>() +
     u16x16::widen(q + 2) - fixed)
        .store(to);
}

// Where in the block at in the loop stops (the first byte that is neither ASCII other than a
// stop byte, nor in a three-byte form whole within the block), and the leads of the
// three-byte forms in front of it.
struct block_scan {
    uint64_t leads;
    unsigned stop_at;
};

template <bool any_stops>
[[gnu::always_inline]] inline block_scan scan_block(const unsigned char *in,
                                                    const stop_bytes &stops) {
    const bytes32 lo = bytes32::load(in);
    const bytes32 hi = bytes32::load(in + 32);
    const auto both = [](uint32_t l, uint32_t h) { return uint64_t{l} | uint64_t{h} << 32; };
    const uint64_t high = both(lo.movemask(), hi.movemask());
    const uint64_t lead =
        both(masked_eq(lo, 0xF0, 0xE0).movemask(), masked_eq(hi, 0xF0, 0xE0).movemask());
    const uint64_t cont =
        both(masked_eq(lo, 0xC0, 0x80).movemask(), masked_eq(hi, 0xC0, 0x80).movemask());
    const uint64_t stopping =
        any_stops ? both(stop_byte_mask(lo, stops), stop_byte_mask(hi, stops)) & ~high : 0;
    // A lead at byte 62 or 63 has no whole form in the block: it stops the block.
    const uint64_t three = lead & cont >> 1 & cont >> 2;
    const uint64_t stop = (high & ~(three | three << 1 | three << 2)) | stopping;
    const unsigned stop_at = stop != 0 ? static_cast<unsigned>(__builtin_ctzll(stop)) : BLOCK;
    const uint64_t below = stop_at == BLOCK ? ~uint64_t{0} : (uint64_t{1} << stop_at) - 1;
    return {three & below, stop_at};
}

// Copies the n bytes (ASCII) at in to out, 16 at a time, storing up to 15 bytes past them.
[[gnu::always_inline]] inline void copy_gap(const unsigned char *in, unsigned char *out, size_t n) {
    for (size_t k = 0; k < n; k += 16)
        bytes16::load(in + k).store(out + k);
}

// Converts whole blocks from s while each is Korean text the loop takes: ASCII bytes and
// three-byte forms with codes in the fast tables. Stops in front of the first character it
// does not take, for the other loops. Needs BLOCK_INPUT bytes of input and BLOCK_SAVED of
// room for each block.
template <class Target, bool any_stops> void convert_blocks(span &s, const stop_bytes &stops) {
    const unsigned char *in = s.in;
    unsigned char *out = s.out;
    while (s.in_end - in >= static_cast<ptrdiff_t>(BLOCK_INPUT) &&
           s.out_end - out >= static_cast<ptrdiff_t>(BLOCK_SAVED)) {
        const block_scan b = scan_block<any_stops>(in, stops);
        uint16_t value[BLOCK];
        for (size_t q = 0; q < BLOCK; q += 16)
            form_values_16(in + q, value + q);
        unsigned char saved[BLOCK_SAVED];
        std::memcpy(saved, out, sizeof saved);
        unsigned char *o = out;
        unsigned prev = 0;
        unsigned end = b.stop_at;
        for (uint64_t leads = b.leads; leads != 0; leads &= leads - 1) {
            const auto p = static_cast<unsigned>(__builtin_ctzll(leads));
            const uint32_t pair = Target::pair_of_value(value[p]);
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
            prev = p + 3;
        }
        if (end > prev) {
            copy_gap(in + prev, o, end - prev);
            o += end - prev;
        }
        // What the copies stored past the output, put back as the caller left it.
        std::memcpy(o, saved + (o - out), 16);
        in += end;
        out = o;
        // A form that the block's end cuts (a lead in its last three bytes) starts the next.
        if (end + 3 < BLOCK)
            break;
    }
    s.in = in;
    s.out = out;
}

} // namespace
} // namespace utf8_to_double_byte_fast::FAST_PATH_VARIANT
