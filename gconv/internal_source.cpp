#include "gconv/internal_source.h"

#include "encodings/UTF-8.h"
#include "icv/icv_interface.h"

#include <cerrno>
#include <cstring>

namespace icv_gconv {

namespace {

constexpr uint32_t HEX_REPLACEMENT = ILLEGAL_REPLACE_HEX | NON_ID_REPLACE_HEX;

// UTF-8's wide reader. With a hex replacement flag set, every 4 bytes it takes leave their
// value's UTF-8 form in the record, 0xFFFE and 0xFFFF too (invalid here, characters in
// UTF-8). A value without one (from 0x80000000, which glibc's INTERNAL never holds) leaves
// the record empty, and its escape spells its 4 bytes.
int read_internal(generic_iconv_state *st, const unsigned char *inbuf, size_t inbytesleft,
                  uint32_t *inc) {
    const int n = read_utf8_wchar(st, inbuf, inbytesleft, inc);
    if ((st->flags & HEX_REPLACEMENT) == 0 || st->_errno == EINVAL)
        return n;
    uint32_t value;
    std::memcpy(&value, inbuf, sizeof value);
    // The record holds the longest form, so the writer finds room and leaves _errno alone.
    const int len = output_utf8_char(st, value, st->raw_bytes, sizeof st->raw_bytes);
    st->raw_len = static_cast<size_t>(len);
    return n;
}

} // namespace

const encoding_desc *internal_source() {
    static const encoding_desc desc = [] {
        encoding_desc d = utf8_desc;
        d.read_wchar = read_internal;
        return d;
    }();
    return &desc;
}

} // namespace icv_gconv
