// The reverse fast path's run: its loops, and the reads between them (the shift functions and
// designators in front of a character, as the reader takes them), up to the first read it
// leaves to the engine.
#pragma once

#include "encodings/ISO2022-KR.h"
#include "modules/fast_path_cursor.h"
#include "modules/iso2022kr_to_utf8_fast/ascii_runs.h"
#include "modules/iso2022kr_to_utf8_fast/korean_words.h"
#include "modules/iso2022kr_to_utf8_fast/loop_inputs.h"
#include "modules/iso2022kr_to_utf8_fast/pair_runs.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace iso2022kr_to_utf8_fast::FAST_PATH_VARIANT {
namespace {

using fast_path::cursor;

// Where a run of the fast path stands: the input and output left, the reader's state at the
// input, and the ASCII bytes it leaves to the engine.
struct walk {
    span s;
    iso2022kr_reader reader;
    ascii_stops stops;
};

inline bool at_end(const span &s) {
    return s.in == s.in_end || s.out == s.out_end;
}

// The runs at w: while shifted out, Korean words in blocks and then a run of pairs; while
// shifted in, a run of ASCII bytes; unless the byte in front ends it at once (a word of one
// syllable, a single space between words). Whether input and room are left after them.
[[gnu::always_inline]] inline bool take_runs(walk &w) {
    span &s = w.s;
    if (w.reader.shifted_out) {
        word_blocks(s, w.stops);
        if (at_end(s))
            return false;
    }
    if (iso2022kr_switches(w.reader, *s.in))
        return true;
    if (w.reader.shifted_out) {
        convert_pairs(s);
    } else {
        const size_t n =
            copy_ascii(s.in, s.out, std::min<size_t>(s.in_end - s.in, s.out_end - s.out), w.stops);
        s.in += n;
        s.out += n;
    }
    return !at_end(s);
}

// The character at p (before the input's end), read in r's shift state, written to the
// output: the byte after p if it is taken, else nullptr.
[[gnu::always_inline]] inline const unsigned char *
take_character(span &s, iso2022kr_reader r, const unsigned char *p, const ascii_stops &stops) {
    if (!r.shifted_out) {
        if (stops.stops(*p))
            return nullptr;
        *s.out++ = *p;
        return p + 1;
    }
    const uint32_t e = s.in_end - p >= 2 ? entry_of(p) : 0;
    if (e == 0 || static_cast<size_t>(s.out_end - s.out) < length_of(e))
        return nullptr;
    put_exact(s.out, e);
    s.out += length_of(e);
    return p + 2;
}

// A read that the runs left: the shift functions and designators in front of a character,
// as the reader takes them, then the character. Whether the fast path took it.
[[gnu::always_inline]] inline bool take_read(walk &w) {
    iso2022kr_reader after = w.reader;
    const unsigned char *const p = iso2022kr_take_functions(after, w.s.in, w.s.in_end);
    if (p == w.s.in || p == w.s.in_end)
        return false;
    const unsigned char *const next = take_character(w.s, after, p, w.stops);
    if (next == nullptr)
        return false;
    w.reader = after;
    w.s.in = next;
    return true;
}

// SI and an ASCII byte after it, on the way out of a Korean word: whether they were taken.
[[gnu::always_inline]] inline bool take_si_and_byte(span &s, const ascii_stops &stops) {
    if (s.in_end - s.in < 2 || !iso2022kr_switches({true}, s.in[0]) || stops.stops(s.in[1]) ||
        s.out == s.out_end)
        return false;
    *s.out++ = s.in[1];
    s.in += 2;
    return true;
}

// SO and a pair after it, on the way into a Korean word: whether they were taken.
[[gnu::always_inline]] inline bool take_so_and_pair(span &s) {
    const uint32_t e =
        s.in_end - s.in >= 3 && iso2022kr_switches({false}, s.in[0]) ? entry_of(s.in + 1) : 0;
    if (e == 0 || static_cast<size_t>(s.out_end - s.out) < length_of(e))
        return false;
    put_exact(s.out, e);
    s.out += length_of(e);
    s.in += 3;
    return true;
}

// Single characters between shift functions (a space between Korean words, a word of one
// syllable): each read that switches the shift state back goes on here, without a run in
// between, until the block loop can take over.
[[gnu::always_inline]] inline void take_switches(walk &w) {
    for (;;) {
        const bool taken =
            w.reader.shifted_out ? take_si_and_byte(w.s, w.stops) : take_so_and_pair(w.s);
        if (!taken)
            return;
        w.reader.shifted_out = !w.reader.shifted_out;
        if (w.reader.shifted_out && block_loop_fits(w.s))
            return;
    }
}

// Converts reads from c while the fast path takes them, and stops in front of the first read
// it does not take, or at the end of the input or the output. A read is the shift functions
// and designators in front of a character, then the character, as the reader takes them.
// Commits the reader's state as the reader and the engine would leave it: after the run it is
// the one after the last read.
[[gnu::always_inline]] inline void run(generic_iconv_state *st, cursor &c) {
    // Settled: the fast path takes no other reader (takes_fast_path). Read into a copy of its
    // own, so that the walk's address stays unknown to any call: the stores of the loops then
    // cannot touch it, and its fields stay in registers.
    iso2022kr_reader reader{};
    iso2022kr_settled_reader(st->from_enc_udata, &reader);
    walk w{{c.in, c.in + c.in_left, c.out, c.out + c.out_left}, reader, stops_of(st)};
    while (!at_end(w.s) && take_runs(w) && take_read(w))
        take_switches(w);
    if (w.s.in != c.in) {
        iso2022kr_commit_reader(st->from_enc_udata, w.reader);
        st->raw_len = 0;
    }
    c.advance(static_cast<size_t>(w.s.in - c.in), static_cast<size_t>(w.s.out - c.out));
}

} // namespace
} // namespace iso2022kr_to_utf8_fast::FAST_PATH_VARIANT
