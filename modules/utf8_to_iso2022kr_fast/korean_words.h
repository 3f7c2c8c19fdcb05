// The fast path's loop over Korean words: three-byte forms with codes while the output is
// shifted out, each with the ASCII bytes in front of it, the forms of 64 bytes of input
// found at once; and the characters inside and between words that are not its own, taken
// without leaving it.
#pragma once

#include "encodings/ISO2022-KR.h"
#include "encodings/ksx1001.h"
#include "modules/fast_path/ascii_runs.h"
#include "modules/fast_path/byte_lanes.h"
#include "modules/fast_path/four_forms.h"
#include "modules/utf8_to_iso2022kr_fast/coded_runs.h"
#include "modules/utf8_to_iso2022kr_fast/flag_plans.h"
#include "modules/utf8_to_iso2022kr_fast/loop_inputs.h"
#include "modules/utf8_to_iso2022kr_fast/mapped_characters.h"
#include "modules/utf8_to_iso2022kr_fast/short_runs.h"
#include "modules/utf8_to_iso2022kr_fast/utf8_forms.h"

#include <cassert>

namespace utf8_to_iso2022kr_fast::FAST_PATH_VARIANT {
namespace {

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

// hangul_index, to 16 bits, of the three bytes at each of the 16 places from q, into to;
// returns a lane of ones at each place whose index lies in uni2inc_hangul_tbl. Vector work,
// which leaves the integer units to the steps that write.
u16x16 hangul_indexes_16(const unsigned char *q, uint16_t *to) {
    // The lead's fixed bits fall out above 16 bits; the continuations' are taken off.
    const u16x16 fixed =
        u16x16::splat(static_cast<uint16_t>((0x80u << 6) + 0x80u + UNI2INC_HANGUL_FIRST));
    const u16x16 outside = u16x16::splat(static_cast<uint16_t>(~(UNI2INC_HANGUL_LEN - 1)));
    const u16x16 x = u16x16::widen(q).shifted_left<12>() + u16x16::widen(q + 1).shifted_left<6>() +
                     u16x16::widen(q + 2) - fixed;
    x.store(to);
    return (x & outside).is_zero();
}

// The masks of the 32 bytes at in, reading 34, with the hangul_index of each place into
// index. any_stops is stops.any, fixed for the loop, which then sets up nothing for stop
// bytes where there are none.
template <bool any_stops>
[[gnu::always_inline]] inline byte_masks masks_of_32(const unsigned char *in,
                                                     const stop_bytes &stops, uint16_t *index) {
    const bytes32 v = bytes32::load(in);
    const uint32_t stopping = any_stops ? stop_byte_mask(v, stops) : 0;
    return {
        v.movemask(), masked_eq(v, 0xF0, 0xE0).movemask(), masked_eq(v, 0xC0, 0x80).movemask(),
        stopping,
        u16x16::lane_bits(hangul_indexes_16(in, index), hangul_indexes_16(in + 16, index + 16))};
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

// Copies n bytes (a multiple of 32) to the window or within it, in whole registers (in the
// AVX2 variant the compiler's own copy goes 16 bytes at a time).
template <size_t n> void copy_window(unsigned char *to, const unsigned char *from) {
    static_assert(n % 32 == 0);
    for (size_t i = 0; i < n; i += 32)
        bytes32::load(from + i).store(to + i);
}

// Whether the double-byte loop has the input and the room it needs at in and out.
bool block_loop_fits(const unsigned char *in, const unsigned char *in_end, const unsigned char *out,
                     const unsigned char *out_end) {
    return in_end - in >= BLOCK + 16 && out_end - out >= static_cast<ptrdiff_t>(BLOCK_ROOM);
}

// For the double-byte loop, stopped in front of a character that is not its own with
// pending ASCII bytes before it (none where pending is NOT_OTHERS), the loop for short runs
// where that character is one it starts on (short_runs.h): whether it took anything, with s
// past what it took and pending, where it stopped in front of a character, the ASCII bytes
// before it.
bool write_short_runs(span &s, const stop_bytes &stops, size_t &pending) {
    static_assert(short_runs::NO_CHARACTER == SIZE_MAX);
    if (pending == SIZE_MAX || !short_runs::starts_short_runs(s.in, pending))
        return false;
    iso2022kr_writer now{1, 1};
    const unsigned char *const from = s.in;
    const size_t before = short_runs::write_short_runs(s, now, stops);
    const bool took = s.in != from;
    if (before != short_runs::NO_CHARACTER || took)
        pending = before;
    return took;
}

// For the double-byte loop, stopped in front of a character that is not its own with
// pending ASCII bytes before it: those bytes, the characters from there that
// write_coded_run and write_mapped take, and when they leave the output shifted in, up to
// 16 ASCII bytes and a syllable with a code behind SO. Writes exactly what it takes.
// Returns whether the loop can go on after it: the output shifted out (shift 1 again), with
// the input and room the loop needs. shift: the output's shift state (1 shifted out) after
// the last character.
[[gnu::noinline]] bool write_others(mapper &m, span &s, size_t pending, iso2022kr_writer &w,
                                    const stop_bytes &stops) {
    // Hanja and symbols among Korean words of a few syllables: the loop for short runs, and
    // what follows here the character it stops at.
    if (w.shift == 1 && write_short_runs(s, stops, pending) && pending == short_runs::NO_CHARACTER)
        return block_loop_fits(s.in, s.in_end, s.out, s.out_end);
    span t = s;
    iso2022kr_writer now = w;
    // SI and the pending bytes, with no branch on how many there are, often none. The loop
    // stopped within a block, before its last two bytes: there are 16 bytes of input, and the
    // room it needs.
    const unsigned char *const ascii = t.in;
    t.out += iso2022kr_put_ascii(now, pending, t.out, [ascii, pending](unsigned char *to) {
        copy_within_16(ascii, to, pending);
    });
    t.in += pending;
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
            t.out += iso2022kr_put_inc(now, __builtin_bswap16(static_cast<uint16_t>(pair)), t.out);
            t.in += 3;
        }
    }
    s.in = t.in;
    s.in_end = t.in_end;
    s.out = t.out;
    w = now;
    return t.in != others && now.shift == 1 && block_loop_fits(t.in, t.in_end, t.out, t.out_end);
}

// What double_byte_blocks returns when it did not stop in front of a character for
// write_others.
constexpr size_t NOT_OTHERS = SIZE_MAX;

// Where the steps of one block stopped: the leads they did not take (none where they took
// all), the bytes of input they took, and whether ASCII stood in front of the last syllable.
struct block_steps {
    uint64_t leads_left;
    size_t taken;
    size_t ascii;
};

// The steps of the block b at in: each syllable with the ASCII bytes in front of it, up to
// one without a code or with more than 16 in front of it. Moves out on.
[[gnu::always_inline]] inline block_steps
write_block_syllables(const block_forms &b, const unsigned char *in, unsigned char *&out) {
    // Plain locals in the loop, which stay in registers; the struct only at its end. The
    // output is shifted out behind the designator throughout.
    uint64_t leads = b.leads;
    size_t taken = 0;
    size_t ascii = 0;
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
        out += iso2022kr_put_ascii_then_pair(out, in + taken, k, pair);
        taken = at + 3;
    }
    return {leads, taken, ascii};
}

// Four forms at a time from in, while they last and the window has room. Returns whether the
// window rather than the text stopped them: the run goes on after the window moves.
[[gnu::always_inline]] inline bool write_long_run(const unsigned char *&in,
                                                  const unsigned char *in_end, unsigned char *&out,
                                                  const unsigned char *window_at) {
    while (out - window_at < static_cast<ptrdiff_t>(WINDOW_STEP) && in_end - in >= 16 &&
           write_four_double_bytes<ksx1001_hangul<0>, 0>(in, out)) {
        in += 12;
        out += 8;
    }
    return out - window_at >= static_cast<ptrdiff_t>(WINDOW_STEP);
}

// After the steps r of block b stopped within it, in standing behind them: the ASCII bytes
// in front of the character they stopped at where that one is for
// write_others (a syllable without a code, or the block's first stop, with its top bit set);
// else NOT_OTHERS. Not at the block's last two bytes, where the scan cannot see a syllable
// whole.
[[gnu::always_inline]] inline size_t others_at(const block_forms &b, const block_steps &r,
                                               const unsigned char *in) {
    const size_t next =
        r.leads_left != 0 ? static_cast<size_t>(__builtin_ctzll(r.leads_left)) : b.stop_at;
    const size_t k = next - r.taken;
    return k <= 16 && next < BLOCK - 2 && in[k] >= 0x80 ? k : NOT_OTHERS;
}

// Moves the window on by WINDOW_STEP once out is that far past it.
[[gnu::always_inline]] inline void move_window(unsigned char *window, unsigned char *&window_at,
                                               const unsigned char *out) {
    if (out - window_at >= static_cast<ptrdiff_t>(WINDOW_STEP)) {
        copy_window<WINDOW - WINDOW_STEP>(window, window + WINDOW_STEP);
        window_at += WINDOW_STEP;
        copy_window<WINDOW_STEP>(window + WINDOW - WINDOW_STEP, window_at + WINDOW - WINDOW_STEP);
    }
}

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
template <bool any_stops> size_t double_byte_blocks(span &s, const stop_bytes stops) {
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
            long_run = write_long_run(in, in_end, out, window_at);
        } else {
            block_forms b;
            scan_block<any_stops>(in, stops, b);
            const block_steps r = write_block_syllables(b, in, out);
            in += r.taken;
            // A stop after the block's last syllable ends the loop here too: the next block,
            // which would start in front of it, would find nothing before it.
            stopped = (r.leads_left != 0) | (r.taken == 0) | (b.stop_at < BLOCK - 2);
            // Eight syllables in a row from the block's start, and one last.
            long_run =
                !stopped && (b.leads & 0xFFFFFF) == 0x249249 && r.ascii == 0 && r.taken >= 24;
            const size_t k = stopped ? others_at(b, r, in) : NOT_OTHERS;
            if (k != NOT_OTHERS) {
                pending = k;
                break;
            }
        }
        move_window(window, window_at, out);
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
    // The block loops start and end shifted out, behind the designator.
    iso2022kr_writer now{1, 1};
    // Near the end of the output area (the last bytes of each buffer a caller streams
    // through), where the loop's window would not lie in it, the loop writes to a stage, over
    // no more input than can fill the room left (a step writes at most 5 bytes for 4 of
    // input), and what it wrote is copied out; it then stops where the loop stops, in front
    // of a character that is not its own too.
    unsigned char stage[2 * BLOCK_ROOM];
    for (;;) {
        const size_t room = static_cast<size_t>(s.out_end - s.out);
        const bool staged = room < BLOCK_ROOM;
        span t = s;
        if (staged) {
            t = {s.in, s.in + std::min(static_cast<size_t>(s.in_end - s.in), room / 5 * 4), stage,
                 stage + sizeof stage};
        }
        size_t pending =
            stops.any ? double_byte_blocks<true>(t, stops) : double_byte_blocks<false>(t, stops);
        if (staged) {
            const size_t n = static_cast<size_t>(t.out - stage);
            // The stage's input is cut so that, at 5 bytes for 4, the room holds what it makes.
            assert(n <= room);
            std::memcpy(s.out, stage, n);
            s.in = t.in;
            s.out += n;
            if (write_short_runs(s, stops, pending))
                continue;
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
        if (!write_others(m, s, pending, now, stops))
            break;
    }
    // Every character these take comes after the designator.
    if (s.in != from)
        w = now;
}

} // namespace
} // namespace utf8_to_iso2022kr_fast::FAST_PATH_VARIANT
