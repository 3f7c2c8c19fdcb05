// The fast path from ISO-2022-KR to UTF-8.
//
// Most ISO-2022-KR text is ASCII while shifted in and KS X 1001 pairs while shifted out, and
// for those the engine's steps (read, to UCS-4, from UCS-4, write, each through a descriptor,
// with the source state saved around every character) collapses into loops that know both
// encodings: ASCII copied 16 bytes at a time, pairs looked up in a direct table of their
// UTF-8 bytes (8 at a time in long runs), Korean words and the short ASCII between them in
// blocks of 64 bytes, and the shift functions and the designator in front of a character
// taken with it, as the reader takes them. Everything else (bad bytes, escapes other than
// the designator, codes without a table value, a possible hex escape under the restore
// flags, a character that does not fit) is handed to the generic engine with just the input
// it needs for that one read, so that the flags decide on it exactly as they do there; so
// is a one-shot string conversion, whole. Between characters the fast path and the engine
// keep everything in the conversion state, the reader's state word included, so a conversion
// can go from one to the other at any character. (The word's saved copy is the engine's own,
// which it takes afresh in front of each character before it ever puts it back.)
//
// This file is the entry and the hand-over to the engine. The loops are in the headers beside
// it, one for each (ascii_runs.h, pair_runs.h, korean_words.h), over the byte lanes and the
// direct table's entries that the fast paths share (loop_inputs.h), and reads.h joins them
// into a run with the reads between them; only this file includes them, and the loops and
// the run are always inline, so that all of it is compiled into the one conversion call: the
// flags' stops and the run's state then stay in registers.
//
// This file is compiled once per variant (variant_*.cpp), each into a namespace of its own.
// Every header from outside this folder and the shared pieces comes first; in the AVX2
// variant only what follows them is built for AVX2 and BMI2.
#include "modules/iso2022kr_to_utf8_fast.h"

#include "encodings/ISO2022-KR.h"
#include "encodings/UTF-8.h"
#include "generic_iconv/generic_iconv.h"
#include "modules/fast_path_cursor.h"
#include "modules/iso2022kr_to_utf8_table.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "modules/fast_path/avx2_code_begin.h"

#include "modules/iso2022kr_to_utf8_fast/ascii_runs.h"
#include "modules/iso2022kr_to_utf8_fast/loop_inputs.h"
#include "modules/iso2022kr_to_utf8_fast/reads.h"

namespace iso2022kr_to_utf8_fast::FAST_PATH_VARIANT {
namespace {

using iso2022kr::DESIGNATOR;
using iso2022kr::ESC;

iso2022kr_udata *reader_of(const generic_iconv_state *st) {
    return static_cast<iso2022kr_udata *>(st->from_enc_udata);
}

// Whether the engine takes the conversion's characters in windows of the input that the
// reader itself finds (engine_window): bound to this module's pair, read and written as
// bytes, without a direct converter or composition, and with the reader settled between
// characters (in G2 exactly while shifted out), as every read leaves it. A one-shot string
// conversion goes to the engine whole: its length may only bound the string, and nothing
// after the NUL that ends it may be read.
bool takes_windows(const generic_iconv_state *st) {
    if (st->from_enc != &iso2022kr_desc || st->to_enc != &utf8_desc || st->from_wchar ||
        st->to_wchar || st->direct_conv != nullptr || st->comp_table != nullptr ||
        st->comp_buf_len != 0 || st->via_iconvstr || st->from_enc_udata == nullptr)
        return false;
    iso2022kr_reader now{};
    return iso2022kr_settled_reader(st->from_enc_udata, &now);
}

// Whether the fast path's loops take the characters: as for windows, and with nothing held
// back (the characters of a hex escape that the engine matches on).
bool takes_fast_path(const generic_iconv_state *st) {
    return takes_windows(st) && st->restore_len == 0;
}

// How many bytes after an illegal read of len bytes at p the reader compared to find it
// illegal: for ESC and a byte, the bytes of the designator that matched up to the first that
// did not; for the first byte of a pair alone, the byte that broke the pair; none for any
// other byte.
size_t looked_beyond(const unsigned char *p, size_t len, size_t left) {
    if (p[0] == ESC) {
        size_t matched = 0;
        while (matched < sizeof DESIGNATOR - 2 && 2 + matched < left &&
               p[1 + matched] == DESIGNATOR[1 + matched])
            ++matched;
        return matched;
    }
    return len == 1 && p[0] >= 0x21 && p[0] <= 0x7E && left > 1 ? 1 : 0;
}

// A window's reads past those its first read needs: enough that a run of characters the
// fast path leaves goes to the engine in one call, few enough that each window costs a
// bounded scan, so that a run of bad input costs time in line with its length.
constexpr size_t WINDOW_READS = 32;

// The input that the engine needs to see to handle the read at in as it would within the
// whole input, found with the reader itself on a copy of its state: that read; the bytes
// the reader compared beyond an illegal one; under the restore flags, the six characters of
// a hex escape that a character may start, with the read that stops the match. What the
// reads after the first need is taken while the window holds fewer than WINDOW_READS reads;
// the engine then stops in front of a read that the window cuts off (EINVAL) or of a hex
// escape's characters that it ends among, and the call goes on from there. The window
// ends where a read ends, so that each read the engine makes in front of such a cut is the
// one it makes in the whole input. (A read of shift functions alone may end a window: it
// leaves nothing to the read after it but the state and the raw record.)
size_t engine_window(const generic_iconv_state *st, const unsigned char *in, size_t in_left) {
    iso2022kr_udata reader = *reader_of(st);
    generic_iconv_state scratch{};
    scratch.from_enc_udata = &reader;
    const ascii_stops stops = stops_of(st);
    // A hex escape is six characters; a read of shift functions alone and the bad sequence
    // after it may end the match.
    constexpr size_t ESCAPE_READS = 7;
    size_t end = 0;
    size_t reads = 0;
    size_t reads_needed = 1;
    size_t bytes_needed = 0;
    // What the first read needs, taken whatever the window's length.
    size_t first_reads = 1;
    size_t first_bytes = 0;
    while (end != in_left && (reads < reads_needed || end < bytes_needed)) {
        if (reads >= WINDOW_READS && reads >= first_reads && end >= first_bytes)
            break;
        uint32_t inc = NO_CHAR_INC;
        scratch._errno = 0;
        const int n = read_iso2022kr_char(&scratch, in + end, in_left - end, &inc);
        if (scratch._errno == EINVAL)
            return in_left;
        const size_t read_end = end + static_cast<size_t>(n);
        if (scratch._errno == EILSEQ)
            bytes_needed =
                std::max(bytes_needed, read_end + looked_beyond(in + end, n, in_left - end));
        else if (inc < 0x80 &&
                 (static_cast<int>(inc) == stops.first_i || static_cast<int>(inc) == stops.first_n))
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

} // namespace

size_t convert(generic_iconv_state *st, char **inbuf, size_t *inbytesleft, char **outbuf,
               size_t *outbytesleft) {
    if (st == nullptr || inbuf == nullptr || *inbuf == nullptr || !takes_fast_path(st))
        return _generic_iconv(st, inbuf, inbytesleft, outbuf, outbytesleft);

    generic_iconv_begin_call(st);
    cursor c{reinterpret_cast<const unsigned char *>(*inbuf), *inbytesleft,
             reinterpret_cast<unsigned char *>(*outbuf), *outbytesleft};
    size_t result = 0;
    for (;;) {
        if (takes_fast_path(st))
            run(st, c);
        if (c.in_left == 0 || c.out_left == 0)
            break;
        // The engine takes the read the fast path left, and the flags decide on it, or the
        // reads that go on with the characters of an escape it holds.
        char *in = reinterpret_cast<char *>(const_cast<unsigned char *>(c.in));
        size_t in_left = takes_windows(st) ? engine_window(st, c.in, c.in_left) : c.in_left;
        const size_t window = in_left;
        char *out = reinterpret_cast<char *>(c.out);
        size_t out_left = c.out_left;
        const bool window_cut = window < c.in_left;
        result = generic_iconv_hand_over(st, &in, &in_left, &out, &out_left, window_cut);
        c.advance(window - in_left, c.out_left - out_left);
        // A read that the window cut off is no end of the input: the engine has taken what
        // lay in front of it, and the call goes on from there.
        if (result == static_cast<size_t>(-1) && st->_errno == EINVAL && window_cut) {
            result = 0;
            st->_errno = 0;
            continue;
        }
        // A failure has set errno and _errno as the whole call would have; a success that
        // left input ends the call there, as it ends the engine's, unless the engine stopped
        // in front of an escape's characters that the window cut.
        if (result == static_cast<size_t>(-1) || (in_left != 0 && !window_cut))
            break;
    }
    return fast_path::end_call(st, c, result, inbuf, inbytesleft, outbuf, outbytesleft);
}

} // namespace iso2022kr_to_utf8_fast::FAST_PATH_VARIANT

#include "modules/fast_path/avx2_code_end.h"
