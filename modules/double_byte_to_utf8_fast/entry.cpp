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
#include "modules/fast_path/window_hand_over.h"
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
#include "modules/fast_path/double_byte_window.h"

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
        // While the engine holds the characters of a hex escape, it matches on them with all
        // of the call's input.
        const size_t window = st->restore_len == 0
                                  ? engine_window<typename Source::form>(stops, c.in, c.in_left)
                                  : c.in_left;
        result = fast_path::hand_over_window(st, c, window, &go_on);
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
