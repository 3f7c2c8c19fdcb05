// The fast path from EUC-KR and from CP949 to UTF-8: the conversion calls of the modules
// EUC-KR to UTF-8 and CP949 to UTF-8, one set of loops over the source (sources.h).
//
// Most such text is ASCII and pairs with a value, and for those the engine's steps (read,
// to UCS-4, from UCS-4, write, each through a descriptor) collapse into loops that know both
// encodings: runs of ASCII copied 16 bytes at a time (modules/fast_path/ascii_runs.h), and
// runs of pairs looked up in a direct table of their UTF-8 bytes, with the single ASCII bytes
// between words (pair_runs.h). Everything else (bytes that start no code, a lead byte
// without its trail byte, a pair without a value or with a computed one, a letter where a
// hex escape that a restore flag asks for may begin) is handed to the engine with just the
// input it needs for that one read (engine_window), so that the flags decide on it exactly
// as they do there; so is a one-shot string conversion, whole. The sources keep no state,
// so nothing but the positions passes between the loops and the engine.
//
// This file is compiled once per variant (variant_*.cpp), each into a namespace of its own.
// Every header from outside this folder and the shared pieces comes first; in the AVX2
// variant only what follows them is built for AVX2 and BMI2.
#include "modules/double_byte_to_utf8_fast.h"

#include "encodings/CP949.h"
#include "encodings/EUC-KR.h"
#include "encodings/UTF-8.h"
#include "encodings/double_byte.h"
#include "generic_iconv/generic_iconv.h"
#include "modules/cp949_to_utf8_table.h"
#include "modules/fast_path_cursor.h"
#include "modules/iso2022kr_to_utf8_table.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>

#include "modules/fast_path/avx2_code_begin.h"

#include "modules/double_byte_to_utf8_fast/korean_blocks.h"
#include "modules/double_byte_to_utf8_fast/loop_inputs.h"
#include "modules/double_byte_to_utf8_fast/pair_runs.h"
#include "modules/double_byte_to_utf8_fast/sources.h"

namespace double_byte_to_utf8_fast::FAST_PATH_VARIANT {
namespace {

using fast_path::cursor;

// Whether the conversion is one the fast path serves: bound to the source and UTF-8, read
// and written as bytes, without a direct converter or composition, and not a one-shot
// string conversion (its length may only bound the string, and nothing after the NUL that
// ends it may be read).
template <class Source> bool takes_windows(const generic_iconv_state *st) {
    return st->from_enc == &Source::desc() && st->to_enc == &utf8_desc && !st->from_wchar &&
           !st->to_wchar && st->direct_conv == nullptr && st->comp_table == nullptr &&
           st->comp_buf_len == 0 && !st->via_iconvstr;
}

// A window's reads past those its first read needs: enough that a run of characters the
// fast path leaves goes to the engine in one call, few enough that each window costs a
// bounded scan, so that a run of bad input costs time in line with its length.
constexpr size_t WINDOW_READS = 32;
// A hex escape is six characters; the read after them ends the match.
constexpr size_t ESCAPE_READS = 7;

// What the engine needs to see to handle the read at in (left bytes) as it would within the
// whole input, found with the source's reader: that read; for a lead byte that a byte
// outside its trail range breaks (illegal, one byte), that byte too, which the reader
// compared; under the restore flags, the six characters of a hex escape that a letter may
// start, with the read that stops the match. What the reads after the first need is taken
// while the window holds fewer than WINDOW_READS reads; the engine then stops in front of
// a lead byte that the window cuts off (EINVAL) or of a hex escape's characters that it
// ends among, and the call goes on from there. The window ends where a read ends.
template <class Source>
size_t engine_window(const stop_bytes &stops, const unsigned char *in, size_t left) {
    generic_iconv_state scratch{};
    size_t end = 0;
    size_t reads = 0;
    size_t reads_needed = 1;
    size_t bytes_needed = 0;
    // What the first read needs, taken whatever the window's length.
    size_t first_reads = 1;
    size_t first_bytes = 0;
    while (end != left && (reads < reads_needed || end < bytes_needed)) {
        if (reads >= WINDOW_READS && reads >= first_reads && end >= first_bytes)
            break;
        uint32_t inc = NO_CHAR_INC;
        scratch._errno = 0;
        const int n =
            double_byte::read_char<typename Source::form>(&scratch, in + end, left - end, &inc);
        if (scratch._errno == EINVAL)
            return left;
        const size_t read_end = end + static_cast<size_t>(n);
        if (scratch._errno == EILSEQ && Source::form::lead(in[end]) && read_end < left)
            bytes_needed = std::max(bytes_needed, read_end + 1);
        else if (scratch._errno == 0 && inc < 0x80 && stops.has(static_cast<unsigned char>(inc)))
            reads_needed = std::max(reads_needed, reads + ESCAPE_READS);
        end = read_end;
        ++reads;
        if (reads == 1) {
            first_reads = reads_needed;
            first_bytes = bytes_needed;
        }
    }
    return end;
}

// Converts characters from c while each is one the fast path takes, and stops in front of
// the first that is not or that does not fit, or at the end of the input or the output.
template <class Source> void run(cursor &c, const stop_bytes stops) {
    span s{c.in, c.in + generic_iconv_addressable(c.in, c.in_left), c.out,
           c.out + generic_iconv_addressable(c.out, c.out_left)};
    while (s.in != s.in_end && s.out != s.out_end) {
        const size_t n =
            copy_ascii(s.in, s.out, std::min<size_t>(s.in_end - s.in, s.out_end - s.out), stops);
        s.in += n;
        s.out += n;
        const unsigned char *const from = s.in;
        if (stops.any)
            convert_blocks<true>(s, stops);
        else
            convert_blocks<false>(s, stops);
        convert_pairs<Source>(s, stops);
        if (n == 0 && s.in == from)
            break;
    }
    c.advance(static_cast<size_t>(s.in - c.in), static_cast<size_t>(s.out - c.out));
}

// Hands the read at c to the engine, in its window (or, while the engine holds the
// characters of a hex escape, with all of the call's input, as the engine alone would match
// them on), and moves c over what it took. Returns the engine's result, and in *go_on
// whether the call goes on after it.
template <class Source>
size_t hand_over(generic_iconv_state *st, cursor &c, const stop_bytes &stops, bool *go_on) {
    char *in = reinterpret_cast<char *>(const_cast<unsigned char *>(c.in));
    size_t in_left =
        st->restore_len == 0 ? engine_window<Source>(stops, c.in, c.in_left) : c.in_left;
    const size_t window = in_left;
    char *out = reinterpret_cast<char *>(c.out);
    size_t out_left = c.out_left;
    const bool window_cut = window < c.in_left;
    size_t result = generic_iconv_hand_over(st, &in, &in_left, &out, &out_left, window_cut);
    c.advance(window - in_left, c.out_left - out_left);
    // A lead byte that the window cut off is no end of the input: the engine has taken what
    // lay in front of it, and the call goes on from there.
    if (result == static_cast<size_t>(-1) && st->_errno == EINVAL && window_cut) {
        st->_errno = 0;
        *go_on = true;
        return 0;
    }
    // A failure has set errno and _errno as the whole call would have; a success that left
    // input ends the call there, as it ends the engine's, unless the engine stopped in front
    // of an escape's characters that the window cut.
    *go_on = result != static_cast<size_t>(-1) && (in_left == 0 || window_cut);
    return result;
}

template <class Source>
size_t convert_from(generic_iconv_state *st, char **inbuf, size_t *inbytesleft, char **outbuf,
                    size_t *outbytesleft) {
    if (st == nullptr || inbuf == nullptr || *inbuf == nullptr || !takes_windows<Source>(st))
        return _generic_iconv(st, inbuf, inbytesleft, outbuf, outbytesleft);
    generic_iconv_begin_call(st);
    cursor c{reinterpret_cast<const unsigned char *>(*inbuf), *inbytesleft,
             reinterpret_cast<unsigned char *>(*outbuf), *outbytesleft};
    const stop_bytes stops = stop_bytes_of(st, Source::desc());
    size_t result = 0;
    for (bool go_on = true; go_on;) {
        // Nothing is held back (the characters of a hex escape that the engine matches on).
        if (st->restore_len == 0)
            run<Source>(c, stops);
        if (c.in_left == 0 || c.out_left == 0)
            break;
        result = hand_over<Source>(st, c, stops, &go_on);
    }
    return fast_path::end_call(st, c, result, inbuf, inbytesleft, outbuf, outbytesleft);
}

} // namespace
} // namespace double_byte_to_utf8_fast::FAST_PATH_VARIANT

namespace euckr_to_utf8_fast::FAST_PATH_VARIANT {
size_t convert(generic_iconv_state *st, char **inbuf, size_t *inbytesleft, char **outbuf,
               size_t *outbytesleft) {
    using namespace double_byte_to_utf8_fast::FAST_PATH_VARIANT;
    return convert_from<euckr_source>(st, inbuf, inbytesleft, outbuf, outbytesleft);
}
} // namespace euckr_to_utf8_fast::FAST_PATH_VARIANT

namespace cp949_to_utf8_fast::FAST_PATH_VARIANT {
size_t convert(generic_iconv_state *st, char **inbuf, size_t *inbytesleft, char **outbuf,
               size_t *outbytesleft) {
    using namespace double_byte_to_utf8_fast::FAST_PATH_VARIANT;
    return convert_from<cp949_source>(st, inbuf, inbytesleft, outbuf, outbytesleft);
}
} // namespace cp949_to_utf8_fast::FAST_PATH_VARIANT

#include "modules/fast_path/avx2_code_end.h"
