// The reverse fast path's block loop: Korean words and the short ASCII between them while the
// input is shifted out, 64 bytes at a time, scanned as two halves of 32 lanes.
#pragma once

#include "encodings/ISO2022-KR.h"
#include "modules/iso2022kr_to_utf8_fast/ascii_runs.h"
#include "modules/iso2022kr_to_utf8_fast/loop_inputs.h"
#include "modules/iso2022kr_to_utf8_fast/pair_runs.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace iso2022kr_to_utf8_fast::FAST_PATH_VARIANT {
namespace {

using iso2022kr::SI;
using iso2022kr::SO;

// The block loop writes straight to the output, a block of input at most 96 bytes and up to
// 14 after them, which the next block writes over; those left at the end are put back from a
// copy of the output bytes as the caller left them, taken for each block: the bytes it may
// write, of which the first 16 (which the blocks before may have written) come from the
// copy before.
inline constexpr unsigned BLOCK = 64;
inline constexpr ptrdiff_t BLOCK_REACH = 112;
// A block, and the copy of the ASCII bytes in front of a pair near its end.
inline constexpr ptrdiff_t BLOCK_INPUT = BLOCK + 16;

inline bool block_loop_fits(const span &s) {
    return s.in_end - s.in >= BLOCK_INPUT && s.out_end - s.out >= BLOCK_REACH;
}

// The 64 bits of a block from the masks of its two halves.
inline uint64_t block_mask(uint32_t low, uint32_t high) {
    return uint64_t{low} | uint64_t{high} << 32;
}

// The pairs of a block of 64 bytes that starts shifted out at a read, up to the first
// byte the block loop does not take.
struct block_pairs {
    // The first bytes of the pairs, each whole in the block.
    uint64_t leads;
    // Whether the block holds a byte the loop does not take.
    bool stop;
};

// Finds the pairs of the block at p from the shift functions: the input is shifted out in
// front of p and each SO or SI switches the state, so the bytes read shifted out are known
// at once, and the pairs among them from where each of their runs starts. In between, SI,
// ASCII bytes and SO. The loop stops at anything else: a byte of the wrong kind for its
// shift state, a shift function that does not switch the state, SO right before SI (a
// step copies the bytes between two pairs whole), half a pair in front of a shift function.
inline block_pairs find_pairs(const unsigned char *p, const ascii_stops &stops) {
    constexpr uint64_t EVEN = 0x5555555555555555;
    const bytes32 lo = bytes32::load(p);
    const bytes32 hi = bytes32::load(p + 32);
    const uint64_t so =
        block_mask((lo == bytes32::splat(SO)).movemask(), (hi == bytes32::splat(SO)).movemask());
    const uint64_t si =
        block_mask((lo == bytes32::splat(SI)).movemask(), (hi == bytes32::splat(SI)).movemask());
    const uint64_t shifts = so | si;
    const uint64_t not_pair = ~block_mask(pair_byte_mask(lo), pair_byte_mask(hi));
    const uint64_t not_ascii = block_mask(ascii_stop_mask(lo, stops), ascii_stop_mask(hi, stops));
    // Bit i: shifted in after byte i, from the number of shift functions up to it.
    uint64_t in_after = shifts;
    for (unsigned d = 1; d < BLOCK; d *= 2)
        in_after ^= in_after << d;
    const uint64_t out_before = ~in_after << 1 | 1;
    const uint64_t pairs = ~in_after & ~shifts;
    const uint64_t ascii = in_after & ~shifts;
    // A run of pair bytes that starts at an even place has its pairs at the even places.
    const uint64_t starts = pairs & ~(pairs << 1);
    const uint64_t from_even = pairs & ~(pairs + (starts & EVEN));
    const uint64_t leads = (from_even & EVEN) | (pairs & ~from_even & ~EVEN);
    // A pair that the block's end cuts is the next block's.
    const uint64_t whole = leads & (pairs & ~not_pair) >> 1;
    const uint64_t stop = (pairs & not_pair) | (ascii & not_ascii) | (so & out_before) |
                          (si & ~out_before) | (so & si >> 1) |
                          (leads & ~whole & ~uint64_t{0} >> 1);
    // The bits in front of the first stop, all of them without one.
    return {whole & ((stop & (0 - stop)) - 1), stop != 0};
}

// Korean words and the short ASCII between them (spaces, punctuation, line ends) while the
// input is shifted out: a step writes the ASCII bytes in front of a pair and the pair,
// without a branch on how many ASCII bytes there are. Stops after a pair, in front of the
// first read it does not take or of a run of eight pairs and more (which convert_pairs
// takes faster), or where less than BLOCK_INPUT of input or BLOCK_REACH of room is left.
[[gnu::always_inline]] inline void word_blocks(span &s, const ascii_stops &stops) {
    if (!block_loop_fits(s))
        return;
    const unsigned char *const in_last = s.in_end - BLOCK_INPUT;
    unsigned char *const out_last = s.out_end - BLOCK_REACH;
    const unsigned char *in = s.in;
    unsigned char *out = s.out;
    unsigned char *saved_at = out;
    unsigned char saved[BLOCK_REACH];
    std::memcpy(saved, saved_at, BLOCK_REACH);
    // Eight pairs and more: a long run, which convert_pairs takes faster.
    while (pair_bytes(in) != 0xFFFF) {
        const block_pairs b = find_pairs(in, stops);
        size_t taken = 0;
        uint64_t leads = b.leads;
        for (; leads != 0; leads &= leads - 1) {
            const auto at = static_cast<size_t>(__builtin_ctzll(leads));
            const uint32_t e = entry_of_checked(in + at);
            if (e == 0)
                break;
            // Nothing, or SI, the ASCII bytes and SO: no branch on which, as words are of
            // any length.
            const size_t gap = at - taken;
            const size_t ascii = (gap - 2) & (0 - size_t{gap != 0});
            std::memcpy(out, in + taken + 1, 16);
            for (size_t k = 16; k < ascii; k += 16)
                std::memcpy(out + k, in + taken + 1 + k, 16);
            put_wide(out + ascii, e);
            out += ascii + length_of(e);
            taken = at + 2;
        }
        in += taken;
        if (taken == 0 || leads != 0 || b.stop || in > in_last || out > out_last)
            break;
        unsigned char carried[16];
        std::memcpy(carried, saved + (out - saved_at), 16);
        std::memcpy(saved, carried, 16);
        std::memcpy(saved + 16, out + 16, BLOCK_REACH - 16);
        saved_at = out;
    }
    std::memcpy(out, saved + (out - saved_at), 16);
    s.in = in;
    s.out = out;
}

} // namespace
} // namespace iso2022kr_to_utf8_fast::FAST_PATH_VARIANT
