// The two sources of this fast path, EUC-KR and CP949, as its loops see them: the reader, and
// the direct table entry (modules/iso2022kr_to_utf8_table.h's form: a value's UTF-8 bytes
// and their count) of the pair at a place.
#pragma once

#include "encodings/CP949.h"
#include "encodings/EUC-KR.h"
#include "modules/cp949_to_utf8_table.h"
#include "modules/iso2022kr_to_utf8_table.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace double_byte_to_utf8_fast::FAST_PATH_VARIANT {
namespace {

// The entry of the KS X 1001 code whose bytes in EUC form are at p, or 0 when a byte lies
// outside 0xA1-0xFE.
uint32_t ksx1001_entry(const unsigned char *p) {
    const unsigned row = p[0] - 0xA1u;
    const unsigned cell = p[1] - 0xA1u;
    return row < KSX1001_CELLS && cell < KSX1001_CELLS
               ? ksx1001_utf8_tbl[row * KSX1001_CELLS + cell]
               : 0;
}

struct euckr_source {
    using form = euckr::form;
    static const encoding_desc &desc() { return euckr_desc; }
    static uint32_t entry_of(const unsigned char *p) { return ksx1001_entry(p); }
};

struct cp949_source {
    using form = cp949::form;
    static const encoding_desc &desc() { return cp949_desc; }
    // KS X 1001's codes, and below them the extension's.
    static uint32_t entry_of(const unsigned char *p) {
        if (const uint32_t e = ksx1001_entry(p); e != 0)
            return e;
        const unsigned lead = p[0] - CP949_LEAD_FIRST;
        const unsigned trail = p[1] - CP949_TRAIL_FIRST;
        return lead <= CP949_EXT_LEAD_LAST - CP949_LEAD_FIRST && trail < CP949_TRAIL_SPAN
                   ? cp949_ext_utf8_tbl[lead * CP949_TRAIL_SPAN + trail]
                   : 0;
    }
};

inline size_t length_of(uint32_t entry) {
    return entry >> 24;
}

// Writes exactly the entry's bytes: the first two, then the last at its place.
inline void put_exact(unsigned char *out, uint32_t entry) {
    out[0] = static_cast<unsigned char>(entry);
    out[1] = static_cast<unsigned char>(entry >> 8);
    out[length_of(entry) - 1] = static_cast<unsigned char>(entry >> 16);
}

// Writes the entry's bytes and up to two after them, which the next character's bytes
// overwrite: one store in place of two. The low three bytes are a three-byte form as it is
// written.
inline void put_wide(unsigned char *out, uint32_t entry) {
    if constexpr (std::endian::native == std::endian::little)
        std::memcpy(out, &entry, 4);
    else
        put_exact(out, entry);
}

} // namespace
} // namespace double_byte_to_utf8_fast::FAST_PATH_VARIANT
