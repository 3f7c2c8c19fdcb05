// The ISO-2022-KR encoding (RFC 1557): KS X 1001 in 7-bit form behind ESC $ ) C and
// SO/SI shift functions, with ASCII in the initial shift state.
#pragma once

#include "generic_iconv/generic_iconv.h"

extern "C" GI_EXPORT const encoding_desc iso2022kr_desc;

namespace iso2022kr {
inline constexpr unsigned char ESC = 0x1B;
inline constexpr unsigned char SO = 0x0E; // shift out: double-byte KS X 1001 characters follow
inline constexpr unsigned char SI = 0x0F; // shift in: single-byte ASCII characters follow
// ESC $ ) C announces KS X 1001 as the set that SO invokes.
inline constexpr unsigned char DESIGNATOR[4] = {ESC, '$', ')', 'C'};
} // namespace iso2022kr

// The state word, least significant bit first:
//
//   19        12 11     8 7        4 3        0
//  +------------+--------+----------+----------+
//  | _designated| _shift |_last_gst.| _gstate  |   bits 20-31: left as they are
//  +------------+--------+----------+----------+
//
//  _gstate      reader state: G0, ESC_SEEN, G2, G2_FIRST_BYTE
//  _last_gstate the last settled reader state (G0 or G2), returned to after an error
//  _shift       1 while SO is in effect (writer: on the output; reader: in the input)
//  _designated  1 once the writer has written ESC $ ) C
struct iso2022kr_states {
    unsigned _gstate : 4;
    unsigned _last_gstate : 4;
    unsigned _shift : 4;
    unsigned _designated : 8;
    unsigned _unused : 12;
};
static_assert(sizeof(iso2022kr_states) == 4);

enum iso2022kr_gstate : unsigned { G0 = 0, ESC_SEEN = 1, G2 = 2, G2_FIRST_BYTE = 3 };

// The private state of one side of a conversion: the live state word and the copy that
// save_iso2022kr_udata takes.
struct iso2022kr_udata {
    iso2022kr_states curr_states;
    iso2022kr_states saved_states;
};

int init_iso2022kr_udata(void **udata);
void save_iso2022kr_udata(void *udata);
void restore_iso2022kr_udata(void *udata);
int read_iso2022kr_char(generic_iconv_state *st, const unsigned char *inbuf, size_t inbytesleft,
                        uint32_t *inc);
int output_iso2022kr_char(generic_iconv_state *st, uint32_t inc, unsigned char *outbuf,
                          size_t outbytesleft);
int reset_iso2022kr_shift_state(generic_iconv_state *st, unsigned char *outbuf,
                                size_t outbytesleft);

// The KS X 1001 mapping (ISO2022-KR_mapping.cpp). An ISO-2022-KR inc is an ASCII byte or
// a KS X 1001 code in 7-bit form (row and cell bytes 0x21-0x7E).
int ucs4_to_iso2022kr_inc(uint32_t *inc, const uint32_t *ucs4, size_t ucs4_len);
int iso2022kr_inc_to_ucs4(uint32_t *ucs4, size_t *ucs4_len, uint32_t inc);
