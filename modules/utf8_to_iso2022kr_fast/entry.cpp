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
//
// This file is compiled once per variant (variant_*.cpp), each into a namespace of its own.
// Every header from outside this folder and the shared pieces (modules/fast_path/) comes
// first; in the AVX2 variant only what follows them is built for AVX2 and BMI2, not their inline
// functions, of which the linker keeps one copy from any object (fastpath_avx2_object_test checks
// the object for that).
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

#include "modules/fast_path/avx2_code_begin.h"

#include "modules/fast_path/ascii_runs.h"
#include "modules/fast_path/utf8_hand_over.h"
#include "modules/utf8_to_iso2022kr_fast/coded_runs.h"
#include "modules/utf8_to_iso2022kr_fast/flag_plans.h"
#include "modules/utf8_to_iso2022kr_fast/korean_words.h"
#include "modules/utf8_to_iso2022kr_fast/loop_inputs.h"
#include "modules/utf8_to_iso2022kr_fast/mapped_characters.h"
#include "modules/utf8_to_iso2022kr_fast/utf8_forms.h"

namespace utf8_to_iso2022kr_fast::FAST_PATH_VARIANT {
namespace {

// How the fast path keeps each named flag. The flags that decide on a character it does not
// take: such a character goes to the engine, and the flag decides there.
constexpr uint32_t ENGINE_DECIDES = SKIP_NUL | ILLEGAL_REPLACE_CHAR | ILLEGAL_DISCARD |
                                    ILLEGAL_REPLACE_HEX | NON_ID_DISCARD | NON_ID_REPLACE_HEX |
                                    NON_ID_TRANSLITERATE;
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

// One character that none of the runs takes, for run: none where a hex escape may begin
// there (the engine looks ahead from it); else the character alone, or what the flags make
// of it, and near the end of the input or the output, where the block loop does not run,
// the Hangul after it in one loop rather than one character at a time. Returns whether run
// goes on.
bool write_single(const generic_iconv_state *st, const cursor &c, mapper &m, span &s,
                  iso2022kr_writer &w, const stop_bytes &stops) {
    if ((st->flags & LOOKAHEAD_FLAGS) != 0 &&
        look_for_escape(st, s.in, c.in_left - static_cast<size_t>(s.in - c.in)).escape)
        return false;
    if (!write_one(s, w, stops) && !write_mapped(m, s, w))
        return false;
    if (!block_loop_fits(s.in, s.in_end, s.out, s.out_end))
        write_coded_run<true>(s, w, stops);
    return true;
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
        if (!write_single(st, c, m, s, w, stops))
            break;
    }
    if (s.in != c.in) {
        iso2022kr_commit_writer(st->to_enc_udata, w);
        generic_iconv_characters_taken(st);
    }
    c.advance(static_cast<size_t>(s.in - c.in), static_cast<size_t>(s.out - c.out));
}

} // namespace

size_t convert(generic_iconv_state *st, char **inbuf, size_t *inbytesleft, char **outbuf,
               size_t *outbytesleft) {
    if (st == nullptr || inbuf == nullptr || *inbuf == nullptr || !takes_fast_path(st))
        return _generic_iconv(st, inbuf, inbytesleft, outbuf, outbytesleft);

    return convert_from_utf8(st, inbuf, inbytesleft, outbuf, outbytesleft,
                             [](generic_iconv_state *state, fast_path::cursor &c,
                                const stop_bytes &stops) { run(state, c, stops); });
}

} // namespace utf8_to_iso2022kr_fast::FAST_PATH_VARIANT

#include "modules/fast_path/avx2_code_end.h"
