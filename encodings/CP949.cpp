// The CP949 encoding: the reader and writer of double_byte.h over its byte ranges, EUC-KR's
// mapping for the KS X 1001 codes and the generated tables (cp949_tables.cpp) for the
// extension.
#include "encodings/CP949.h"

#include "encodings/double_byte.h"
#include "encodings/encoding_common.h"

int read_cp949_char(generic_iconv_state *st, const unsigned char *inbuf, size_t inbytesleft,
                    uint32_t *inc) {
    return double_byte::read_char<cp949::form>(st, inbuf, inbytesleft, inc);
}

int read_cp949_wchar(generic_iconv_state *st, const unsigned char *inbuf, size_t inbytesleft,
                     uint32_t *inc) {
    return double_byte::read_wchar<cp949::form>(st, inbuf, inbytesleft, inc);
}

int output_cp949_char(generic_iconv_state *st, uint32_t inc, unsigned char *outbuf,
                      size_t outbytesleft) {
    return double_byte::output_char<cp949::form>(st, inc, outbuf, outbytesleft);
}

int output_cp949_wchar(generic_iconv_state *st, uint32_t inc, unsigned char *outbuf,
                       size_t outbytesleft) {
    return double_byte::output_wchar<cp949::form>(st, inc, outbuf, outbytesleft);
}

// Converts one inc.
//   4: *ucs4 set to its value, *ucs4_len to 4;
//   0: the inc is no code, or a code without a character (0xC653, say); neither touched, no
//     error code set. The engine then reports the code's two bytes as illegal input.
int cp949_inc_to_ucs4(uint32_t *ucs4, size_t *ucs4_len, uint32_t inc) {
    const uint32_t lead = inc >> 8, trail = inc & 0xFF;
    // ASCII, KS X 1001 and what is no code at all: as EUC-KR has them.
    if (!double_byte::is_code<cp949::form>(inc) || inc < double_byte::ASCII_END ||
        (euckr::in_range(static_cast<unsigned char>(lead)) &&
         euckr::in_range(static_cast<unsigned char>(trail))))
        return euckr_inc_to_ucs4(ucs4, ucs4_len, inc);
    if (lead > CP949_EXT_LEAD_LAST)
        return 0;
    const uint32_t value = cp949_ext2uni_tbl[(lead - CP949_LEAD_FIRST) * CP949_TRAIL_SPAN +
                                             (trail - CP949_TRAIL_FIRST)];
    if (value == 0)
        return 0;
    *ucs4 = value;
    *ucs4_len = UCS4_VALUE_LEN;
    return UCS4_VALUE_LEN;
}

// Converts the first UCS-4 value only; ucs4_len is not looked at.
//   4: *inc set to the value's inc;
//   0: the value has no CP949 code; *inc untouched, no error code set.
int ucs4_to_cp949_inc(uint32_t *inc, const uint32_t *ucs4, size_t ucs4_len) {
    const uint32_t v = *ucs4;
    if (v >= CP949_SYLLABLE_FIRST && v - CP949_SYLLABLE_FIRST < CP949_SYLLABLE_COUNT) {
        if (const uint32_t code = cp949_uni2ext_tbl[v - CP949_SYLLABLE_FIRST]; code != 0) {
            *inc = code;
            return UCS4_VALUE_LEN;
        }
    }
    return ucs4_to_euckr_inc(inc, ucs4, ucs4_len);
}

// CP949 keeps no shift state, so it needs no private state, save, restore or shift reset.
extern "C" GI_EXPORT const encoding_desc cp949_desc = {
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
    .read_char = read_cp949_char,
    .read_wchar = read_cp949_wchar,
    .output_char = output_cp949_char,
    .output_wchar = output_cp949_wchar,
    .reset_shift_state = nullptr,
    .inc_to_ucs4 = cp949_inc_to_ucs4,
    .ucs4_to_inc = ucs4_to_cp949_inc,
};
