// The two targets of this fast path, EUC-KR and CP949, as its loops see them: the code of a
// form from the fast tables, as its two bytes lie in the output (the lead in the low byte),
// and whether the encoding's own mapping gives a value a code at all.
#pragma once

#include "encodings/CP949.h"
#include "encodings/EUC-KR.h"
#include "encodings/cp949_tables.h"
#include "encodings/double_byte.h"
#include "encodings/ksx1001.h"
#include "modules/fast_path/four_forms.h"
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

    // The code of the value v (to 16 bits) of a whole two- or three-byte form, not an
    // overlong one, for the block loop: the two-level lookup for every value, with no branch
    // on whether it is Hangul, as random as the text where Hanja stand among the words.
    static uint32_t pair_of_value(uint32_t v) { return euc_pair(uni2inc_lookup(v)); }

    // The code of the three-byte form whose index in uni2inc_hangul_tbl is x (in its range),
    // for the block loop over Hangul: its entries are already in EUC form.
    static uint32_t hangul_pair(uint32_t x) { return uni2inc_hangul_tbl[x]; }

    // The long runs' Hangul, from the same table.
    using hangul = ksx1001_hangul<ksx1001::EUC_BITS>;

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

    // EUC-KR's code first, which most syllables in text have too: the syllable's own table
    // only where that has none or gives one of the five in the user-defined row, a branch
    // seldom taken.
    static uint32_t pair_of_value(uint32_t v) {
        const uint32_t pair = euckr_target::pair_of_value(v);
        const uint32_t x = v - CP949_SYLLABLE_FIRST;
        const bool own =
            (x < CP949_SYLLABLE_COUNT) & ((pair == 0) | ((pair & 0xFF) == ksx1001::UDA_ROW_FIRST));
        if (__builtin_expect(own, 0))
            return cp949_syllable_bytes_tbl[x];
        return pair;
    }

    // As euckr_target's: the syllables from their own table, the rest of the range (which
    // holds no syllable) from EUC-KR's.
    static uint32_t hangul_pair(uint32_t x) {
        if (__builtin_expect(x < CP949_SYLLABLE_COUNT, 1))
            return cp949_syllable_bytes_tbl[x];
        return uni2inc_hangul_tbl[x];
    }

    // The long runs' Hangul: every syllable, from its own table.
    struct hangul {
        [[gnu::always_inline]] static bool four(const unsigned char *in, uint64_t &bytes) {
            const uint32_t x0 = hangul_index(in);
            const uint32_t x1 = hangul_index(in + 3);
            const uint32_t x2 = hangul_index(in + 6);
            const uint32_t x3 = hangul_index(in + 9);
            if (!((x0 < CP949_SYLLABLE_COUNT) & (x1 < CP949_SYLLABLE_COUNT) &
                  (x2 < CP949_SYLLABLE_COUNT) & (x3 < CP949_SYLLABLE_COUNT)))
                return false;
            bytes = uint64_t{cp949_syllable_bytes_tbl[x0]} |
                    uint64_t{cp949_syllable_bytes_tbl[x1]} << 16 |
                    uint64_t{cp949_syllable_bytes_tbl[x2]} << 32 |
                    uint64_t{cp949_syllable_bytes_tbl[x3]} << 48;
            return true;
        }
    };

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
