// The reading and writing that the state-free double-byte encodings (EUC-KR, CP949) share:
// ASCII as one byte, and a code of two bytes, a lead byte and a trail byte, whose ranges
// belong to the encoding. The inc is the byte of ASCII, or the code packed as lead * 256 +
// trail. A Form names the ranges:
//
//   static bool lead(unsigned char b)                   b starts a two-byte code
//   static bool pair(unsigned char l, unsigned char t)  t is a trail byte of the lead l
//
// Whether a code has a character is the mapping's question, not the reader's: a pair in
// range is read as one, and its inc_to_ucs4 says.
#pragma once

#include "generic_iconv/generic_iconv.h"

#include <cassert>
#include <cerrno>
#include <cstdint>
#include <cstring>

namespace double_byte {

inline constexpr uint32_t ASCII_END = 0x80; // bytes below it are characters of their own

// Whether inc is one of the form's codes: an ASCII byte, or a lead and trail in range.
template <class Form> inline bool is_code(uint32_t inc) {
    if (inc < ASCII_END)
        return true;
    const auto lead = static_cast<unsigned char>(inc >> 8);
    return inc <= 0xFFFF && Form::lead(lead) && Form::pair(lead, static_cast<unsigned char>(inc));
}

// Reads one character.
//   ASCII byte: *inc = the byte, returns 1;
//   lead and trail in range: *inc = lead * 256 + trail, returns 2;
//   a byte that starts no code: EILSEQ, returns 1;
//   a lead byte followed by a byte outside its trail range: EILSEQ, returns 1, so that the
//     byte is read again as what it is (an ASCII byte or the lead of the next code);
//   a lead byte at the end of the input: EINVAL, returns 0.
// *inc is written only for a character. The reader keeps no raw-bytes record.
template <class Form>
inline int read_char(generic_iconv_state *st, const unsigned char *inbuf, size_t inbytesleft,
                     uint32_t *inc) {
    assert(st != NULL && inbuf != NULL && inbytesleft != 0 && st->_errno == 0);
    const unsigned char lead = inbuf[0];
    if (lead < ASCII_END) {
        *inc = lead;
        return 1;
    }
    if (!Form::lead(lead)) {
        st->_errno = EILSEQ;
        return 1;
    }
    if (inbytesleft < 2) {
        st->_errno = EINVAL;
        return 0;
    }
    if (!Form::pair(lead, inbuf[1])) {
        st->_errno = EILSEQ;
        return 1;
    }
    *inc = uint32_t{lead} << 8 | inbuf[1];
    return 2;
}

// Reads one 4-byte wide character in native byte order: the inc itself.
//   fewer than 4 bytes left: EINVAL, returns the bytes left (1-3);
//   a value that is no code of the form: EILSEQ, *inc untouched, returns 4;
//   a code: *inc = the value, returns 4.
template <class Form>
inline int read_wchar(generic_iconv_state *st, const unsigned char *inbuf, size_t inbytesleft,
                      uint32_t *inc) {
    assert(st != NULL && inbuf != NULL && inbytesleft != 0);
    uint32_t value;
    if (inbytesleft < sizeof value) {
        st->_errno = EINVAL;
        return static_cast<int>(inbytesleft);
    }
    memcpy(&value, inbuf, sizeof value);
    if (!is_code<Form>(value)) {
        st->_errno = EILSEQ;
        return sizeof value;
    }
    *inc = value;
    return sizeof value;
}

// Writes one inc: an ASCII byte as itself, a two-byte code as lead and trail. Returns the
// bytes written. Without room for all of them: E2BIG, writes nothing, returns 0. An inc
// that is no code of the form cannot be written: nothing written, 0 without an error code.
template <class Form>
inline int output_char(generic_iconv_state *st, uint32_t inc, unsigned char *outbuf,
                       size_t outbytesleft) {
    if (!is_code<Form>(inc))
        return 0;
    const size_t len = inc < ASCII_END ? 1 : 2;
    if (outbytesleft < len) {
        st->_errno = E2BIG;
        return 0;
    }
    if (len == 2)
        *outbuf++ = static_cast<unsigned char>(inc >> 8);
    *outbuf = static_cast<unsigned char>(inc);
    return static_cast<int>(len);
}

// Writes one inc as a 4-byte wide character in native byte order and returns 4. Fewer
// than 4 bytes of room: E2BIG, writes nothing, returns 0. An inc that is no code of the
// form: nothing written, 0 without an error code.
template <class Form>
inline int output_wchar(generic_iconv_state *st, uint32_t inc, unsigned char *outbuf,
                        size_t outbytesleft) {
    if (!is_code<Form>(inc))
        return 0;
    if (outbytesleft < sizeof inc) {
        st->_errno = E2BIG;
        return 0;
    }
    memcpy(outbuf, &inc, sizeof inc);
    return sizeof inc;
}

} // namespace double_byte
