// The fast paths of the direct pair: the conversion calls of the modules ISO-2022-KR to
// EUC-KR and EUC-KR to ISO-2022-KR.
//
// Both encodings carry KS X 1001, and a code with a character goes from one to the other by
// its bytes' top bits alone. For most text the engine's steps (read, the direct converter,
// write, each through a descriptor, with the reader's or the writer's state saved around
// every character) collapse into loops that know both: ASCII copied 16 bytes at a time,
// pairs 16 bytes at a time (pair_runs.h), and the shift functions, the designator and the
// character behind them taken or written with the encoding's own steps (to_euckr.h,
// to_iso2022kr.h). Everything else (illegal input, cut pairs, codes without a character or
// with a computed one, escapes other than the designator, a letter where a hex escape that a
// restore flag asks for may begin, a character that does not fit) is handed to the engine
// with just the input it needs for that one read, so that the flags decide on it exactly as
// they do there; so is a one-shot string conversion, whole. Between characters the fast
// path and the engine keep everything in the conversion state.
//
// This file is compiled once per variant (variant_*.cpp), each into a namespace of its own.
// Every header from outside this folder and the shared pieces comes first; in the AVX2
// variant only what follows them is built for AVX2 and BMI2.
#include "modules/ksx1001_direct_fast.h"

#include "encodings/EUC-KR.h"
#include "encodings/ISO2022-KR.h"
#include "encodings/double_byte.h"
#include "encodings/ksx1001.h"
#include "generic_iconv/generic_iconv.h"
#include "modules/fast_path/window_hand_over.h"
#include "modules/fast_path_cursor.h"
#include "modules/iso2022kr_window.h"
#include "modules/ksx1001_direct.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "modules/fast_path/avx2_code_begin.h"

#include "modules/fast_path/double_byte_window.h"
#include "modules/ksx1001_direct_fast/loop_inputs.h"
#include "modules/ksx1001_direct_fast/to_euckr.h"
#include "modules/ksx1001_direct_fast/to_iso2022kr.h"

namespace ksx1001_direct_fast::FAST_PATH_VARIANT {
namespace {

using fast_path::cursor;

// Whether the conversion is one of the pair from to to that the fast path serves: read and
// written as bytes, through the pair's direct converter, without composition, and not a
// one-shot string conversion (its length may only bound the string, and nothing after the
// NUL that ends it may be read).
bool serves(const generic_iconv_state *st, const encoding_desc &from, const encoding_desc &to,
            direct_conv_fn direct) {
    return st->from_enc == &from && st->to_enc == &to && !st->from_wchar && !st->to_wchar &&
           st->direct_conv == direct && st->comp_table == nullptr && st->comp_buf_len == 0 &&
           !st->via_iconvstr;
}

// ISO-2022-KR to EUC-KR: as served, with the reader settled between characters (in G2
// exactly while shifted out), as every read leaves it.
bool takes_iso2022kr_windows(const generic_iconv_state *st) {
    if (!serves(st, iso2022kr_desc, euckr_desc, &ksx1001_direct::iso2022kr_to_euckr) ||
        st->from_enc_udata == nullptr)
        return false;
    iso2022kr_reader now{};
    return iso2022kr_settled_reader(st->from_enc_udata, &now);
}

size_t convert_to_euckr(generic_iconv_state *st, char **inbuf, size_t *inbytesleft, char **outbuf,
                        size_t *outbytesleft) {
    generic_iconv_begin_call(st);
    cursor c{reinterpret_cast<const unsigned char *>(*inbuf), *inbytesleft,
             reinterpret_cast<unsigned char *>(*outbuf), *outbytesleft};
    const shifted_in_stops stops = shifted_in_stops_of(st);
    size_t result = 0;
    for (bool go_on = true; go_on;) {
        const bool windows = takes_iso2022kr_windows(st);
        // Nothing is held back (the characters of a hex escape that the engine matches on).
        if (windows && st->restore_len == 0)
            run_to_euckr(st, c, stops);
        if (c.in_left == 0 || c.out_left == 0)
            break;
        const size_t window =
            windows
                ? iso2022kr_window::engine_window(st, stops.first_i, stops.first_n, c.in, c.in_left)
                : c.in_left;
        result = fast_path::hand_over_window(st, c, window, &go_on);
    }
    return fast_path::end_call(st, c, result, inbuf, inbytesleft, outbuf, outbytesleft);
}

size_t convert_to_iso2022kr(generic_iconv_state *st, char **inbuf, size_t *inbytesleft,
                            char **outbuf, size_t *outbytesleft) {
    generic_iconv_begin_call(st);
    cursor c{reinterpret_cast<const unsigned char *>(*inbuf), *inbytesleft,
             reinterpret_cast<unsigned char *>(*outbuf), *outbytesleft};
    const stop_bytes stops = stop_bytes_of(st, euckr_desc);
    size_t result = 0;
    for (bool go_on = true; go_on;) {
        if (st->restore_len == 0)
            run_to_iso2022kr(st, c, stops);
        if (c.in_left == 0 || c.out_left == 0)
            break;
        const size_t window =
            st->restore_len == 0 ? engine_window<euckr::form>(stops, c.in, c.in_left) : c.in_left;
        result = fast_path::hand_over_window(st, c, window, &go_on);
    }
    return fast_path::end_call(st, c, result, inbuf, inbytesleft, outbuf, outbytesleft);
}

} // namespace
} // namespace ksx1001_direct_fast::FAST_PATH_VARIANT

namespace iso2022kr_to_euckr_fast::FAST_PATH_VARIANT {
size_t convert(generic_iconv_state *st, char **inbuf, size_t *inbytesleft, char **outbuf,
               size_t *outbytesleft) {
    using namespace ksx1001_direct_fast::FAST_PATH_VARIANT;
    if (st == nullptr || inbuf == nullptr || *inbuf == nullptr || !takes_iso2022kr_windows(st) ||
        st->restore_len != 0)
        return _generic_iconv(st, inbuf, inbytesleft, outbuf, outbytesleft);
    return convert_to_euckr(st, inbuf, inbytesleft, outbuf, outbytesleft);
}
} // namespace iso2022kr_to_euckr_fast::FAST_PATH_VARIANT

namespace euckr_to_iso2022kr_fast::FAST_PATH_VARIANT {
size_t convert(generic_iconv_state *st, char **inbuf, size_t *inbytesleft, char **outbuf,
               size_t *outbytesleft) {
    using namespace ksx1001_direct_fast::FAST_PATH_VARIANT;
    if (st == nullptr || inbuf == nullptr || *inbuf == nullptr ||
        !serves(st, euckr_desc, iso2022kr_desc, &ksx1001_direct::euckr_to_iso2022kr) ||
        st->to_enc_udata == nullptr)
        return _generic_iconv(st, inbuf, inbytesleft, outbuf, outbytesleft);
    return convert_to_iso2022kr(st, inbuf, inbytesleft, outbuf, outbytesleft);
}
} // namespace euckr_to_iso2022kr_fast::FAST_PATH_VARIANT

#include "modules/fast_path/avx2_code_end.h"
