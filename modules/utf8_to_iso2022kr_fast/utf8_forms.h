// UTF-8 forms as this fast path's loops read them, over the shared readers
// (modules/fast_path/utf8_forms.h, ksx1001_forms.h): the two bytes of a Hangul syllable's
// code in 7-bit form, and the forms that the reader takes whole for a value without a code.
#pragma once

#include "encodings/ISO2022-KR_mapping.h"
#include "encodings/ksx1001.h"
#include "modules/fast_path/ksx1001_forms.h"
#include "modules/fast_path/utf8_forms.h"
#include "modules/utf8_to_iso2022kr_fast/loop_inputs.h"

#include <cstddef>
#include <cstdint>

namespace utf8_to_iso2022kr_fast::FAST_PATH_VARIANT {
namespace {

// The two bytes (the first in the low byte) of the three bytes at c (readable) where they are a
// form that uni2inc_hangul_tbl gives a code; 0 for anything else.
uint32_t hangul_pair_at(const unsigned char *c) {
    // No branch on what the bytes are, often as random as the text.
    const bool form = ((c[0] & 0xF0) == 0xE0) & ((c[1] & 0xC0) == 0x80) & ((c[2] & 0xC0) == 0x80);
    const uint32_t x = hangul_index(c);
    const uint32_t inside = -static_cast<uint32_t>(form & (x < UNI2INC_HANGUL_LEN));
    return uni2inc_hangul_tbl[x & inside] & 0x7F7Fu & inside;
}

// The form at in that the reader takes whole, where its value has no code here.
[[gnu::always_inline]] inline uncoded_form uncoded_form_at(const unsigned char *in,
                                                           const unsigned char *in_end) {
    uncoded_form f{0, 0};
    uint32_t v = read_form(in, static_cast<size_t>(in_end - in), &f.len);
    uint32_t inc;
    if (v != 0 && !iso2022kr_inc_of(v, &inc))
        f.value = v;
    return f;
}

} // namespace
} // namespace utf8_to_iso2022kr_fast::FAST_PATH_VARIANT
