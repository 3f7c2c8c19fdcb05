// The UTF-8 encoding: a validating reader of the one- to six-byte forms, a writer, the
// 4-byte wide-character forms, and identity mappings to UCS-4.
#pragma once

#include "generic_iconv/generic_iconv.h"

extern "C" GI_EXPORT const encoding_desc utf8_desc;

// Length of the sequence a lead byte starts, or -2 when the byte cannot start one.
extern const signed char number_of_bytes_in_utf8_char[256];

int init_unicode_udata(void **udata);
int read_utf8_char(generic_iconv_state *st, const unsigned char *inbuf, size_t inbytesleft,
                   uint32_t *inc);
int read_utf8_wchar(generic_iconv_state *st, const unsigned char *inbuf, size_t inbytesleft,
                    uint32_t *inc);
int output_utf8_char(generic_iconv_state *st, uint32_t inc, unsigned char *outbuf,
                     size_t outbytesleft);
int output_utf8_wchar(generic_iconv_state *st, uint32_t inc, unsigned char *outbuf,
                      size_t outbytesleft);
int dummy_inc_to_ucs4(uint32_t *ucs4, size_t *ucs4_len, uint32_t inc);
int dummy_ucs4_to_inc(uint32_t *inc, const uint32_t *ucs4, size_t ucs4_len);
