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
// Every header from outside this folder comes first; in the AVX2 variant only what follows
// them is built for AVX2 and BMI2, not their inline functions, of which the linker keeps
// one copy from any object (fastpath_avx2_object_test checks the object for that).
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

#include "modules/utf8_to_iso2022kr_fast/variant.h"
#if UTF8_TO_ISO2022KR_FAST_LANES >= FAST_PATH_SSE2
#include <emmintrin.h>
#endif
#if UTF8_TO_ISO2022KR_FAST_LANES == FAST_PATH_AVX2
#include <immintrin.h>
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2,bmi,bmi2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2,bmi,bmi2")
#endif
#endif

#include "modules/utf8_to_iso2022kr_fast/ascii_runs.h"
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

size_t convert(generic_iconv_state *st, char **inbuf, size_t *inbytesleft, char **outbuf,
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

} // namespace utf8_to_iso2022kr_fast::FAST_PATH_VARIANT

#if UTF8_TO_ISO2022KR_FAST_LANES == FAST_PATH_AVX2
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
#endif
