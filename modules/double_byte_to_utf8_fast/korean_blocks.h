// This fast path's block loop over Korean text: 64 bytes of input at a time, where the pairs
// of KS X 1001 (both bytes with the top bit set) start found at once from the runs of such
// bytes, each pair written as its UTF-8 bytes with the ASCII bytes in front of it copied 16
// at a time, so that the spaces and punctuation between words cost no branch of their own.
#pragma once

#include "modules/double_byte_to_utf8_fast/loop_inputs.h"
#include "modules/double_byte_to_utf8_fast/pair_runs.h"
#include "modules/double_byte_to_utf8_fast/sources.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace double_byte_to_utf8_fast::FAST_PATH_VARIANT {
namespace {

// The bytes of input that the block loop scans at once.
constexpr size_t BLOCK = 64;
// A block writes at most 3 bytes for each 2 of input, and the loop stores up to 16 bytes
// past that, which it puts back from a saved copy (BLOCK_SAVED bytes from where a block's
// output starts) as the caller's output held them.
constexpr size_t BLOCK_SAVED = BLOCK / 2 * 3 + 32;
// The input that a block needs: the scan reads 64 bytes, the copies 16 past a gap.
constexpr size_t BLOCK_INPUT = BLOCK + 16;

// Where in the block at in the pairs start, in front of the first ASCII stop byte: in each
// run of bytes with the top bit set, every second byte from the run's first. (A run of odd
// length ends in a lead byte without its trail byte, which has no entry and stops the loop.)
struct block_pairs {
    uint64_t starts;
    uint64_t high; // the bytes with the top bit set
    unsigned stop_at;
};

template <bool any_stops>
[[gnu::always_inline]] inline block_pairs scan_block(const unsigned char *in,
                                                     const stop_bytes &stops) {
    const bytes32 lo = bytes32::load(in);
    const bytes32 hi = bytes32::load(in + 32);
    const auto both = [](uint32_t l, uint32_t h) { return uint64_t{l} | uint64_t{h} << 32; };
    const uint64_t high = both(lo.movemask(), hi.movemask());
    const uint64_t stop =
        any_stops ? both(stop_byte_mask(lo, stops), stop_byte_mask(hi, stops)) & ~high : 0;
    constexpr uint64_t EVEN = 0x5555555555555555u;
    const uint64_t run_starts = high & ~(high << 1);
    // Adding a run's first bit to the runs clears that run's bits (the carry runs through
    // it): the runs that start at even places, and those that start at odd ones.
    const uint64_t even_runs = high & ~(high + (run_starts & EVEN));
    const uint64_t odd_runs = high & ~(high + (run_starts & ~EVEN));
    // A pair at the block's last byte is cut: the next block takes it.
    const uint64_t starts = ((even_runs & EVEN) | (odd_runs & ~EVEN)) & ~(uint64_t{1} << 63);
    const unsigned stop_at = stop != 0 ? static_cast<unsigned>(__builtin_ctzll(stop)) : BLOCK;
    const uint64_t below = stop_at == BLOCK ? ~uint64_t{0} : (uint64_t{1} << stop_at) - 1;
    return {starts & below, high, stop_at};
}

// Copies the n bytes (ASCII) at in to out, 16 at a time, storing up to 15 bytes past them.
[[gnu::always_inline]] inline void copy_gap(const unsigned char *in, unsigned char *out, size_t n) {
    for (size_t k = 0; k < n; k += 16)
        bytes16::load(in + k).store(out + k);
}

// A block of 64 bytes with the top bit set (a run of Hangul or Hanja) at in, written at out
// as 32 pairs eight at a time: the bytes written, or 0 where a pair has no table value.
[[gnu::always_inline]] inline size_t write_pair_block(const unsigned char *in, unsigned char *out) {
    unsigned char *o = out;
    for (size_t k = 0; k < BLOCK; k += 16) {
        o = write_eight_pairs<euckr_source::entry_of>(in + k, o);
        if (o == nullptr)
            return 0;
    }
    return static_cast<size_t>(o - out);
}

// How far a block's loop took the input, and the bytes it wrote.
struct block_step {
    unsigned taken;
    size_t written;
};

// Writes the pairs and ASCII of the block at in (scanned as b) at out, up to the first
// character that the loop does not take; stores up to 16 bytes past what it writes.
[[gnu::always_inline]] inline block_step convert_block(const unsigned char *in, unsigned char *out,
                                                       const block_pairs &b) {
    if (b.high == ~uint64_t{0}) {
        if (const size_t n = write_pair_block(in, out); n != 0)
            return {BLOCK, n};
    }
    unsigned char *o = out;
    unsigned prev = 0;
    unsigned end = b.stop_at;
    for (uint64_t starts = b.starts; starts != 0; starts &= starts - 1) {
        const auto p = static_cast<unsigned>(__builtin_ctzll(starts));
        const uint32_t e = ksx1001_entry(in + p);
        if (e == 0) {
            end = p;
            break;
        }
        // Mostly a space or a few ASCII bytes: one copy of 16 without a test of the gap.
        bytes16::load(in + prev).store(o);
        if (p - prev > 16)
            copy_gap(in + prev + 16, o + 16, p - prev - 16);
        o += p - prev;
        put_wide(o, e);
        o += length_of(e);
        prev = p + 2;
    }
    // The ASCII after the last pair, up to the next byte with the top bit set (a pair that
    // the block's end cuts) where the loop took every pair.
    if (end == b.stop_at && prev < BLOCK) {
        const uint64_t after = b.high >> prev << prev;
        if (after != 0)
            end = std::min(end, static_cast<unsigned>(__builtin_ctzll(after)));
    }
    if (end > prev) {
        copy_gap(in + prev, o, end - prev);
        o += end - prev;
    }
    return {end, static_cast<size_t>(o - out)};
}

// Converts whole blocks from s while each is Korean text the loop takes: ASCII bytes other
// than stop bytes, and KS X 1001 pairs with table values. Stops in front of the first
// character it does not take, for the other loops. Needs BLOCK_INPUT bytes of input and
// BLOCK_SAVED of room for each block.
template <bool any_stops> void convert_blocks(span &s, const stop_bytes &stops) {
    const unsigned char *in = s.in;
    unsigned char *out = s.out;
    while (s.in_end - in >= static_cast<ptrdiff_t>(BLOCK_INPUT) &&
           s.out_end - out >= static_cast<ptrdiff_t>(BLOCK_SAVED)) {
        unsigned char saved[BLOCK_SAVED];
        std::memcpy(saved, out, sizeof saved);
        const block_step step = convert_block(in, out, scan_block<any_stops>(in, stops));
        // What the stores put past the output, put back as the caller left it.
        std::memcpy(out + step.written, saved + step.written, 16);
        in += step.taken;
        out += step.written;
        // A pair that the block's end cuts starts the next.
        if (step.taken + 2 < BLOCK)
            break;
    }
    s.in = in;
    s.out = out;
}

} // namespace
} // namespace double_byte_to_utf8_fast::FAST_PATH_VARIANT
