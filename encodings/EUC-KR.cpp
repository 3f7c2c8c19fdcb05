// The EUC-KR encoding: the reader and writer of double_byte.h over its byte ranges, and
// the KS X 1001 mapping, reached through the two adapters below.
#include "encodings/EUC-KR.h"

#include "encodings/double_byte.h"
#include "encodings/encoding_common.h"
#include "encodings/ksx1001.h"

namespace {

// The two places where EUC-KR meets the KS X 1001 unit, which speaks in 7-bit forms; a code
// in EUC form is its 7-bit form with the top bit of both bytes set.
// The value of the code euc (both bytes 0xA1-0xFE): true with *ucs4 and *ucs4_len set.
bool ksx1001_value(uint32_t euc, uint32_t *ucs4, size_t *ucs4_len) {
    uint32_t value;
    if (!ksx1001_value_of(euc & ksx1001::SEVEN_BIT_MASK, &value))
        return false;
    *ucs4 = value;
    *ucs4_len = UCS4_VALUE_LEN;
    return true;
}
// The EUC-KR inc of v: an ASCII byte as itself, else its KS X 1001 code in EUC form.
bool ksx1001_inc(uint32_t v, uint32_t *inc) {
    if (v < double_byte::ASCII_END) {
        *inc = v;
        return true;
    }
    uint32_t code;
    if (!ksx1001_code_of(v, &code))
        return false;
    *inc = code | ksx1001::EUC_BITS;
    return true;
}

} // namespace

int read_euckr_char(generic_iconv_state *st, const unsigned char *inbuf, size_t inbytesleft,
                    uint32_t *inc) {
    return double_byte::read_char<euckr::form>(st, inbuf, inbytesleft, inc);
}

int read_euckr_wchar(generic_iconv_state *st, const unsigned char *inbuf, size_t inbytesleft,
                     uint32_t *inc) {
    return double_byte::read_wchar<euckr::form>(st, inbuf, inbytesleft, inc);
}

int output_euckr_char(generic_iconv_state *st, uint32_t inc, unsigned char *outbuf,
                      size_t outbytesleft) {
    return double_byte::output_char<euckr::form>(st, inc, outbuf, outbytesleft);
}

int output_euckr_wchar(generic_iconv_state *st, uint32_t inc, unsigned char *outbuf,
                       size_t outbytesleft) {
    return double_byte::output_wchar<euckr::form>(st, inc, outbuf, outbytesleft);
}

// Converts one inc.
//   4: *ucs4 set to its value, *ucs4_len to 4;
//   0: the inc is no code, or a code without a character (0xA2E8, say); neither touched, no
//     error code set. The engine then reports the code's two bytes as illegal input.
int euckr_inc_to_ucs4(uint32_t *ucs4, size_t *ucs4_len, uint32_t inc) {
    if (inc < double_byte::ASCII_END) {
        *ucs4 = inc;
        *ucs4_len = UCS4_VALUE_LEN;
        return UCS4_VALUE_LEN;
    }
    if (!double_byte::is_code<euckr::form>(inc))
        return 0;
    return ksx1001_value(inc, ucs4, ucs4_len) ? UCS4_VALUE_LEN : 0;
}

// Converts the first UCS-4 value only; ucs4_len is not looked at.
//   4: *inc set to the value's inc;
//   0: the value has no EUC-KR code; *inc untouched, no error code set.
int ucs4_to_euckr_inc(uint32_t *inc, const uint32_t *ucs4, size_t /*ucs4_len*/) {
    uint32_t found;
    if (!ksx1001_inc(*ucs4, &found))
        return 0;
    *inc = found;
    return UCS4_VALUE_LEN;
}

// EUC-KR keeps no shift state, so it needs no private state, save, restore or shift reset.
extern "C" GI_EXPORT const encoding_desc euckr_desc = {
    .non_id_char = GENERIC_UCS4_NON_ID_CHARS,
    .non_id_char_len = sizeof GENERIC_UCS4_NON_ID_CHARS,
    .non_id_prefix = GENERIC_NON_ID_UCS4_REPLACE_PREFIX,
    .non_id_prefix_len = sizeof GENERIC_NON_ID_UCS4_REPLACE_PREFIX,
    .illegal_prefix = GENERIC_ILLEGAL_UCS4_REPLACE_PREFIX,
    .illegal_prefix_len = sizeof GENERIC_ILLEGAL_UCS4_REPLACE_PREFIX,
    .hex_to_int = ascii_hex_to_int,
    .init_udata = nullptr,
    .save_udata = nullptr,
    .restore_udata = nullptr,
    .read_char = read_euckr_char,
    .read_wchar = read_euckr_wchar,
    .output_char = output_euckr_char,
    .output_wchar = output_euckr_wchar,
    .reset_shift_state = nullptr,
    .inc_to_ucs4 = euckr_inc_to_ucs4,
    .ucs4_to_inc = ucs4_to_euckr_inc,
};
