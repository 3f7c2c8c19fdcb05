// The EUC-KR encoding: ASCII as one byte, and KS X 1001 as two bytes, each 0xA1-0xFE. No
// shift state. Its inc is the ASCII byte, or the two bytes packed as first * 256 + second.
#pragma once

#include "generic_iconv/generic_iconv.h"

#include <cstddef>
#include <cstdint>

extern "C" GI_EXPORT const encoding_desc euckr_desc;

namespace euckr {
inline constexpr unsigned char BYTE_FIRST = 0xA1; // lead and trail bytes of a code
inline constexpr unsigned char BYTE_LAST = 0xFE;

inline bool in_range(unsigned char b) {
    return b >= BYTE_FIRST && b <= BYTE_LAST;
}

// The byte ranges, as double_byte.h reads and writes them.
struct form {
    static bool lead(unsigned char b) { return in_range(b); }
    static bool pair(unsigned char, unsigned char trail) { return in_range(trail); }
};
} // namespace euckr

int read_euckr_char(generic_iconv_state *st, const unsigned char *inbuf, size_t inbytesleft,
                    uint32_t *inc);
int read_euckr_wchar(generic_iconv_state *st, const unsigned char *inbuf, size_t inbytesleft,
                     uint32_t *inc);
int output_euckr_char(generic_iconv_state *st, uint32_t inc, unsigned char *outbuf,
                      size_t outbytesleft);
int output_euckr_wchar(generic_iconv_state *st, uint32_t inc, unsigned char *outbuf,
                       size_t outbytesleft);
// The KS X 1001 mapping in EUC-KR form: the inc of an ASCII byte is the byte, of a KS X
// 1001 code its two bytes 0xA1-0xFE (the user-defined rows 0xC9 and 0xFE computed).
int euckr_inc_to_ucs4(uint32_t *ucs4, size_t *ucs4_len, uint32_t inc);
int ucs4_to_euckr_inc(uint32_t *inc, const uint32_t *ucs4, size_t ucs4_len);
