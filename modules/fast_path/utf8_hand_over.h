// What a fast path from UTF-8 hands to the engine, and how: the window of the input that the
// engine needs to see to handle a character that the loops left as it would within the
// whole input (the character, the broken forms after it, the hex escapes that begin in it
// under the restore flags), and the conversion call that takes turns between a fast path's
// loops and the engine over such windows. Every fast path from UTF-8 shares them; its loops
// are its own.
#pragma once

#include "encodings/UTF-8.h"
#include "generic_iconv/generic_iconv.h"
#include "modules/fast_path/loop_inputs.h"
#include "modules/fast_path/utf8_forms.h"
#include "modules/fast_path/variant.h"
#include "modules/fast_path_cursor.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace fast_path::FAST_PATH_VARIANT {
namespace {

// The flags under which the engine looks ahead for hex escapes: the fast path stops in front
// of each byte where an escape may begin (stop_bytes), and the engine looks ahead from
// there, through each character after it for as long as it holds the escape's characters.
inline constexpr uint32_t LOOKAHEAD_FLAGS = ILLEGAL_RESTORE_HEX | NON_ID_RESTORE_HEX;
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

// A conversion call of a fast path from UTF-8 whose loops are run(st, c, stops): they
// convert from c what they take and stop in front of the first character they do not, with
// st->_errno set where a mapping step of theirs found the error that ends the call there.
// The engine takes each character they leave, in a window, and the loops go on after it.
// The caller has found that the fast path serves the conversion.
template <class Run>
[[gnu::always_inline]] inline size_t convert_from_utf8(generic_iconv_state *st, char **inbuf,
                                                       size_t *inbytesleft, char **outbuf,
                                                       size_t *outbytesleft, Run run) {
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

} // namespace fast_path::FAST_PATH_VARIANT
