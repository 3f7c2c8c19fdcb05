// What every loop of a fast path from an ASCII-compatible source takes: its span of the
// input and the output, and the ASCII bytes at which it stops for the engine.
#pragma once

#include "encodings/UTF-8.h"
#include "generic_iconv/generic_iconv.h"
#include "modules/fast_path/variant.h"

namespace fast_path::FAST_PATH_VARIANT {
namespace {

// The ASCII bytes at which the loops stop for the engine: in string mode the NUL that ends
// the string, and the first letters of the hex escapes that the restore flags look for,
// where such an escape may begin. A slot without a byte holds 0x80, which no ASCII byte equals.
struct stop_bytes {
    unsigned char b[3];
    bool any; // whether a slot holds a byte

    bool has(unsigned char c) const { return (c == b[0]) | (c == b[1]) | (c == b[2]); }
};

// The stop bytes of the conversion st, whose source (from) writes the escapes' letters.
inline stop_bytes stop_bytes_of(const generic_iconv_state *st,
                                const encoding_desc &from = utf8_desc) {
    const auto escape_start = [st](uint32_t flag, const uint32_t *prefix) {
        return static_cast<unsigned char>((st->flags & flag) ? prefix[0] : 0x80);
    };
    stop_bytes stops{{static_cast<unsigned char>(st->via_iconvstr ? 0 : 0x80),
                      escape_start(ILLEGAL_RESTORE_HEX, from.illegal_prefix),
                      escape_start(NON_ID_RESTORE_HEX, from.non_id_prefix)},
                     false};
    // A slot with a byte clears the top bit of the three together.
    stops.any = (stops.b[0] & stops.b[1] & stops.b[2]) < 0x80;
    return stops;
}

// Local copies of the cursor for the loops below: the byte stores could alias the cursor's
// members, not these.
struct span {
    const unsigned char *in;
    const unsigned char *in_end;
    unsigned char *out;
    unsigned char *out_end;
};

} // namespace
} // namespace fast_path::FAST_PATH_VARIANT
