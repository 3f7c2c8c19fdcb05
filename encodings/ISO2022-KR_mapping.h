// The KS X 1001 mapping's layout of codes, and its conversion of a UCS-4 value to an
// ISO-2022-KR inc inline, for the loops that look values up themselves: ucs4_to_iso2022kr_inc
// (ISO2022-KR_mapping.cpp) is this conversion behind the descriptor's operation.
#pragma once

#include "encodings/ksx1001_tables.h"

#include <cstdint>

namespace iso2022kr_mapping {

inline constexpr uint32_t ASCII_END = 0x80;  // values below it are their own inc
inline constexpr uint32_t BMP_LAST = 0xFFFF; // nothing above it has a code
inline constexpr uint32_t EUC_BITS = 0x8080; // 7-bit form | EUC_BITS = EUC-KR form
inline constexpr uint32_t SEVEN_BIT_MASK = 0x7F7F;

// The user-defined area: U+F700 + e for e = 0..187, rows 0xC9 (e < 94) and 0xFE.
inline constexpr uint32_t UDA_FIRST = 0xF700;
inline constexpr uint32_t UDA_LAST = 0xF7BB;
inline constexpr uint32_t PUA_LAST = 0xF8FF; // U+F7BC..U+F8FF have no code
inline constexpr uint32_t UDA_ROW_FIRST = 0xC9;
inline constexpr uint32_t UDA_ROW_SECOND = 0xFE;
inline constexpr uint32_t CELL_FIRST = 0xA1; // rows and cells of the 94 x 94 codes: 0xA1-0xFE
inline constexpr uint32_t CELL_LAST = 0xFE;
inline constexpr uint32_t CELLS_PER_ROW = 94;
// Row 0xFE: e = cell - 0x43 = 94 + (cell - 0xA1).
inline constexpr uint32_t UDA_SECOND_ROW_CELL_OFFSET = CELL_FIRST - CELLS_PER_ROW;
// The five codes of row 0xC9 that the table holds as syllables.
inline constexpr uint32_t C9_SYLLABLES_FIRST = 0xC9FA;
inline constexpr uint32_t C9_SYLLABLES_LAST = 0xC9FE;

} // namespace iso2022kr_mapping

// The inc of the value v in *inc: true; false, with *inc untouched, where v has no code.
inline bool iso2022kr_inc_of(uint32_t v, uint32_t *inc) {
    using namespace iso2022kr_mapping;
    if (v < ASCII_END) {
        *inc = v;
        return true;
    }
    if (v >= UDA_FIRST && v <= UDA_LAST) {
        const uint32_t e = v - UDA_FIRST;
        uint32_t euc;
        if (e < CELLS_PER_ROW)
            euc = (UDA_ROW_FIRST << 8) | (CELL_FIRST + e);
        else
            euc = (UDA_ROW_SECOND << 8) | (CELL_FIRST + (e - CELLS_PER_ROW));
        *inc = euc & SEVEN_BIT_MASK;
        return true;
    }
    if (v > UDA_LAST && v <= PUA_LAST)
        return false;

    // Looked up for any value, and dropped above the BMP, where nothing has a code: no branch
    // on the plane, which is as random as the text where such characters come.
    const uint32_t found = uni2inc_lookup(v & BMP_LAST);
    if ((found == 0) | (v > BMP_LAST))
        return false;
    *inc = found;
    return true;
}
