// EUC-KR to ISO-2022-KR: the runs that the fast path takes, with the shift functions and the
// designator in front of them written through the encoding's writer steps.
#pragma once

#include "encodings/ISO2022-KR.h"
#include "encodings/ksx1001.h"
#include "generic_iconv/generic_iconv.h"
#include "modules/fast_path_cursor.h"
#include "modules/ksx1001_direct_fast/loop_inputs.h"
#include "modules/ksx1001_direct_fast/pair_runs.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace ksx1001_direct_fast::FAST_PATH_VARIANT {
namespace {

// The character at s.in that the runs left, where it switches the output's shift state (a
// pair with a character while shifted in, an ASCII byte other than a stop byte while shifted
// out), written behind the shift step it needs, all of it or nothing. Whether it was taken;
// if so w is the writer after it.
inline bool take_switch(span &s, iso2022kr_writer &w, const stop_bytes &stops) {
    const unsigned char b = s.in[0];
    uint32_t inc = b;
    size_t len = 1;
    if (b >= 0x80) {
        if (s.in_end - s.in < 2 || !has_character<EUC_FIRST>(s.in))
            return false;
        inc = (uint32_t{b} << 8 | s.in[1]) & ksx1001::SEVEN_BIT_MASK;
        len = 2;
    } else if (stops.has(b)) {
        return false;
    }
    iso2022kr_writer after = w;
    unsigned char seq[8];
    const size_t n = iso2022kr_put_inc(after, inc, seq);
    if (n > static_cast<size_t>(s.out_end - s.out))
        return false;
    std::memcpy(s.out, seq, n);
    s.out += n;
    s.in += len;
    w = after;
    return true;
}

// Converts characters from c while the fast path takes them, and stops in front of the
// first it does not, or at the end of the input or the output: ASCII copied while the output
// is shifted in, pairs while it is shifted out, and the character that switches between
// them. Commits the writer's state after the last of them.
inline void run_to_iso2022kr(generic_iconv_state *st, fast_path::cursor &c,
                             const stop_bytes stops) {
    iso2022kr_writer w = iso2022kr_writer_of(st->to_enc_udata);
    span s{c.in, c.in + generic_iconv_addressable(c.in, c.in_left), c.out,
           c.out + generic_iconv_addressable(c.out, c.out_left)};
    while (s.in != s.in_end && s.out != s.out_end) {
        const unsigned char *const from = s.in;
        if (w.shift != 0) {
            convert_pairs<EUC_FIRST>(s);
        } else {
            const size_t n = copy_ascii(
                s.in, s.out, std::min<size_t>(s.in_end - s.in, s.out_end - s.out), stops);
            s.in += n;
            s.out += n;
        }
        if ((s.in == s.in_end || !take_switch(s, w, stops)) && s.in == from)
            break;
    }
    if (s.in != c.in)
        iso2022kr_commit_writer(st->to_enc_udata, w);
    c.advance(static_cast<size_t>(s.in - c.in), static_cast<size_t>(s.out - c.out));
}

} // namespace
} // namespace ksx1001_direct_fast::FAST_PATH_VARIANT
