// The KS X 1001 mapping between UCS-4 values and ISO-2022-KR incs.
//
// An ISO-2022-KR inc is an ASCII byte (0x00-0x7F) or a KS X 1001 code in 7-bit form (row
// and cell bytes 0x21-0x7E). The tables of ksx1001_tables.cpp hold the EUC-KR form, the
// 7-bit form with 0x8080 set. The user-defined rows 0xC9 and 0xFE correspond to U+F700 to
// U+F7BB and are computed, not stored, except the five syllables that the table places at
// 0xC9FA to 0xC9FE. UCS-4 to inc goes through the generated lookup of uni2euc_tbl (two
// loads), in iso2022kr_inc_of (ISO2022-KR_mapping.h), which the fast path calls too; inc to
// UCS-4 through the generated index of euc2uni_tbl by code (one load).

#include "encodings/ISO2022-KR_mapping.h"
#include "encodings/ISO2022-KR.h"
#include "encodings/ksx1001_tables.h"

#include <cstddef>
#include <cstdint>

using namespace iso2022kr_mapping;

// Converts the first UCS-4 value only; ucs4_len is not looked at.
//   4: *inc set to the value's inc;
//   0: the value has no ISO-2022-KR code; *inc untouched, no error code set.
int ucs4_to_iso2022kr_inc(uint32_t *inc, const uint32_t *ucs4, size_t /*ucs4_len*/) {
    return iso2022kr_inc_of(*ucs4, inc) ? UCS4_VALUE_LEN : 0;
}

// Converts one inc.
//   4: *ucs4 set to its value, *ucs4_len to 4;
//   0: the inc has no Unicode value; neither touched, no error code set.
// Both the 7-bit form and the EUC-KR form of a code are accepted.
int iso2022kr_inc_to_ucs4(uint32_t *ucs4, size_t *ucs4_len, uint32_t inc) {
    if (inc < ASCII_END) {
        *ucs4 = inc;
        *ucs4_len = UCS4_VALUE_LEN;
        return UCS4_VALUE_LEN;
    }

    const uint32_t d = inc | EUC_BITS;
    const uint32_t row = (d >> 8) & 0xFF;
    const uint32_t cell = d & 0xFF;
    // Only the 94 x 94 codes have values. Without this check the offsets of the computed
    // user-defined rows would give cells past a row's end the values of the next row
    // (0x497F would become U+F75E).
    if (inc > 0xFFFF || row < CELL_FIRST || row > CELL_LAST || cell < CELL_FIRST ||
        cell > CELL_LAST)
        return 0;

    const bool c9_syllable = d >= C9_SYLLABLES_FIRST && d <= C9_SYLLABLES_LAST;
    if (!c9_syllable && (row == UDA_ROW_FIRST || row == UDA_ROW_SECOND)) {
        const uint32_t e =
            row == UDA_ROW_FIRST ? cell - CELL_FIRST : cell - UDA_SECOND_ROW_CELL_OFFSET;
        *ucs4 = UDA_FIRST + e;
        *ucs4_len = UCS4_VALUE_LEN;
        return UCS4_VALUE_LEN;
    }

    const uint32_t value = inc2uni_tbl[(row - CELL_FIRST) * INC2UNI_SIDE + (cell - CELL_FIRST)];
    if (value == 0)
        return 0;
    *ucs4 = value;
    *ucs4_len = UCS4_VALUE_LEN;
    return UCS4_VALUE_LEN;
}
