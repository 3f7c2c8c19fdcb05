// The two targets of this fast path, EUC-KR and CP949, as its loops see them: the code of a
// form from the fast tables, as its two bytes lie in the output (the lead in the low byte),
// and whether the encoding's own mapping gives a value a code at all.
#pragma once

#include "encodings/CP949.h"
#include "encodings/EUC-KR.h"
#include "encodings/cp949_tables.h"
#include "encodings/double_byte.h"
#include "encodings/ksx1001.h"
#include "modules/utf8_to_double_byte_fast/loop_inputs.h"

#include <cstddef>
#include <cstdint>

namespace utf8_to_double_byte_fast::FAST_PATH_VARIANT {
namespace {

static_assert(UNI2INC_HANGUL_FIRST == CP949_SYLLABLE_FIRST);

// A KS X 1001 code (7-bit form, or 0) in EUC form as its bytes lie in the output.
uint32_t euc_pair(uint32_t code) {
    const uint32_t pair = (code >> 8) | (code & 0xFF) << 8 | ksx1001::EUC_BITS;
    return code == 0 ? 0 : pair;
}

struct euckr_target {
    using form = euckr::form;
    static const encoding_desc &desc() { return euckr_desc; }

    // The code of the three-byte form at c, whose lead and continuation bytes the caller has
    // checked; 0 where the fast tables give none (an overlong form included).
    static uint32_t three_byte_pair(const unsigned char *c) {
        const uint32_t x = hangul_index(c);
        if (x < UNI2INC_HANGUL_LEN)
            return uni2inc_hangul_tbl[x];
        return euc_pair(three_byte_table_inc(c));
    }

    // As three_byte_pair, for the form of value v (to 16 bits: below U+0800 for an overlong
    // form). Hangul first, from its own table.
    static uint32_t pair_of_value(uint32_t v) {
        const uint32_t x = v - UNI2INC_HANGUL_FIRST;
        if (x < UNI2INC_HANGUL_LEN)
            return uni2inc_hangul_tbl[x];
        return euc_pair(uni2inc_lookup(v) & -static_cast<uint32_t>(v >= 0x800));
    }

    static bool has_code(uint32_t v) {
        uint32_t inc;
        return ucs4_to_euckr_inc(&inc, &v, sizeof v) != 0;
    }
};

struct cp949_target {
    using form = cp949::form;
    static const encoding_desc &desc() { return cp949_desc; }

    // As euckr_target's: every syllable has a code here, the rest are EUC-KR's.
    static uint32_t three_byte_pair(const unsigned char *c) {
        const uint32_t x = hangul_index(c);
        if (x < CP949_SYLLABLE_COUNT)
            return cp949_syllable_bytes_tbl[x];
        return euckr_target::three_byte_pair(c);
    }

    static uint32_t pair_of_value(uint32_t v) {
        const uint32_t x = v - CP949_SYLLABLE_FIRST;
        if (x < CP949_SYLLABLE_COUNT)
            return cp949_syllable_bytes_tbl[x];
        return euckr_target::pair_of_value(v);
    }

    static bool has_code(uint32_t v) {
        uint32_t inc;
        return ucs4_to_cp949_inc(&inc, &v, sizeof v) != 0;
    }
};

// The code of the two- or three-byte form at in (len bytes, value v, as read_form read it),
// as its bytes lie in the output; 0 where the fast tables give none.
template <class Target> uint32_t pair_of_form(const unsigned char *in, size_t len, uint32_t v) {
    if (len == 3)
        return Target::three_byte_pair(in);
    return len == 2 ? euc_pair(uni2inc_lookup(v)) : 0;
}

// Stores the two bytes of pair at out.
void put_pair(unsigned char *out, uint32_t pair) {
    out[0] = static_cast<unsigned char>(pair);
    out[1] = static_cast<unsigned char>(pair >> 8);
}

} // namespace
} // namespace utf8_to_double_byte_fast::FAST_PATH_VARIANT
