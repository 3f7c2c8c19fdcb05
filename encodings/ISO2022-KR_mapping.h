// ISO-2022-KR's mapping between UCS-4 values and incs inline, for the loops that look values
// up themselves: ucs4_to_iso2022kr_inc (ISO2022-KR_mapping.cpp) is this conversion behind the
// descriptor's operation. An inc is an ASCII byte, written in the shift-in state, or a
// KS X 1001 code in 7-bit form, written behind SO; ksx1001.h owns the codes.
#pragma once

#include "encodings/ksx1001.h"

#include <cstdint>

namespace iso2022kr_mapping {

inline constexpr uint32_t ASCII_END = 0x80; // values below it are their own inc

} // namespace iso2022kr_mapping

// The inc of the value v in *inc: true; false, with *inc untouched, where v has no code.
inline bool iso2022kr_inc_of(uint32_t v, uint32_t *inc) {
    if (v < iso2022kr_mapping::ASCII_END) {
        *inc = v;
        return true;
    }
    return ksx1001_code_of(v, inc);
}
