// The direct converters between ISO-2022-KR and EUC-KR, which carry the same character set:
// ASCII as itself, and a KS X 1001 code in its 7-bit form on the ISO-2022-KR side and in
// its EUC form (the 7-bit form | EUC_BITS) on the EUC-KR side. A code is taken only where
// the KS X 1001 unit gives it a character, as the road through Unicode takes it; every code
// that has one is a code of both encodings. The contract is direct_conv_fn's: -1 illegal,
// otherwise one inc written (no character of either lacks a code in the other).
#pragma once

#include "encodings/double_byte.h"
#include "encodings/ksx1001.h"
#include "generic_iconv/generic_iconv.h"

#include <cstdint>

namespace ksx1001_direct {

// The target inc of the code: its other form, where it has a character. XOR with EUC_BITS
// takes either form to the other, and a value that is not in the source's form comes out
// with bits outside the 7-bit form, which the unit refuses.
inline int other_form(uint32_t *out, uint32_t inc, uint32_t seven_bit_code) {
    uint32_t value;
    if (!ksx1001_value_of(seven_bit_code, &value))
        return -1;
    *out = inc ^ ksx1001::EUC_BITS;
    return 1;
}

inline int iso2022kr_to_euckr(uint32_t *out, uint32_t inc) {
    if (inc < double_byte::ASCII_END) {
        *out = inc;
        return 1;
    }
    return other_form(out, inc, inc);
}

inline int euckr_to_iso2022kr(uint32_t *out, uint32_t inc) {
    if (inc < double_byte::ASCII_END) {
        *out = inc;
        return 1;
    }
    return other_form(out, inc, inc ^ ksx1001::EUC_BITS);
}

} // namespace ksx1001_direct
