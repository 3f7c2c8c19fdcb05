// The UTF-8 encoding: its inc is the code point itself, so the mappings to and from UCS-4
// only copy. The reader validates the one- to six-byte forms; UTF-8 keeps no shift state.
#include "encodings/UTF-8.h"

#include "encodings/encoding_common.h"

#include <cassert>
#include <cerrno>
#include <cstdlib>
#include <cstring>

// Length of the sequence that each lead byte starts; -2 for continuation bytes, for the
// overlong two-byte leads C0 and C1, and for FE and FF, none of which can start one.
// clang-format off
const signed char number_of_bytes_in_utf8_char[256] = {
     1,  1,  1,  1,  1,  1,  1,  1,  1,  1,  1,  1,  1,  1,  1,  1, // 00-0F
     1,  1,  1,  1,  1,  1,  1,  1,  1,  1,  1,  1,  1,  1,  1,  1, // 10-1F
     1,  1,  1,  1,  1,  1,  1,  1,  1,  1,  1,  1,  1,  1,  1,  1, // 20-2F
     1,  1,  1,  1,  1,  1,  1,  1,  1,  1,  1,  1,  1,  1,  1,  1, // 30-3F
     1,  1,  1,  1,  1,  1,  1,  1,  1,  1,  1,  1,  1,  1,  1,  1, // 40-4F
     1,  1,  1,  1,  1,  1,  1,  1,  1,  1,  1,  1,  1,  1,  1,  1, // 50-5F
     1,  1,  1,  1,  1,  1,  1,  1,  1,  1,  1,  1,  1,  1,  1,  1, // 60-6F
     1,  1,  1,  1,  1,  1,  1,  1,  1,  1,  1,  1,  1,  1,  1,  1, // 70-7F
    -2, -2, -2, -2, -2, -2, -2, -2, -2, -2, -2, -2, -2, -2, -2, -2, // 80-8F
    -2, -2, -2, -2, -2, -2, -2, -2, -2, -2, -2, -2, -2, -2, -2, -2, // 90-9F
    -2, -2, -2, -2, -2, -2, -2, -2, -2, -2, -2, -2, -2, -2, -2, -2, // A0-AF
    -2, -2, -2, -2, -2, -2, -2, -2, -2, -2, -2, -2, -2, -2, -2, -2, // B0-BF
    -2, -2,  2,  2,  2,  2,  2,  2,  2,  2,  2,  2,  2,  2,  2,  2, // C0-CF
     2,  2,  2,  2,  2,  2,  2,  2,  2,  2,  2,  2,  2,  2,  2,  2, // D0-DF
     3,  3,  3,  3,  3,  3,  3,  3,  3,  3,  3,  3,  3,  3,  3,  3, // E0-EF
     4,  4,  4,  4,  4,  4,  4,  4,  5,  5,  5,  5,  6,  6, -2, -2, // F0-FF
};
// clang-format on

namespace {

// Indexed by the length of a sequence (2 to 6): the payload bits of its lead byte, and the
// smallest value that needs that many bytes. A value below it is an overlong form.
constexpr unsigned char lead_payload_mask[7] = {0, 0, 0x1F, 0x0F, 0x07, 0x03, 0x01};
constexpr uint32_t shortest_form_min[7] = {0, 0, 0x80, 0x800, 0x10000, 0x200000, 0x4000000};

constexpr bool is_continuation(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}

} // namespace

// Allocates the 8-byte block if *udata is null. Clears bits 0-11 of its first word (the
// state fields every udata here starts with); UTF-8 reads nothing back from it.
// 1 on success; -1 with errno = ENOMEM and *udata still null when the allocation fails.
int init_unicode_udata(void **udata) {
    if (*udata == nullptr) {
        *udata = malloc(2 * sizeof(uint32_t));
        if (*udata == nullptr) {
            errno = ENOMEM;
            return -1;
        }
    }
    static_cast<uint32_t *>(*udata)[0] &= ~UINT32_C(0xFFF);
    return 1;
}

namespace {

// read_utf8_char beyond its common cases (lead bytes from 0x80), with the same results.
[[gnu::noinline]] int read_utf8_form(generic_iconv_state *st, const unsigned char *inbuf,
                                     size_t inbytesleft, uint32_t *inc) {
    const unsigned char lead = inbuf[0];
    const int len = number_of_bytes_in_utf8_char[lead];
    if (len < 0) {
        st->_errno = EILSEQ;
        return 1;
    }
    const size_t seq_len = static_cast<size_t>(len);
    const size_t available = inbytesleft < seq_len ? inbytesleft : seq_len;
    uint32_t value = lead & lead_payload_mask[len];
    for (size_t i = 1; i < available; ++i) {
        if (!is_continuation(inbuf[i])) {
            st->_errno = EILSEQ;
            return static_cast<int>(i);
        }
        value = (value << 6) | (inbuf[i] & 0x3F);
    }
    if (available < seq_len) {
        st->_errno = EINVAL;
        return 0;
    }
    if (value < shortest_form_min[len]) {
        st->_errno = EILSEQ;
        return len;
    }
    *inc = value;
    return len;
}

} // namespace

// Reads one UTF-8 sequence of one to six bytes.
//   complete sequence: *inc = its value, returns its length;
//   bad lead byte (80-C1, FE, FF): EILSEQ, returns 1;
//   a byte that is no continuation byte inside a sequence: EILSEQ, returns the bytes before
//     it, so that it is read again as the start of the next character;
//   overlong form (a value that a shorter sequence can hold): EILSEQ, returns the whole
//     sequence's length, so that it is dropped or replaced as one unit. Each value has one
//     spelling only, so no NUL, slash or escape byte can be smuggled past a byte-level check;
//   input ends inside a sequence whose bytes were acceptable so far: EINVAL, returns 0, even
//     where only an overlong form can follow, so the caller offers the bytes again whole.
// *inc is written only for a complete sequence. Surrogates, 0xFFFE, 0xFFFF and values above
// U+10FFFF are accepted.
int read_utf8_char(generic_iconv_state *st, const unsigned char *inbuf, size_t inbytesleft,
                   uint32_t *inc) {
    assert(st != NULL && inbuf != NULL && inbytesleft != 0 && st->_errno == 0);
    // ASCII and the whole, well-formed forms of the BMP straight away; anything else takes
    // the checks of read_utf8_form.
    const unsigned char lead = inbuf[0];
    if (lead < 0x80) {
        *inc = lead;
        return 1;
    }
    if (lead >= 0xE0 && lead < 0xF0 && inbytesleft >= 3 && is_continuation(inbuf[1]) &&
        is_continuation(inbuf[2])) {
        const uint32_t value = (lead & 0x0Fu) << 12 | (inbuf[1] & 0x3Fu) << 6 | (inbuf[2] & 0x3Fu);
        if (value >= shortest_form_min[3]) {
            *inc = value;
            return 3;
        }
    }
    if (lead >= 0xC2 && lead < 0xE0 && inbytesleft >= 2 && is_continuation(inbuf[1])) {
        *inc = (lead & 0x1Fu) << 6 | (inbuf[1] & 0x3Fu);
        return 2;
    }
    return read_utf8_form(st, inbuf, inbytesleft, inc);
}

// Reads one 4-byte wide character in native byte order.
//   fewer than 4 bytes left: EINVAL, returns the bytes left (1-3);
//   0xFFFE or 0xFFFF: EILSEQ, *inc untouched, returns 4;
//   any other value: *inc = the value, returns 4. 0xFFFFFFFF passes through and so reads
//     as no character.
int read_utf8_wchar(generic_iconv_state *st, const unsigned char *inbuf, size_t inbytesleft,
                    uint32_t *inc) {
    assert(st != NULL && inbuf != NULL && inbytesleft != 0);
    uint32_t value;
    if (inbytesleft < sizeof value) {
        st->_errno = EINVAL;
        return static_cast<int>(inbytesleft);
    }
    memcpy(&value, inbuf, sizeof value);
    if (value == 0xFFFE || value == 0xFFFF) {
        st->_errno = EILSEQ;
        return sizeof value;
    }
    *inc = value;
    return sizeof value;
}

// Writes inc in its shortest UTF-8 form of one to six bytes and returns the length.
// Without room for the whole form: E2BIG, writes nothing, returns 0. An inc of 0x80000000
// or more has no form: writes nothing and returns 0 without an error code.
int output_utf8_char(generic_iconv_state *st, uint32_t inc, unsigned char *outbuf,
                     size_t outbytesleft) {
    size_t len;
    unsigned char lead_bits;
    if (inc < 0x80) {
        if (outbytesleft == 0) {
            st->_errno = E2BIG;
            return 0;
        }
        outbuf[0] = static_cast<unsigned char>(inc);
        return 1;
    } else if (inc < 0x800) {
        len = 2;
        lead_bits = 0xC0;
    } else if (inc < 0x10000) {
        len = 3;
        lead_bits = 0xE0;
    } else if (inc < 0x200000) {
        len = 4;
        lead_bits = 0xF0;
    } else if (inc < 0x4000000) {
        len = 5;
        lead_bits = 0xF8;
    } else if (inc < 0x80000000) {
        len = 6;
        lead_bits = 0xFC;
    } else {
        return 0;
    }
    if (len > outbytesleft) {
        st->_errno = E2BIG;
        return 0;
    }
    uint32_t rest = inc;
    for (size_t i = len - 1; i > 0; --i) {
        outbuf[i] = static_cast<unsigned char>(0x80 | (rest & 0x3F));
        rest >>= 6;
    }
    outbuf[0] = static_cast<unsigned char>(lead_bits | rest);
    return static_cast<int>(len);
}

// Writes inc unchanged as 4 bytes in native byte order and returns 4.
// Fewer than 4 bytes of room: E2BIG, writes nothing, returns 0.
int output_utf8_wchar(generic_iconv_state *st, uint32_t inc, unsigned char *outbuf,
                      size_t outbytesleft) {
    if (outbytesleft < sizeof inc) {
        st->_errno = E2BIG;
        return 0;
    }
    memcpy(outbuf, &inc, sizeof inc);
    return sizeof inc;
}

// The inc is the code point: writes it as one UCS-4 value, *ucs4_len = 4, returns 4.
// NO_CHAR_INC has no value: returns -1 and writes nothing.
int dummy_inc_to_ucs4(uint32_t *ucs4, size_t *ucs4_len, uint32_t inc) {
    if (inc == NO_CHAR_INC)
        return -1;
    ucs4[0] = inc;
    *ucs4_len = UCS4_VALUE_LEN;
    return UCS4_VALUE_LEN;
}

// Every UCS-4 value is a UTF-8 inc: copies the one value given and returns 4.
int dummy_ucs4_to_inc(uint32_t *inc, const uint32_t *ucs4, [[maybe_unused]] size_t ucs4_len) {
    assert(ucs4_len == UCS4_VALUE_LEN);
    *inc = ucs4[0];
    return UCS4_VALUE_LEN;
}

// UTF-8 keeps no shift state, so it needs no save, restore or shift reset.
extern "C" GI_EXPORT const encoding_desc utf8_desc = {
    .non_id_char = NON_ID_CHAR,
    .non_id_char_len = sizeof NON_ID_CHAR,
    .non_id_prefix = GENERIC_NON_ID_UCS4_REPLACE_PREFIX,
    .non_id_prefix_len = sizeof GENERIC_NON_ID_UCS4_REPLACE_PREFIX,
    .illegal_prefix = GENERIC_ILLEGAL_UCS4_REPLACE_PREFIX,
    .illegal_prefix_len = sizeof GENERIC_ILLEGAL_UCS4_REPLACE_PREFIX,
    .hex_to_int = ascii_hex_to_int,
    .init_udata = init_unicode_udata,
    .save_udata = nullptr,
    .restore_udata = nullptr,
    .read_char = read_utf8_char,
    .read_wchar = read_utf8_wchar,
    .output_char = output_utf8_char,
    .output_wchar = output_utf8_wchar,
    .reset_shift_state = nullptr,
    .inc_to_ucs4 = dummy_inc_to_ucs4,
    .ucs4_to_inc = dummy_ucs4_to_inc,
};
