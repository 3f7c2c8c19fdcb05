// A small encoding for testing the engine before, and independently of, the real ones.
// It is a miniature ISO-2022: shift state on output, characters of one and two bytes,
// shift functions on input, and a few deliberately troublesome bytes.
//
// Reading:   00-7F           one-byte character, inc = byte
//            C0-DF xx        two-byte character, inc = b1 << 8 | b2 (xx must be >= 0x80;
//                            otherwise the lead alone is illegal, EILSEQ 1)
//            F0              a shift function: consumed, no character
//            F1              a character whose inc has no UCS-4 value
//            FF, other       illegal, EILSEQ 1
// UCS-4:     identity, except that TOY_INC_WITHOUT_UCS4 has none.
// Writing:   one-byte incs as themselves, SI (0F) first when shifted; two-byte incs as their
//            two bytes, SO (0E) first when not shifted. Reset writes SI when shifted.
//            Values from 0xD000 up have no code (non-identical).
#pragma once

#include "generic_iconv/generic_iconv.h"

inline constexpr uint32_t TOY_INC_WITHOUT_UCS4 = 0xF1;
inline constexpr unsigned char TOY_SO = 0x0E;
inline constexpr unsigned char TOY_SI = 0x0F;

// Counters the tests read to see which udata operations ran.
struct toy_counters {
    int init_calls = 0;
    int fail_init = 0; // init_udata fails while this is nonzero
};
extern toy_counters toy_source_counters;
extern toy_counters toy_target_counters;

extern const encoding_desc toy_source_desc;
extern const encoding_desc toy_target_desc;
// The same encoding in both roles, for the path that hands incs through unmapped.
extern const encoding_desc toy_desc;
