// ISO-2022-KR's mapping between UCS-4 values and incs, behind the descriptor's operations.
//
// An ISO-2022-KR inc is an ASCII byte (0x00-0x7F) or a KS X 1001 code in 7-bit form (row
// and cell bytes 0x21-0x7E); ksx1001.h maps the codes, the user-defined rows included.
// UCS-4 to inc goes through iso2022kr_inc_of (ISO2022-KR_mapping.h), which the fast path
// calls too.

#include "encodings/ISO2022-KR_mapping.h"
#include "encodings/ISO2022-KR.h"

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
    uint32_t value = inc;
    if (inc >= ASCII_END &&
        (inc > ksx1001::BMP_LAST || !ksx1001_value_of(inc & ksx1001::SEVEN_BIT_MASK, &value)))
        return 0;
    *ucs4 = value;
    *ucs4_len = UCS4_VALUE_LEN;
    return UCS4_VALUE_LEN;
}
