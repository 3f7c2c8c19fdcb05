// The CP949 encoding: EUC-KR, and the 8822 Hangul syllables that KS X 1001 leaves out as
// further two-byte codes: lead bytes 0x81-0xC6, trail bytes 0x41-0x5A, 0x61-0x7A and
// 0x81-0xFE. No shift state. Its inc is the ASCII byte, or the two bytes packed as
// lead * 256 + trail.
#pragma once

#include "encodings/EUC-KR.h"
#include "encodings/cp949_tables.h"
#include "generic_iconv/generic_iconv.h"

#include <cstddef>
#include <cstdint>

extern "C" GI_EXPORT const encoding_desc cp949_desc;

namespace cp949 {
inline constexpr unsigned char LEAD_LAST = 0xFE;

// The byte ranges, as double_byte.h reads and writes them: below lead 0xC7 the extension's
// trail bytes (which take in those of KS X 1001), from it on KS X 1001's alone.
struct form {
    static bool lead(unsigned char b) { return b >= CP949_LEAD_FIRST && b <= LEAD_LAST; }
    static bool pair(unsigned char lead, unsigned char trail) {
        if (lead > CP949_EXT_LEAD_LAST)
            return euckr::in_range(trail);
        return (trail >= 0x41 && trail <= 0x5A) || (trail >= 0x61 && trail <= 0x7A) ||
               (trail >= 0x81 && trail <= 0xFE);
    }
};
} // namespace cp949

int read_cp949_char(generic_iconv_state *st, const unsigned char *inbuf, size_t inbytesleft,
                    uint32_t *inc);
int read_cp949_wchar(generic_iconv_state *st, const unsigned char *inbuf, size_t inbytesleft,
                     uint32_t *inc);
int output_cp949_char(generic_iconv_state *st, uint32_t inc, unsigned char *outbuf,
                      size_t outbytesleft);
int output_cp949_wchar(generic_iconv_state *st, uint32_t inc, unsigned char *outbuf,
                       size_t outbytesleft);
// EUC-KR's mapping with the extension's syllables: a syllable that the extension holds is
// written with its code there, every other value as in EUC-KR.
int cp949_inc_to_ucs4(uint32_t *ucs4, size_t *ucs4_len, uint32_t inc);
int ucs4_to_cp949_inc(uint32_t *inc, const uint32_t *ucs4, size_t ucs4_len);
