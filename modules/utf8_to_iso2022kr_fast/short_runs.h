#pragma once
// The forward fast path's loop for short runs of double-byte characters between ASCII: Korean
// words and Hanja mixed within runs of a few characters, one or two ASCII bytes between them,
// as in a glossary or an index.
//
// The loop for Korean words looks syllables up in the Hangul table alone and stops at every
// other character, which a loop of its own then takes; where Hanja and Hangul mix within
// runs of two to five characters between one or two ASCII bytes, each run costs a stop and
// a restart of both. This loop looks every three-byte form up through the complete
// two-level table instead, Hangul and Hanja alike, and takes the ASCII bytes in front of
// each form with it: the forms of a block of input are found at once, and each one is
// written with the ASCII bytes in front of it by the encoding's step for SI, the bytes, SO
// and a code, with no branch on where a run ends. It leaves where two blocks in a row hold
// nothing but Hangul syllables and ASCII, which the loop for Korean words takes faster.

#include "encodings/ISO2022-KR.h"
#include "encodings/ksx1001.h"
#include "modules/fast_path/byte_lanes.h"
#include "modules/utf8_to_iso2022kr_fast/loop_inputs.h"

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace utf8_to_iso2022kr_fast::FAST_PATH_VARIANT {
namespace short_runs {
namespace {

// What write_short_runs returns where it did not stop in front of a character that is not
// ASCII.
inline constexpr size_t NO_CHARACTER = SIZE_MAX;

// The bytes of input scanned at once; the forms found are those whose leads lie in front of
// the block's last two bytes.
constexpr unsigned BLOCK = 64;
constexpr uint64_t DECIDED = (uint64_t{1} << (BLOCK - 2)) - 1;
// A block reads its bytes and the 16 that an ASCII copy reads from its last places.
constexpr ptrdiff_t BLOCK_INPUT = BLOCK + 16;
// Each step copies 16 bytes of input for the ASCII in front of its form, and so stores up to
// 14 bytes after its own, which the next step goes over. Those the last step leaves are put
// back from a stash: the output bytes as the caller left them, from the start of each block
// for the most a block writes (an ASCII byte and a form in turn, 5 bytes for 4) and those 14.
// The stash moves on at each block: its first 16 bytes from where the last block ended, the
// rest from the output, where nothing has been stored.
constexpr size_t BLOCK_OUTPUT_MAX = BLOCK / 4 * 5;
constexpr size_t STASH = BLOCK_OUTPUT_MAX + 16;
// A block that stops in front of a character leaves room for at least 16 bytes after it.
constexpr ptrdiff_t BLOCK_ROOM = STASH + 16;
// Near the end of the output area, with less room than that, the stash holds all of the
// room from where the loop starts, and each step first looks for the room it needs: the k + 4
// bytes it writes and the 17 up to which its copy stores.
constexpr ptrdiff_t STEP_ROOM = 16 + 4;

// The value's block (its bits above the last six) of a three-byte form at c, from its first
// two bytes with their fixed bits taken off: the first level of the lookup; below FIRST_BLOCK
// an overlong form.
uint32_t block_of(const unsigned char *c) {
    return (uint32_t{c[0]} << 6) + c[1] - ((0xE0u << 6) + 0x80u);
}
constexpr uint32_t FIRST_BLOCK = 0x800 >> 6;

// The inc of the three-byte form at c whose value lies in block, or 0 for none.
uint32_t inc_of(const unsigned char *c, uint32_t block) {
    return uni2inc_cell_tbl[uni2inc_block_tbl[block]][c[2] & 0x3Fu];
}

// Whether block holds Hangul syllables.
bool hangul_block(uint32_t block) {
    return block - (0xAC00u >> 6) <= (0xD7A3u >> 6) - (0xAC00u >> 6);
}

// Bit i for byte i of the block: those with the top bit set, the leads of three-byte forms,
// continuation bytes, the stop bytes, E0 (the lead of overlong forms too), the continuation
// bytes 80 to 9F (the second byte of an overlong form behind E0), and the leads of the
// values U+A000 to U+DFFF, where the Hangul syllables lie.
struct block_masks {
    uint64_t high, lead, cont, stopping, e0, low_cont, hangul_lead;
};

// The masks of the block at in, 32 bytes at a time.
template <bool any_stops>
[[gnu::always_inline]] inline block_masks masks_of(const unsigned char *in,
                                                   const stop_bytes &stop) {
    block_masks m{0, 0, 0, 0, 0, 0, 0};
    for (unsigned i = 0; i < BLOCK; i += 32) {
        const bytes32 v = bytes32::load(in + i);
        const auto bits = [i](const bytes32 &lanes) { return uint64_t{lanes.movemask()} << i; };
        m.high |= bits(v);
        m.lead |= bits(masked_eq(v, 0xF0, 0xE0));
        m.cont |= bits(masked_eq(v, 0xC0, 0x80));
        if (any_stops)
            m.stopping |= uint64_t{stop_byte_mask(v, stop)} << i;
        m.e0 |= bits(masked_eq(v, 0xFF, 0xE0));
        m.low_cont |= bits(masked_eq(v, 0xE0, 0x80));
        // EA to ED: the leads of U+A000 to U+DFFF.
        m.hangul_lead |= bits(masked_eq(v, 0xFE, 0xEA) | masked_eq(v, 0xFE, 0xEC));
    }
    return m;
}

// The forms of a block, and where the first byte lies that is neither ASCII nor in a form,
// or is a stop byte, or where 17 ASCII bytes begin, more than a step takes in front of a form
// (and the block's last two bytes, which it does not decide on): the forms in front of it are
// the block's.
struct block_forms {
    uint64_t forms, stopping;
};

block_forms forms_of(const block_masks &m) {
    const uint64_t forms = m.lead & m.cont >> 1 & m.cont >> 2 & ~(m.e0 & m.low_cont >> 1) & DECIDED;
    const uint64_t ascii = ~m.high;
    uint64_t long_ascii = ascii & ascii >> 1;
    long_ascii &= long_ascii >> 2;
    long_ascii &= long_ascii >> 4;
    long_ascii &= long_ascii >> 8;
    long_ascii &= ascii >> 16;
    return {forms, (m.high & ~(forms | forms << 1 | forms << 2)) | (m.stopping & ascii) |
                       long_ascii | ~DECIDED};
}

// What one block took: the bytes of input; whether the loop stops there, and then the ASCII
// bytes in front of the character it stopped at where that is not ASCII (else NO_CHARACTER);
// whether the block holds other forms than Hangul.
struct block_end {
    size_t taken;
    bool stopped;
    size_t before;
    bool other;
};

// The steps of the block at in, writing from out on.
template <bool any_stops, bool near_end>
[[gnu::always_inline]] inline block_end write_block(const unsigned char *in, unsigned char *&out,
                                                    unsigned char *const out_end,
                                                    iso2022kr_writer &now, const stop_bytes &stop) {
    const block_masks m = masks_of<any_stops>(in, stop);
    const block_forms f = forms_of(m);
    uint64_t leads = f.forms & ((f.stopping & (0 - f.stopping)) - 1);
    const bool other = (leads & ~m.hangul_lead) != 0;
    size_t taken = 0;
    bool full = false;
    for (; leads != 0; leads &= leads - 1) {
        if (near_end && out_end - out < STEP_ROOM) {
            full = true;
            break;
        }
        const auto at = static_cast<size_t>(__builtin_ctzll(leads));
        const size_t k = at - taken;
        const unsigned char *const c = in + at;
        const uint32_t inc = inc_of(c, block_of(c));
        if (inc == 0)
            break;
        const unsigned char *const from = in + taken;
        out += iso2022kr_put_ascii_then_code(
            now, k, inc, out, [from](unsigned char *to) { std::memcpy(to, from, 16); });
        taken = at + 3;
    }
    // Stopped in front of a form, or at a byte of the block that is no form's; else the next
    // block starts behind the last form.
    const bool stopped = (leads != 0) | (taken == 0) | ((f.stopping & DECIDED) != 0);
    const auto at = static_cast<size_t>(__builtin_ctzll(leads != 0 ? leads : f.stopping));
    const bool character =
        stopped && !full && at < BLOCK - 2 && in[at] >= 0x80 && out_end - out >= STEP_ROOM;
    return {taken, stopped, character ? at - taken : NO_CHARACTER, other};
}

// Blocks of input while they have their room, and forms of other than Hangul come among them.
template <bool any_stops, bool near_end>
size_t write_blocks(span &s, iso2022kr_writer &w, const stop_bytes &stop) {
    const unsigned char *in = s.in;
    unsigned char *out = s.out;
    unsigned char *const out_end = s.out_end;
    // Shifted out behind the designator, which the compiler then knows at every step.
    iso2022kr_writer now{1, 1};
    unsigned quiet = 0;
    size_t before = NO_CHARACTER;
    unsigned char stash[BLOCK_ROOM];
    unsigned char *stash_at = out;
    const ptrdiff_t room = std::min(out_end - out, BLOCK_ROOM);
    if (near_end)
        std::memcpy(stash, out, static_cast<size_t>(room));
    else if (room == BLOCK_ROOM)
        std::memcpy(stash, out, STASH);
    while (s.in_end - in >= BLOCK_INPUT && out_end - out >= (near_end ? STEP_ROOM : BLOCK_ROOM)) {
        if (!near_end && out != stash_at) {
            unsigned char first[16];
            std::memcpy(first, stash + (out - stash_at), sizeof first);
            std::memcpy(stash, first, sizeof first);
            std::memcpy(stash + sizeof first, out + sizeof first, STASH - sizeof first);
            stash_at = out;
        }
        const block_end e = write_block<any_stops, near_end>(in, out, out_end, now, stop);
        in += e.taken;
        before = e.before;
        quiet = e.other ? 0 : quiet + 1;
        if (e.stopped || quiet == 2)
            break;
    }
    if (out != s.out)
        std::memcpy(out, stash + (out - stash_at),
                    near_end ? std::min(static_cast<size_t>(out_end - out), size_t{16}) : 16);
    s.in = in;
    s.out = out;
    w = now;
    return before;
}

// Whether one of the 16 bytes at in is ASCII: short runs between ASCII rather than one long
// run of Hanja and symbols, which the loop for such runs takes as fast.
bool ascii_within_16(const unsigned char *in) {
    return bytes16::load(in).movemask() != 0xFFFF;
}

// Whether the character k ASCII bytes from in (readable for 19 bytes past them) is one that
// write_short_runs starts on: a three-byte form with a code other than a Hangul syllable,
// where a loop for Korean words stops, with ASCII in the 16 bytes after it.
bool starts_short_runs(const unsigned char *in, size_t k) {
    const unsigned char *const c = in + k;
    if ((c[0] & 0xF0) != 0xE0 || (c[1] & 0xC0) != 0x80 || (c[2] & 0xC0) != 0x80)
        return false;
    const uint32_t block = block_of(c);
    return block >= FIRST_BLOCK && !hangul_block(block) && inc_of(c, block) != 0 &&
           ascii_within_16(c + 3);
}

// From s.in, the output shifted out behind the designator (w): three-byte forms with a code,
// each with the ASCII bytes in front of it (at most 16, none of them a stop byte), for as long
// as they last and double-byte characters other than Hangul syllables come among them. Stops
// after a form, in front of the ASCII bytes before the next, or at once; writes exactly what
// it takes, behind the shift functions it needs, and leaves the output shifted out. Returns
// how many ASCII bytes lie in front of the character it stopped at, where that is not ASCII
// (at most 16, with 16 bytes of input after them and room for 20 bytes of output), else
// NO_CHARACTER. Takes the output area up to its end.
size_t write_short_runs(span &s, iso2022kr_writer &w, const stop_bytes &stop) {
    assert(w.shift == 1 && w.designated == 1);
    const auto blocks = [&s, &w, &stop](auto near_end) {
        return stop.any ? write_blocks<true, near_end>(s, w, stop)
                        : write_blocks<false, near_end>(s, w, stop);
    };
    if (s.out_end - s.out < BLOCK_ROOM)
        return blocks(std::true_type{});
    const size_t before = blocks(std::false_type{});
    // On up to the end of the output area, where the room ran out.
    return before == NO_CHARACTER && s.out_end - s.out < BLOCK_ROOM ? blocks(std::true_type{})
                                                                    : before;
}

} // namespace
} // namespace short_runs
} // namespace utf8_to_iso2022kr_fast::FAST_PATH_VARIANT
