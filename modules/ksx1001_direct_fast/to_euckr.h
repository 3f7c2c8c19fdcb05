// ISO-2022-KR to EUC-KR: the run of reads that the fast path takes, with the reader's state
// carried as the reader carries it and committed through the encoding's steps.
#pragma once

#include "encodings/ISO2022-KR.h"
#include "generic_iconv/generic_iconv.h"
#include "modules/fast_path_cursor.h"
#include "modules/ksx1001_direct_fast/loop_inputs.h"
#include "modules/ksx1001_direct_fast/pair_runs.h"
#include "modules/ksx1001_direct_fast/shifted_in.h"

#include <algorithm>
#include <cstddef>

namespace ksx1001_direct_fast::FAST_PATH_VARIANT {
namespace {

// A read that the runs left: the shift functions and designators in front of a character,
// as the reader takes them, then the character (an ASCII byte shifted in, a pair with a
// character shifted out). Whether the fast path took it; if so r is the state after it.
inline bool take_read(span &s, iso2022kr_reader &r, const shifted_in_stops &stops) {
    iso2022kr_reader after = r;
    const unsigned char *const p = iso2022kr_take_functions(after, s.in, s.in_end);
    if (p == s.in || p == s.in_end)
        return false;
    if (!after.shifted_out) {
        if (stops.stops(*p) || s.out == s.out_end)
            return false;
        *s.out++ = *p;
        s.in = p + 1;
    } else {
        if (s.in_end - p < 2 || s.out_end - s.out < 2 || !has_character<SEVEN_BIT_FIRST>(p))
            return false;
        s.out[0] = static_cast<unsigned char>(p[0] | 0x80);
        s.out[1] = static_cast<unsigned char>(p[1] | 0x80);
        s.out += 2;
        s.in = p + 2;
    }
    r = after;
    return true;
}

// Converts reads from c while the fast path takes them, and stops in front of the first it
// does not, or at the end of the input or the output. Commits the reader's state as the
// reader leaves it after the last of them. The reader is settled (takes_windows).
inline void run_to_euckr(generic_iconv_state *st, fast_path::cursor &c,
                         const shifted_in_stops stops) {
    iso2022kr_reader r{};
    iso2022kr_settled_reader(st->from_enc_udata, &r);
    span s{c.in, c.in + generic_iconv_addressable(c.in, c.in_left), c.out,
           c.out + generic_iconv_addressable(c.out, c.out_left)};
    while (s.in != s.in_end && s.out != s.out_end) {
        const unsigned char *const from = s.in;
        if (r.shifted_out) {
            convert_pairs<SEVEN_BIT_FIRST>(s);
        } else {
            const size_t n = copy_shifted_in(
                s.in, s.out, std::min<size_t>(s.in_end - s.in, s.out_end - s.out), stops);
            s.in += n;
            s.out += n;
        }
        if (!take_read(s, r, stops) && s.in == from)
            break;
    }
    if (s.in != c.in) {
        iso2022kr_commit_reader(st->from_enc_udata, r);
        st->raw_len = 0;
    }
    c.advance(static_cast<size_t>(s.in - c.in), static_cast<size_t>(s.out - c.out));
}

} // namespace
} // namespace ksx1001_direct_fast::FAST_PATH_VARIANT
