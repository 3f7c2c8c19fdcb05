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
#include "modules/fast_path/window_hand_over.h"
#include "modules/fast_path_cursor.h"
#include "modules/iso2022kr_to_utf8_table.h"
#include "modules/iso2022kr_window.h"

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
        const ascii_stops stops = stops_of(st);
        const size_t window =
            takes_windows(st)
                ? iso2022kr_window::engine_window(st, stops.first_i, stops.first_n, c.in, c.in_left)
                : c.in_left;
        bool go_on = false;
        result = fast_path::hand_over_window(st, c, window, &go_on);
        if (!go_on)
            break;
    }
    return fast_path::end_call(st, c, result, inbuf, inbytesleft, outbuf, outbytesleft);
}

} // namespace iso2022kr_to_utf8_fast::FAST_PATH_VARIANT

#include "modules/fast_path/avx2_code_end.h"
