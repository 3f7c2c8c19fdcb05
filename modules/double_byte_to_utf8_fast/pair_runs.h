// This fast path's loop over pairs: codes with a value in the direct tables written as their
// UTF-8 bytes, with the single ASCII bytes between them (the spaces and punctuation between
// words).
#pragma once

#include "modules/double_byte_to_utf8_fast/loop_inputs.h"
#include "modules/double_byte_to_utf8_fast/sources.h"

#include <cstddef>
#include <cstdint>

namespace double_byte_to_utf8_fast::FAST_PATH_VARIANT {
namespace {

// Pairs with table values from s.in, and single ASCII bytes between them, while 2 bytes of
// input are left and each fits; stops in front of anything else, of a stop byte and of
// ASCII in front of more ASCII (copy_ascii takes runs).
template <class Source>
[[gnu::always_inline]] inline void convert_pairs(span &s, const stop_bytes &stops) {
    // Plain locals in the loop, which stay in registers.
    const unsigned char *in = s.in;
    unsigned char *out = s.out;
    const unsigned char *const in_end = s.in_end;
    unsigned char *const out_end = s.out_end;
    while (in_end - in >= 2 && out != out_end) {
        const unsigned char b = in[0];
        if (b < 0x80) {
            if (stops.has(b) || in[1] < 0x80)
                break;
            *out++ = b;
            ++in;
            continue;
        }
        if (in_end - in >= 16 && out_end - out >= 24 && bytes16::load(in).movemask() == 0xFFFF) {
            if (unsigned char *const end = write_eight_pairs<Source::entry_of>(in, out);
                end != nullptr) {
                in += 16;
                out = end;
                continue;
            }
        }
        const uint32_t e = Source::entry_of(in);
        if (e == 0 || static_cast<size_t>(out_end - out) < length_of(e))
            break;
        put_exact(out, e);
        out += length_of(e);
        in += 2;
    }
    s.in = in;
    s.out = out;
}

} // namespace
} // namespace double_byte_to_utf8_fast::FAST_PATH_VARIANT
