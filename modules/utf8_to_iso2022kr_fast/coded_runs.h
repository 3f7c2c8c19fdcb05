// The fast path's loop over characters with a code one after another (Hanja, symbols, jamo,
// Greek, Cyrillic, box drawing, and the Hangul between them), each behind the shift
// functions it needs; and the step for one character alone.
#pragma once

#include "encodings/ISO2022-KR.h"
#include "modules/fast_path/byte_lanes.h"
#include "modules/utf8_to_iso2022kr_fast/loop_inputs.h"
#include "modules/utf8_to_iso2022kr_fast/utf8_forms.h"

namespace utf8_to_iso2022kr_fast::FAST_PATH_VARIANT {
namespace {

// Three-byte forms with codes from in while the output is shifted out: one word's test of
// their shape and a lookup each, as long as they last. Returns whether it took any.
[[gnu::always_inline]] inline bool write_shifted_out_forms(const unsigned char *&from,
                                                           const unsigned char *in_end,
                                                           unsigned char *&to,
                                                           const unsigned char *out_end) {
    // Plain locals in the loop, which stay in registers.
    const unsigned char *in = from;
    unsigned char *out = to;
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
    const bool any = in != from;
    from = in;
    to = out;
    return any;
}

// What write_coded_run makes of the character at in: its inc and length; inc 0 where the
// run stops in front of it, with other set where the fast path does not take it at all.
struct coded_char {
    uint32_t inc;
    size_t len;
    bool other;
};

// The character at in for write_coded_run, where shift is the output's shift state.
template <bool hangul_too>
[[gnu::always_inline]] inline coded_char coded_char_at(const unsigned char *in,
                                                       const unsigned char *in_end, unsigned shift,
                                                       const stop_bytes &stops) {
    const unsigned b0 = in[0];
    if (b0 < 0x80) {
        // ASCII in front of what may be Hangul is the block loop's too.
        const bool stop = shift == 0 || stops.has(static_cast<unsigned char>(b0)) ||
                          (!hangul_too && in_end - in > 1 && in[1] >= 0xEA && in[1] <= 0xED);
        // A NUL that does not stop has no code here: the engine's steps take it.
        return stop ? coded_char{0, 1, false} : coded_char{b0, 1, b0 == 0};
    }
    if (b0 >= 0xE0 && b0 < 0xF0) {
        if (in_end - in < 3 || (in[1] & 0xC0) != 0x80 || (in[2] & 0xC0) != 0x80)
            return {0, 3, true};
        // A syllable with a code is the block loop's or write_one's.
        if (!hangul_too && is_hangul_syllable(in))
            return {0, 3, (uni2inc_hangul_tbl[hangul_index(in)] & 0x7F7Fu) == 0};
        const uint32_t inc = three_byte_table_inc(in);
        return {inc, 3, inc == 0};
    }
    if (b0 >= 0xC2 && b0 < 0xE0) {
        const uint32_t inc = in_end - in >= 2 && (in[1] & 0xC0) == 0x80
                                 ? uni2inc_lookup(((b0 & 0x1Fu) << 6) | (in[1] & 0x3Fu))
                                 : 0;
        return {inc, 2, inc == 0};
    }
    return {0, 1, true};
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
        // Shifted out, three-byte forms with codes need no shift function.
        if (now.shift == 1 && write_shifted_out_forms(in, in_end, out, out_end))
            continue;
        const coded_char c = coded_char_at<hangul_too>(in, in_end, now.shift, stops);
        if (c.inc == 0) {
            other = c.other;
            break;
        }
        out += iso2022kr_put_inc(now, c.inc, out);
        in += c.len;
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

} // namespace
} // namespace utf8_to_iso2022kr_fast::FAST_PATH_VARIANT
