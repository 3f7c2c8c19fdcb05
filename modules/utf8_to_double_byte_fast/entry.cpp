// The fast path from UTF-8 to EUC-KR and to CP949: the conversion calls of the modules
// UTF-8 to EUC-KR and UTF-8 to CP949, one set of loops over the target (targets.h).
//
// Most text is valid UTF-8 made of characters that the target holds, and for those the
// engine's steps (read, to UCS-4, from UCS-4, write, each through a descriptor) collapse
// into loops that know both encodings: runs of ASCII copied 16 bytes at a time
// (modules/fast_path/ascii_runs.h), and runs of three- and two-byte forms looked up in the
// fast tables and written as their two bytes, with the single ASCII bytes between words
// (coded_runs.h). A character without a code and illegal input are mapped by the engine's
// own steps for them and written from within the loops (mapped_characters.h). What the
// engine's loop would not write (an error it reports, a form cut off by the end of the
// input, a NUL in one-shot string mode) and a letter where a hex escape that a restore flag
// asks for begins are handed to the engine with just the input it needs to see
// (modules/fast_path/utf8_hand_over.h). The targets keep no state, so nothing but the
// positions passes between the loops and the engine.
//
// This file is compiled once per variant (variant_*.cpp), each into a namespace of its own.
// Every header from outside this folder and the shared pieces comes first; in the AVX2
// variant only what follows them is built for AVX2 and BMI2.
#include "modules/utf8_to_double_byte_fast.h"

#include "encodings/CP949.h"
#include "encodings/EUC-KR.h"
#include "encodings/UTF-8.h"
#include "encodings/cp949_tables.h"
#include "encodings/double_byte.h"
#include "encodings/ksx1001.h"
#include "generic_iconv/generic_iconv.h"
#include "modules/fast_path_cursor.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "modules/fast_path/avx2_code_begin.h"

#include "modules/fast_path/utf8_hand_over.h"
#include "modules/utf8_to_double_byte_fast/coded_runs.h"
#include "modules/utf8_to_double_byte_fast/korean_blocks.h"
#include "modules/utf8_to_double_byte_fast/loop_inputs.h"
#include "modules/utf8_to_double_byte_fast/mapped_characters.h"
#include "modules/utf8_to_double_byte_fast/targets.h"

namespace utf8_to_double_byte_fast::FAST_PATH_VARIANT {
namespace {

using fast_path::cursor;

// The characters that write_coded_run takes between two tries of the block loop.
constexpr size_t CODED_BETWEEN_BLOCKS = 8;

// Whether the conversion is one the fast path serves: bound to UTF-8 and the target, read
// and written as bytes, without a direct converter or composition.
template <class Target> bool takes_fast_path(const generic_iconv_state *st) {
    return st->from_enc == &utf8_desc && st->to_enc == &Target::desc() && !st->from_wchar &&
           !st->to_wchar && st->direct_conv == nullptr && st->comp_table == nullptr &&
           st->comp_buf_len == 0;
}

// One character that neither run takes, for run: a stop byte (the NUL that ends a string,
// or a letter where a hex escape may begin: none for the loops, where the engine looks
// ahead from it), a form with a code near the end of the input or the output, or what the
// flags make of one without a code or of illegal input. Returns whether run goes on.
template <class Target>
bool write_other(generic_iconv_state *st, const cursor &c, span &s, const stop_bytes &stops) {
    const unsigned char b = s.in[0];
    if (b >= 0x80)
        return write_one<Target>(s) || write_mapped<Target>(st, s);
    if (b == stops.b[0] ||
        look_for_escape(st, s.in, c.in_left - static_cast<size_t>(s.in - c.in)).escape)
        return false;
    // A letter that begins no escape.
    *s.out++ = b;
    ++s.in;
    return true;
}

// Converts characters from c while each is one the fast path takes, and stops in front of
// the first that is not or that does not fit, or at the end of the input or the output.
template <class Target> void run(generic_iconv_state *st, cursor &c, const stop_bytes stops) {
    const size_t out_reach = generic_iconv_addressable(c.out, c.out_left);
    span s{c.in, c.in + input_reach(c, out_reach, st->via_iconvstr != 0), c.out, c.out + out_reach};
    while (s.in != s.in_end && s.out != s.out_end) {
        const size_t n =
            copy_ascii(s.in, s.out, std::min<size_t>(s.in_end - s.in, s.out_end - s.out), stops);
        s.in += n;
        s.out += n;
        const unsigned char *const from = s.in;
        if (stops.any)
            convert_blocks<Target, true>(s, stops);
        else
            convert_blocks<Target, false>(s, stops);
        // Where the block loop can go on, a few characters (a two-byte form that stopped
        // it, say) and back to it.
        const bool blocks = s.in_end - s.in >= static_cast<ptrdiff_t>(BLOCK_INPUT) &&
                            s.out_end - s.out >= static_cast<ptrdiff_t>(BLOCK_SAVED);
        write_coded_run<Target>(s, stops, blocks ? CODED_BETWEEN_BLOCKS : SIZE_MAX);
        if (n != 0 || s.in != from)
            continue;
        if (!write_other<Target>(st, c, s, stops))
            break;
    }
    if (s.in != c.in)
        generic_iconv_characters_taken(st);
    c.advance(static_cast<size_t>(s.in - c.in), static_cast<size_t>(s.out - c.out));
}

template <class Target>
size_t convert_to(generic_iconv_state *st, char **inbuf, size_t *inbytesleft, char **outbuf,
                  size_t *outbytesleft) {
    if (st == nullptr || inbuf == nullptr || *inbuf == nullptr || !takes_fast_path<Target>(st))
        return _generic_iconv(st, inbuf, inbytesleft, outbuf, outbytesleft);
    return convert_from_utf8(st, inbuf, inbytesleft, outbuf, outbytesleft,
                             [](generic_iconv_state *state, cursor &c, const stop_bytes &stops) {
                                 run<Target>(state, c, stops);
                             });
}

} // namespace
} // namespace utf8_to_double_byte_fast::FAST_PATH_VARIANT

namespace utf8_to_euckr_fast::FAST_PATH_VARIANT {
size_t convert(generic_iconv_state *st, char **inbuf, size_t *inbytesleft, char **outbuf,
               size_t *outbytesleft) {
    using namespace utf8_to_double_byte_fast::FAST_PATH_VARIANT;
    return convert_to<euckr_target>(st, inbuf, inbytesleft, outbuf, outbytesleft);
}
} // namespace utf8_to_euckr_fast::FAST_PATH_VARIANT

namespace utf8_to_cp949_fast::FAST_PATH_VARIANT {
size_t convert(generic_iconv_state *st, char **inbuf, size_t *inbytesleft, char **outbuf,
               size_t *outbytesleft) {
    using namespace utf8_to_double_byte_fast::FAST_PATH_VARIANT;
    return convert_to<cp949_target>(st, inbuf, inbytesleft, outbuf, outbytesleft);
}
} // namespace utf8_to_cp949_fast::FAST_PATH_VARIANT

#include "modules/fast_path/avx2_code_end.h"
