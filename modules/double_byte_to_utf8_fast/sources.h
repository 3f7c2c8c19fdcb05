// The two sources of this fast path, EUC-KR and CP949, as its loops see them: the reader, and
// the direct table entry (modules/fast_path/utf8_entries.h) of the pair at a place.
#pragma once

#include "encodings/CP949.h"
#include "encodings/EUC-KR.h"
#include "modules/cp949_to_utf8_table.h"
#include "modules/double_byte_to_utf8_fast/loop_inputs.h"

#include <cstdint>

namespace double_byte_to_utf8_fast::FAST_PATH_VARIANT {
namespace {

// The entry of the KS X 1001 code whose bytes in EUC form are at p, or 0 when a byte lies
// outside 0xA1-0xFE.
inline uint32_t ksx1001_entry(const unsigned char *p) {
    return ksx1001_utf8_entry<0xA1>(p);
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

} // namespace
} // namespace double_byte_to_utf8_fast::FAST_PATH_VARIANT
